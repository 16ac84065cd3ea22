// /cctv: the CCTV projects, active ones first, one tab per status with its count, searched by
// number, name, site, customer or phone.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip, StatusChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { listTabs, STATUS_LABELS, STATUS_TONES, type ListTab } from "./cctvRules";
import { useCctvCounts, useCctvPage, type CctvRow } from "./queries";

export default function CctvListPage() {
  const navigate = useNavigate();
  const canCreate = useAccess().can("sales.create");
  const [tab, setTab] = useState<ListTab>("active");
  const [search, setSearch] = useState("");
  const filters = { search: search.trim() === "" ? null : search.trim() };
  const list = useCctvPage({ status: tab, ...filters });
  const counts = useCctvCounts(filters);

  const columns: Column<CctvRow>[] = [
    { id: "number", header: "Project No", width: 110, text: (r) => r.number },
    { id: "started", header: "Started", width: 110, text: (r) => formatDateText(r.startedOn), sortValue: (r) => r.startedOn },
    { id: "name", header: "Project", grow: true, text: (r) => r.name },
    { id: "site", header: "Site", grow: true, text: (r) => r.site ?? "—" },
    { id: "customer", header: "Customer", width: 180, text: (r) => r.partyName },
    {
      id: "status",
      header: "Status",
      width: 130,
      text: (r) => STATUS_LABELS[r.status],
      cell: (r) => <StatusChip tone={STATUS_TONES[r.status]} label={STATUS_LABELS[r.status]} />,
    },
    { id: "invoice", header: "Invoice", width: 120, text: (r) => r.invoiceNumber ?? "—" },
  ];

  return (
    <section aria-label="CCTV Projects" className="flex h-full flex-col">
      <ListFrame
        title="CCTV Projects"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by number, name, site, customer or phone"
        filters={
          <div className="flex flex-wrap items-center gap-2">
            {listTabs(counts.data).map((t) => (
              <FilterChip key={t.tab} label={t.label} count={t.count} active={tab === t.tab} onToggle={() => setTab(t.tab)} />
            ))}
          </div>
        }
        onNew={canCreate ? () => void navigate({ to: "/cctv/new" }) : undefined}
        newLabel="New Project"
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          !list.loading && list.rows.length === 0
            ? search.trim() !== ""
              ? { title: "No projects match" }
              : { title: "No CCTV projects", text: "Installation projects appear here." }
            : null
        }
      >
        <DataTable
          label="CCTV projects"
          rows={list.rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={(r) => void navigate({ to: `/cctv/${encodeURIComponent(r.id)}` })}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
    </section>
  );
}
