// /supplier-claims: units sent back to their suppliers, All, Open or Closed, searched by
// product, supplier, serial number or problem; each opens its claim page.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip, StatusChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { SUPPLIER_OUTCOME_LABELS } from "./claimRules";
import { useSupplierClaimPage, type SupplierClaimRow } from "./queries";

type Tab = "all" | "open" | "closed";

export default function SupplierClaimListPage() {
  const navigate = useNavigate();
  const canSend = useAccess().can("inventory.manage");
  const [tab, setTab] = useState<Tab>("all");
  const [search, setSearch] = useState("");
  const list = useSupplierClaimPage(tab, search);
  const columns: Column<SupplierClaimRow>[] = [
    { id: "sent", header: "Sent", width: 110, text: (r) => formatDateText(r.sentOn) },
    { id: "supplier", header: "Supplier", width: 180, text: (r) => r.supplierName },
    { id: "product", header: "Product", grow: true, text: (r) => r.productName + (r.serial ? ` · S/N ${r.serial}` : "") },
    { id: "issue", header: "Problem", width: 220, text: (r) => r.issue },
    {
      id: "outcome",
      header: "Status",
      width: 110,
      text: (r) => SUPPLIER_OUTCOME_LABELS[r.outcome] ?? r.outcome,
      cell: (r) => <StatusChip tone={r.outcome === "open" ? "pending" : "success"} label={SUPPLIER_OUTCOME_LABELS[r.outcome] ?? r.outcome} />,
    },
  ];
  return (
    <section aria-label="Supplier Claims" className="flex h-full flex-col">
      <ListFrame
        title="Supplier Claims"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by product, supplier, serial number or problem"
        searchClassName="w-[28rem]"
        filters={
          <div className="flex items-center gap-2">
            {(["all", "open", "closed"] as const).map((t) => (
              <FilterChip key={t} label={t === "all" ? "All" : t === "open" ? "Open" : "Closed"} active={tab === t} onToggle={() => setTab(t)} />
            ))}
          </div>
        }
        onNew={canSend ? () => void navigate({ to: "/supplier-claims/new" }) : undefined}
        newLabel="New Supplier Claim"
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={list.query.isSuccess && list.rows.length === 0 ? { title: "No supplier claims" } : null}
      >
        <DataTable
          label="Supplier claims"
          rows={list.rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={(r) => void navigate({ to: `/supplier-claims/${encodeURIComponent(r.id)}` })}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
    </section>
  );
}
