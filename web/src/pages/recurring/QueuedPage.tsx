// /invoices/queued: the runs waiting to be made into invoices, by due date. Each one is
// generated or skipped; a template running out soon asks to let it expire or extend it.
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DomainError } from "../../data/domainError";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { ListFrame } from "../../shell/kit/ListFrame";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { DigitsField } from "../../shell/kit/TextField";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import {
  useAcknowledge,
  useExtend,
  useGenerateRun,
  useQueueDueDaily,
  useRecurringCounts,
  useRecurringQueued,
  useRecurringSchedule,
  useSkipRun,
  type QueuedRun,
} from "./queries";
import { extendedCount, MOST_EXTEND_COUNT } from "./scheduleRules";

const TITLE = "Queued Recurring Invoices";
const NOT_QUEUING = "The shop's main phone makes the runs. The ones it already made show here.";

function ExtendDialog({ run, onClose }: { run: QueuedRun; onClose: () => void }) {
  const schedule = useRecurringSchedule(run.templateId);
  const extend = useExtend();
  const [way, setWay] = useState<"date" | "count">("date");
  const [date, setDate] = useState<string | null>(null);
  const [moreText, setMoreText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);

  async function confirm() {
    setProblem(null);
    const stored = schedule.data?.schedule;
    if (!stored) return;
    const end = way === "date" ? (date ? { kind: "date" as const, date } : null) : extendedCount(stored, Number(moreText));
    if (!end) {
      setProblem(way === "date" ? "Choose the new end date" : `Enter 1 to ${MOST_EXTEND_COUNT} invoices`);
      return;
    }
    try {
      await extend.mutateAsync({ id: run.templateId, end });
      toasts.success("Validity extended");
      onClose();
    } catch (failure) {
      setProblem(errorText(failure));
    }
  }

  return (
    <Dialog
      open
      title="Extend Validity"
      text={run.expiringOn ? `This schedule ends on ${formatDateText(run.expiringOn)}.` : undefined}
      onClose={onClose}
      busy={extend.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={!schedule.data || extend.isPending} onClick={() => void confirm()}>
            Extend
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <RadioGroup
          label="Extend by"
          value={way}
          onChange={(v) => setWay(v as "date" | "count")}
          options={[
            { value: "date", label: "End date" },
            { value: "count", label: "Number of invoices" },
          ]}
        />
        {way === "date" ? (
          <DateField label="New end date" value={date} onChange={setDate} min={run.expiringOn} error={problem} />
        ) : (
          <DigitsField label="More invoices" value={moreText} maxLength={2} onChange={setMoreText} error={problem} />
        )}
      </div>
    </Dialog>
  );
}

export default function QueuedPage() {
  const canCreate = useAccess().can("sales.create");
  useQueueDueDaily(canCreate);
  const queued = useRecurringQueued();
  const counts = useRecurringCounts();
  const generate = useGenerateRun();
  const skip = useSkipRun();
  const acknowledge = useAcknowledge();
  const [busyRun, setBusyRun] = useState<string | null>(null);
  const [expiring, setExpiring] = useState<QueuedRun | null>(null);
  const [extending, setExtending] = useState<QueuedRun | null>(null);

  // One action at a time; a run handled meanwhile elsewhere says so and the list refreshes.
  async function act(run: QueuedRun, action: "generate" | "skip") {
    if (busyRun) return;
    setBusyRun(run.runId);
    try {
      if (action === "generate") {
        await generate.mutateAsync({ runId: run.runId });
        toasts.success("Invoice generated");
      } else {
        await skip.mutateAsync({ runId: run.runId });
        toasts.success("Skipped");
      }
    } catch (failure) {
      const code = failure instanceof DomainError ? failure.code : "";
      toasts.error(code === "recurring.run_done" ? messageText("recurring.run_done") : errorText(failure));
      if (code === "recurring.run_done" || code === "recurring.not_found") void queued.refetch();
    } finally {
      setBusyRun(null);
    }
  }

  const rows = queued.data ?? [];
  // Each template that runs out soon and was not let go asks once, above its runs.
  const asking = rows.filter((r) => r.expiringOn && !r.expiryAcked);
  const expiringTemplates = asking.filter((r, i) => asking.findIndex((o) => o.templateId === r.templateId) === i);
  const columns: Column<QueuedRun>[] = [
    { id: "due", header: "Due Date", width: 110, text: (r) => formatDateText(r.dueDate), sortValue: (r) => r.dueDate },
    { id: "party", header: "Client", grow: true, text: (r) => r.partyName },
    { id: "repeats", header: "Repeats", width: 90, text: (r) => (r.unit === "week" ? "Weekly" : "Monthly") },
    {
      id: "amount",
      header: "Amount",
      align: "end",
      width: 110,
      text: (r) => (r.total === null ? "—" : formatScreenMoney(r.total)),
      sortValue: (r) => r.total ?? 0,
    },
    { id: "expiring", header: "Expiring On", width: 115, text: (r) => (r.expiringOn ? formatDateText(r.expiringOn) : "") },
    {
      id: "actions",
      header: "Actions",
      width: 240,
      text: () => "",
      cell: (r) =>
        canCreate ? (
          <span className="flex gap-1.5">
            <button
              type="button"
              className="btn-primary px-2 py-0.5"
              disabled={busyRun !== null}
              aria-label={`Generate Invoice for ${r.partyName} due ${formatDateText(r.dueDate)}`}
              onClick={() => void act(r, "generate")}
            >
              Generate Invoice
            </button>
            <button
              type="button"
              className="btn px-2 py-0.5"
              disabled={busyRun !== null}
              aria-label={`Skip ${r.partyName} due ${formatDateText(r.dueDate)}`}
              onClick={() => void act(r, "skip")}
            >
              Skip
            </button>
          </span>
        ) : null,
    },
  ];

  return (
    <section aria-label={TITLE} className="flex h-full flex-col">
      {canCreate && expiringTemplates.length > 0 && (
        <ul aria-label="Schedules ending soon" className="flex flex-col gap-1.5 px-4 pt-3">
          {expiringTemplates.map((r) => (
            <li key={r.templateId} className="flex flex-wrap items-center gap-2 rounded-md border border-line px-3 py-1.5 text-sm">
              <span className="min-w-0 flex-1 truncate">
                {r.partyName} · {r.unit === "week" ? "Weekly" : "Monthly"} · ends on {formatDateText(r.expiringOn!)}
              </span>
              <button type="button" className="btn px-2 py-0.5" onClick={() => setExpiring(r)}>
                Let it Expire
              </button>
              <button type="button" className="btn px-2 py-0.5" onClick={() => setExtending(r)}>
                Extend Validity
              </button>
            </li>
          ))}
        </ul>
      )}
      {counts.data?.queues === false && (
        <p role="note" className="px-4 pt-3 text-sm text-muted">
          {NOT_QUEUING}
        </p>
      )}
      <ListFrame
        title={TITLE}
        error={queued.isError ? { error: queued.error, retry: () => void queued.refetch() } : null}
        empty={queued.isSuccess && rows.length === 0 ? { title: "No invoices are queued" } : null}
      >
        <DataTable label="Queued invoices" rows={rows} columns={columns} rowKey={(r) => r.runId} />
      </ListFrame>
      <ConfirmDialog
        open={expiring !== null}
        title="Let it Expire"
        text={
          expiring?.expiringOn
            ? `The invoices of ${expiring.partyName} stop after ${formatDateText(expiring.expiringOn)}.`
            : undefined
        }
        confirmLabel="Let it Expire"
        busy={acknowledge.isPending}
        onCancel={() => setExpiring(null)}
        onConfirm={async () => {
          if (!expiring) return;
          try {
            await acknowledge.mutateAsync({ id: expiring.templateId });
          } catch (failure) {
            toasts.error(errorText(failure));
          }
          setExpiring(null);
        }}
      />
      {extending && <ExtendDialog run={extending} onClose={() => setExtending(null)} />}
    </section>
  );
}
