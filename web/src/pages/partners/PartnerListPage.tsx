// /partners: the partners by name with their stock and balance, searched; archived ones
// after them on request. A row opens the partner; "Add New Partner" opens the form.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { StatusChip } from "../../shell/kit/listPieces";
import { useDebouncedText } from "../../shell/kit/listState";
import { useAccess } from "../../shell/StaffSession";
import { balanceCell } from "./partnerAccount";
import { PartnerFormDialog } from "./PartnerFormDialog";
import { usePartnerList, type PartnerRow } from "./queries";

export default function PartnerListPage() {
  const navigate = useNavigate();
  const canManage = useAccess().can("partners.manage");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [archived, setArchived] = useState(false);
  const [adding, setAdding] = useState(false);
  const list = usePartnerList(search.trim(), archived);
  const rows = list.data?.rows ?? [];

  const columns: Column<PartnerRow>[] = [
    {
      id: "name",
      header: "Partner Name",
      grow: true,
      text: (r) => r.name,
      cell: (r) =>
        r.archived ? (
          <span className="flex items-center gap-2 text-muted">
            {r.name} <StatusChip tone="neutral" label="Archived" />
          </span>
        ) : (
          r.name
        ),
    },
    { id: "phone", header: "Phone", width: 150, text: (r) => r.phone ?? "" },
    { id: "stock", header: "Stock", align: "end", text: (r) => (r.stockQty === 0 ? "No stock" : formatQty(r.stockQty)), sortValue: (r) => r.stockQty },
    { id: "value", header: "Stock value", align: "end", text: (r) => formatScreenMoney(r.stockValue), sortValue: (r) => r.stockValue },
    { id: "balance", header: "Balance", align: "end", text: (r) => balanceCell(r.balance), sortValue: (r) => r.balance },
  ];

  const showToggle = list.data?.hasArchived === true || archived;
  return (
    <section aria-label="Partners" className="flex h-full flex-col">
      <ListFrame
        title="Partners"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search partners"
        filters={showToggle && <Checkbox label="Show archived" checked={archived} onChange={setArchived} />}
        onNew={canManage ? () => setAdding(true) : undefined}
        newLabel="Add New Partner"
        error={list.isError ? { error: list.error, retry: () => void list.refetch() } : null}
        empty={
          list.isSuccess && rows.length === 0
            ? search.trim() !== ""
              ? { title: "No partners match" }
              : { title: "You haven't added any partners till now." }
            : null
        }
      >
        <DataTable
          label="Partners"
          rows={rows}
          columns={columns}
          rowKey={(r) => r.partnerId}
          onOpen={(r) => void navigate({ to: `/partners/${encodeURIComponent(r.partnerId)}` })}
        />
      </ListFrame>
      <PartnerFormDialog open={adding} id={null} onClose={() => setAdding(false)} />
    </section>
  );
}
