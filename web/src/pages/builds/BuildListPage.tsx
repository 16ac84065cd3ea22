// /builds: the PC builds, newest build date first, in the tabs All, Draft and Cancelled, with
// a search over name, number and customer and the sale state filters; each opens its page.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { ListFrame } from "../../shell/kit/ListFrame";
import { useAccess } from "../../shell/StaffSession";
import { FilterChip } from "../../shell/kit/listPieces";
import { saleStateLabel } from "./buildRules";
import { useBuildExport, useBuildList, useBuildTotals, type BuildFilters, type BuildRow } from "./queries";

type Tab = "all" | "draft" | "void";
type Sale = "sold" | "estimated" | "draft";
type WarrantyState = "active" | "expiring" | "expired";

const WARRANTY_CHIPS: [WarrantyState, string][] = [
  ["active", "Warranty active"],
  ["expiring", "Expiring soon"],
  ["expired", "Warranty expired"],
];

const SALE_CHIPS: [Sale, string][] = [
  ["sold", "Sold"],
  ["estimated", "Estimate made"],
  ["draft", "Not sold yet"],
];

export default function BuildListPage() {
  const navigate = useNavigate();
  const [tab, setTab] = useState<Tab>("all");
  const [sale, setSale] = useState<Sale | null>(null);
  const [warranty, setWarranty] = useState<WarrantyState | null>(null);
  const [search, setSearch] = useState("");
  const filters: BuildFilters = {
    status: tab === "all" ? null : tab,
    hideVoid: tab === "all",
    sale,
    warranty,
    search: search.trim(),
  };
  const list = useBuildList(filters);
  const canCreate = useAccess().can("sales.create");
  const exportFiles = useBuildExport();
  const totals = useBuildTotals(filters);
  const open = (r: BuildRow) => void navigate({ to: `/builds/${encodeURIComponent(r.id)}` });

  const columns: Column<BuildRow>[] = [
    { id: "number", header: "Number", width: 90, text: (r) => r.number },
    { id: "name", header: "Build", grow: true, text: (r) => r.name },
    { id: "customer", header: "Customer", width: 180, text: (r) => r.partyName ?? "—" },
    { id: "date", header: "Build Date", width: 115, text: (r) => formatDateText(r.builtOn) },
    { id: "parts", header: "Parts", align: "end", width: 70, text: (r) => String(r.partCount) },
    { id: "status", header: "Status", width: 120, text: (r) => saleStateLabel(r.status) },
    { id: "price", header: "Price", align: "end", width: 130, text: (r) => formatScreenMoney(r.price) },
  ];

  return (
    <section aria-label="PC Builds" className="flex h-full flex-col">
      <ListFrame
        title="PC Builds"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by name, number or customer"
        searchClassName="w-80"
        onNew={canCreate ? () => void navigate({ to: "/builds/new" }) : undefined}
        newLabel="New PC Build"
        toolbarEnd={<ExportMenu onExport={(kind) => exportFiles(filters, kind)} />}
        filters={
          <div className="flex flex-wrap items-center gap-2">
            <FilterChip label="All" active={tab === "all"} onToggle={() => setTab("all")} />
            <FilterChip label="Draft" active={tab === "draft"} onToggle={() => setTab("draft")} />
            <FilterChip label="Cancelled" active={tab === "void"} onToggle={() => setTab("void")} />
            <span className="mx-1 h-5 border-l border-line" aria-hidden />
            {SALE_CHIPS.map(([value, label]) => (
              <FilterChip key={value} label={label} active={sale === value} onToggle={() => setSale(sale === value ? null : value)} />
            ))}
            <span className="mx-1 h-5 border-l border-line" aria-hidden />
            {WARRANTY_CHIPS.map(([value, label]) => (
              <FilterChip key={value} label={label} active={warranty === value} onToggle={() => setWarranty(warranty === value ? null : value)} />
            ))}
          </div>
        }
        totals={totals.data ? [["Builds", String(totals.data.count)], ["Total", formatScreenMoney(totals.data.total)]] : undefined}
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={list.query.isSuccess && list.rows.length === 0 ? { title: search.trim() ? "No builds match" : "No builds yet" } : null}
      >
        <DataTable
          label="Builds"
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
