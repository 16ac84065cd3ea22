// /invoices/recurring: the templates, active or stopped, searched by client; each opens its
// invoice, its schedule, stops or starts, or goes with its queued runs. The queued page is
// one button away, with the number waiting there.
import { Link, useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { describeSchedule } from "./scheduleRules";
import {
  useDeleteTemplate,
  useQueueDueDaily,
  useRecurringCounts,
  useRecurringList,
  useSetStatus,
  type RecurringRow,
} from "./queries";

const HINT = "Invoices will be queued as per the below templates on their scheduled dates";

export default function RecurringListPage() {
  const navigate = useNavigate();
  const canCreate = useAccess().can("sales.create");
  useQueueDueDaily(canCreate);
  const [status, setStatus] = useState<"active" | "stopped">("active");
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<RecurringRow | null>(null);
  const list = useRecurringList(status);
  const counts = useRecurringCounts();
  const setTemplateStatus = useSetStatus();
  const remove = useDeleteTemplate();

  const needle = search.trim().toLowerCase();
  const rows = (list.data ?? []).filter((r) => needle === "" || r.partyName.toLowerCase().includes(needle));
  const edit = (r: RecurringRow) => void navigate({ to: `/invoices/recurring/${encodeURIComponent(r.id)}/edit` });
  const editSchedule = (r: RecurringRow) =>
    void navigate({ to: `/invoices/recurring/${encodeURIComponent(r.id)}/schedule` });
  const flip = (r: RecurringRow) =>
    setTemplateStatus
      .mutateAsync({ id: r.id, status: r.status === "active" ? "stopped" : "active" })
      .then(
        () => toasts.success(r.status === "active" ? "Recurring invoice stopped" : "Recurring invoice activated"),
        (failure) => toasts.error(errorText(failure)),
      );

  const columns: Column<RecurringRow>[] = [
    { id: "party", header: "Client", grow: true, text: (r) => r.partyName },
    { id: "schedule", header: "Schedule", width: 420, text: (r) => describeSchedule(r.schedule) },
    {
      id: "next",
      header: "Next Date",
      width: 115,
      text: (r) => (r.nextDate ? formatDateText(r.nextDate) : "Ended"),
      sortValue: (r) => r.nextDate ?? "9999",
    },
    { id: "generated", header: "Generated", align: "end", width: 100, text: (r) => String(r.generated), sortValue: (r) => r.generated },
    {
      id: "total",
      header: "Amount",
      align: "end",
      width: 120,
      text: (r) => (r.total === null ? "—" : formatScreenMoney(r.total)),
      sortValue: (r) => r.total ?? 0,
    },
  ];

  const queued = counts.data?.queued ?? 0;
  return (
    <section aria-label="Recurring Invoice Template" className="flex h-full flex-col">
      <ListFrame
        title="Recurring Invoice Template"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by client"
        filters={
          <div className="flex items-center gap-2">
            <FilterChip label="Active" active={status === "active"} onToggle={() => setStatus("active")} />
            <FilterChip label="Stopped" active={status === "stopped"} onToggle={() => setStatus("stopped")} />
          </div>
        }
        toolbarEnd={
          <Link to="/invoices/queued" className="btn">
            Queued Invoices <span className="tabular-nums">({queued})</span>
          </Link>
        }
        onNew={canCreate ? () => void navigate({ to: "/invoices/recurring/new" }) : undefined}
        newLabel="New Recurring Invoice"
        error={list.isError ? { error: list.error, retry: () => void list.refetch() } : null}
        empty={
          list.isSuccess && rows.length === 0
            ? needle !== ""
              ? { title: "No recurring invoices match" }
              : { title: status === "active" ? "No active recurring invoices" : "No stopped recurring invoices", text: HINT }
            : null
        }
      >
        <p className="px-4 pb-2 text-sm text-muted">{HINT}</p>
        <DataTable
          label="Recurring invoices"
          rows={rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={canCreate ? edit : undefined}
          rowMenu={
            canCreate
              ? (r) => [
                  { label: "Edit Invoice", run: () => edit(r) },
                  { label: "Edit Schedule", run: () => editSchedule(r) },
                  { label: r.status === "active" ? "Stop" : "Activate", run: () => void flip(r) },
                  { label: "Delete", danger: true, run: () => setDeleting(r) },
                ]
              : undefined
          }
        />
      </ListFrame>
      <ConfirmDialog
        open={deleting !== null}
        title="Delete recurring invoice?"
        text="This will also delete any queued invoices associated with it."
        confirmLabel="Delete"
        destructive
        busy={remove.isPending}
        onCancel={() => setDeleting(null)}
        onConfirm={async () => {
          if (!deleting) return;
          try {
            await remove.mutateAsync({ id: deleting.id });
            toasts.success("Recurring invoice deleted");
          } catch (failure) {
            toasts.error(errorText(failure));
          }
          setDeleting(null);
        }}
      />
    </section>
  );
}
