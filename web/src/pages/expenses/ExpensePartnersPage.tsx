// /expenses/partners: the partners with their last account line and balance ("To pay",
// "To receive" or settled), filtered by standing with the count of each, with the totals to
// pay and to receive; "Add Partner" with the right to manage partners.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { balanceCell, PartnerFormDialog } from "../partners/public";
import { ExpenseTabs } from "./ExpenseTabs";
import { money, standingOf, standings, type PartnerStanding } from "./expenseRules";
import { useExpensePartnerList, type PartnerRow } from "./queries";

const FILTERS: { id: PartnerStanding; label: string }[] = [
  { id: "all", label: "All" },
  { id: "to_pay", label: "To pay" },
  { id: "to_receive", label: "To receive" },
  { id: "settled", label: "Settled" },
];

export default function ExpensePartnersPage() {
  const navigate = useNavigate();
  const canManage = useAccess().can("partners.manage");
  const list = useExpensePartnerList();
  const [standing, setStanding] = useState<PartnerStanding>("all");
  const [adding, setAdding] = useState(false);
  const all = list.data?.rows ?? [];
  const figures = standings(all);
  const rows = standing === "all" ? all : all.filter((r) => standingOf(r.balance) === standing);

  const columns: Column<PartnerRow>[] = [
    { id: "name", header: "Partner", grow: true, text: (r) => r.name },
    { id: "last", header: "Last entry", width: 120, text: (r) => (r.lastOn ? formatDateText(r.lastOn) : "") },
    { id: "balance", header: "Balance", align: "end", width: 200, text: (r) => balanceCell(r.balance), sortValue: (r) => r.balance },
  ];
  return (
    <section aria-label="Expense partners" className="flex h-full flex-col">
      <ExpenseTabs current="partners" />
      <ListFrame
        title="Expense partners"
        filters={
          <div role="group" aria-label="Standing" className="flex gap-1">
            {FILTERS.map((f) => (
              <FilterChip key={f.id} label={f.label} count={figures.counts[f.id]} active={standing === f.id} onToggle={() => setStanding(f.id)} />
            ))}
          </div>
        }
        onNew={canManage ? () => setAdding(true) : undefined}
        newLabel="Add Partner"
        totals={[
          ["To pay", money(figures.toPay)],
          ["To receive", money(figures.toReceive)],
        ]}
        error={list.isError ? { error: list.error, retry: () => void list.refetch() } : null}
        empty={list.isSuccess && rows.length === 0 ? { title: all.length === 0 ? "You haven't added any partners till now." : "No partners match" } : null}
      >
        <DataTable
          label="Partners"
          rows={rows}
          columns={columns}
          rowKey={(r) => r.partnerId}
          onOpen={(r) => void navigate({ to: `/expenses/partners/${encodeURIComponent(r.partnerId)}` })}
        />
      </ListFrame>
      <PartnerFormDialog open={adding} id={null} onClose={() => setAdding(false)} />
    </section>
  );
}
