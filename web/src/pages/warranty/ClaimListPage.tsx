// /claims: customer warranty claims, All, Open or Closed with their counts, searched; each
// opens its claim page. "Find Warranty" starts a new claim for those allowed to make one.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip, StatusChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { outcomeLabel } from "./claimRules";
import { useClaimCounts, useClaimPage, type ClaimRow } from "./queries";

type Tab = "all" | "open" | "closed";

export default function ClaimListPage() {
  const navigate = useNavigate();
  const canClaim = useAccess().can("sales.edit");
  const [tab, setTab] = useState<Tab>("all");
  const [search, setSearch] = useState("");
  const list = useClaimPage(tab, search);
  const counts = useClaimCounts(search).data;
  const open = (r: ClaimRow) => void navigate({ to: `/claims/${encodeURIComponent(r.id)}` });
  const closed = counts ? counts.total - counts.open : 0;
  const columns: Column<ClaimRow>[] = [
    { id: "on", header: "Date", width: 110, text: (r) => formatDateText(r.claimedOn) },
    { id: "customer", header: "Customer", width: 180, text: (r) => r.partyName },
    {
      id: "item",
      header: "Item",
      grow: true,
      text: (r) => [r.productName ?? r.buildName ?? "", r.serial ? `S/N ${r.serial}` : ""].filter(Boolean).join(" · "),
    },
    { id: "issue", header: "Problem", width: 220, text: (r) => r.issue },
    { id: "invoice", header: "Invoice", width: 110, text: (r) => r.documentNumber ?? "" },
    {
      id: "outcome",
      header: "Status",
      width: 110,
      text: (r) => outcomeLabel(r.outcome),
      cell: (r) => <StatusChip tone={r.outcome === "open" ? "pending" : "success"} label={outcomeLabel(r.outcome)} />,
    },
  ];
  return (
    <section aria-label="Warranty Claims" className="flex h-full flex-col">
      <ListFrame
        title="Warranty Claims"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by problem, product, serial number, customer or invoice"
        searchClassName="w-[32rem]"
        filters={
          <div className="flex items-center gap-2">
            <FilterChip label={`All (${counts?.total ?? 0})`} active={tab === "all"} onToggle={() => setTab("all")} />
            <FilterChip label={`Open (${counts?.open ?? 0})`} active={tab === "open"} onToggle={() => setTab("open")} />
            <FilterChip label={`Closed (${closed})`} active={tab === "closed"} onToggle={() => setTab("closed")} />
          </div>
        }
        onNew={canClaim ? () => void navigate({ to: "/claims/find" }) : undefined}
        newLabel="Find Warranty"
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={list.query.isSuccess && list.rows.length === 0 ? { title: "No warranty claims" } : null}
      >
        <DataTable
          label="Warranty claims"
          rows={list.rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={open}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
    </section>
  );
}
