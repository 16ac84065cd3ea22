// /repairs: the repair jobs, open ones first, one tab per status with its count, filtered by
// technician and searched by number, customer, phone, serial, brand or model.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip, StatusChip } from "../../shell/kit/listPieces";
import { SelectField } from "../../shell/kit/SelectField";
import { useAccess } from "../../shell/StaffSession";
import { useRepairCounts, useRepairPage, useRepairStaffList, type RepairRow } from "./queries";
import { listTabs, STATUS_LABELS, STATUS_TONES, type ListTab } from "./repairRules";

// The technician filter: "" any, "none" jobs nobody is assigned, else a staff id.
function technicianArg(choice: string): { technicianId?: string | null } {
  if (choice === "") return {};
  return { technicianId: choice === "none" ? null : choice };
}

export default function RepairListPage() {
  const navigate = useNavigate();
  const canCreate = useAccess().can("sales.create");
  const [tab, setTab] = useState<ListTab>("open");
  const [search, setSearch] = useState("");
  const [technician, setTechnician] = useState("");
  const filters = { ...technicianArg(technician), search: search.trim() === "" ? null : search.trim() };
  const list = useRepairPage({ status: tab, ...filters });
  const counts = useRepairCounts(filters);
  const staff = useRepairStaffList();

  const columns: Column<RepairRow>[] = [
    { id: "number", header: "Job No", width: 80, text: (r) => r.number },
    { id: "received", header: "Received", width: 100, text: (r) => formatDateText(r.receivedOn), sortValue: (r) => r.receivedOn },
    { id: "customer", header: "Customer", grow: true, text: (r) => (r.partyPhone ? `${r.partyName} · ${r.partyPhone}` : r.partyName) },
    { id: "device", header: "Device", width: 200, text: (r) => (r.serial ? `${r.device} (${r.serial})` : r.device) },
    { id: "technician", header: "Technician", width: 130, text: (r) => r.technicianName ?? "—" },
    {
      id: "status",
      header: "Status",
      width: 170,
      text: (r) => STATUS_LABELS[r.status],
      cell: (r) => <StatusChip tone={STATUS_TONES[r.status]} label={STATUS_LABELS[r.status]} />,
    },
    { id: "estimate", header: "Estimate", align: "end", width: 110, text: (r) => formatScreenMoney(r.estimate), sortValue: (r) => r.estimate },
  ];

  return (
    <section aria-label="Repair Jobs" className="flex h-full flex-col">
      <ListFrame
        title="Repair Jobs"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by job, customer, phone, serial or model"
        searchClassName="w-96"
        filters={
          <div className="flex flex-wrap items-center gap-2">
            {listTabs(counts.data).map((t) => (
              <FilterChip key={t.tab} label={t.label} count={t.count} active={tab === t.tab} onToggle={() => setTab(t.tab)} />
            ))}
          </div>
        }
        toolbarEnd={
          <div className="w-48">
            <SelectField
              label="Technician"
              labelHidden
              value={technician}
              onChange={setTechnician}
              options={[
                { value: "", label: "All Technicians" },
                { value: "none", label: "Not assigned" },
                ...(staff.data ?? []).map((s) => ({ value: s.id, label: s.name })),
              ]}
            />
          </div>
        }
        onNew={canCreate ? () => void navigate({ to: "/repairs/new" }) : undefined}
        newLabel="New Repair Job"
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          !list.loading && list.rows.length === 0
            ? search.trim() !== ""
              ? { title: "No repair jobs match" }
              : { title: "No repair jobs", text: "Jobs taken in for repair appear here." }
            : null
        }
      >
        <DataTable
          label="Repair jobs"
          rows={list.rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={(r) => void navigate({ to: `/repairs/${encodeURIComponent(r.id)}` })}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
    </section>
  );
}
