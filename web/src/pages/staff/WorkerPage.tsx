// /payroll/:id: a worker with their pay, "Advances and bonuses" (void ones marked) and the
// "Pay history"; edit, archive and restore, and "Add Advance or Bonus".
import { useNavigate, useParams } from "@tanstack/react-router";
import { Ban } from "lucide-react";
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { LoadError, StatusChip } from "../../shell/kit/listPieces";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { periodText } from "./payrollRules";
import {
  usePayItemAdd,
  usePayItemVoid,
  usePayrollWorker,
  useWorkerArchive,
  useWorkerRestore,
  type PayItem,
  type PayRun,
  type WorkerPage as WorkerPageData,
} from "./queries";
import { WorkerFormDialog } from "./WorkerFormDialog";

const KIND_TEXT: Record<PayItem["kind"], string> = { advance: "Advance", bonus: "Bonus", allowance: "Allowance" };

function PayItemDialog(p: { open: boolean; workerId: string; onClose: () => void }) {
  const add = usePayItemAdd();
  const [kind, setKind] = useState<PayItem["kind"]>("advance");
  const [amount, setAmount] = useState<number | null>(null);
  const [on, setOn] = useState<string | null>(todayIso());
  const [note, setNote] = useState("");
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    if (!p.open) return;
    setKind("advance");
    setAmount(null);
    setOn(todayIso());
    setNote("");
    setFailure(null);
  }, [p.open]);
  async function submit() {
    setFailure(null);
    try {
      await add.mutateAsync({ workerId: p.workerId, kind, amount: amount ?? 0, on: on ?? "", methodId: null, note });
      toasts.success("Saved");
      p.onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  }
  return (
    <Dialog
      open={p.open}
      title="Add Advance or Bonus"
      text={kind === "advance" ? "An advance is taken from the next pay." : undefined}
      busy={add.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={add.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={add.isPending} onClick={() => void submit()}>
            Save
          </button>
        </>
      }
    >
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <SelectField
        label="Kind"
        value={kind}
        options={[
          { value: "advance", label: "Advance" },
          { value: "bonus", label: "Bonus" },
          { value: "allowance", label: "Allowance" },
        ]}
        onChange={(v) => setKind(v as PayItem["kind"])}
      />
      <MoneyField label="Amount" value={amount} onChange={(v) => setAmount(v)} />
      <DateField label="Date" value={on} onChange={setOn} />
      <TextField label="Note" maxLength={200} value={note} onChange={setNote} />
    </Dialog>
  );
}

function Body({ data }: { data: WorkerPageData }) {
  const { worker } = data;
  const active = worker.archivedAt === null;
  const navigate = useNavigate();
  const [editing, setEditing] = useState(false);
  const [adding, setAdding] = useState(false);
  const [archiving, setArchiving] = useState(false);
  const [voiding, setVoiding] = useState<PayItem | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const archive = useWorkerArchive();
  const restore = useWorkerRestore();
  const voidItem = usePayItemVoid();
  const run = async (job: () => Promise<unknown>, done: string) => {
    setFailure(null);
    try {
      await job();
      toasts.success(done);
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  const itemColumns: Column<PayItem>[] = [
    { id: "on", header: "Date", width: 110, text: (i) => formatDateText(i.givenOn) },
    { id: "kind", header: "Kind", width: 120, text: (i) => KIND_TEXT[i.kind] },
    { id: "note", header: "Note", grow: true, text: (i) => i.note ?? "" },
    { id: "amount", header: "Amount", align: "end", text: (i) => formatScreenMoney(i.amount) },
    {
      id: "state",
      header: "",
      width: 90,
      text: (i) => (i.voidedAt === null ? "" : "Void"),
      cell: (i) =>
        i.voidedAt !== null ? (
          <StatusChip tone="neutral" label="Void" />
        ) : (
          active && (
            <button
              type="button"
              className="btn px-1.5 py-0.5"
              aria-label={`Void this ${KIND_TEXT[i.kind].toLowerCase()} of ${formatDateText(i.givenOn)}`}
              title="Void"
              onClick={(e) => {
                e.stopPropagation();
                setVoiding(i);
              }}
            >
              <Ban aria-hidden className="size-4" />
            </button>
          )
        ),
    },
  ];
  const runColumns: Column<PayRun>[] = [
    { id: "period", header: "Period", grow: true, text: (r) => periodText({ from: r.periodFrom, to: r.periodTo }, formatDateText) },
    { id: "paidOn", header: "Paid on", width: 110, text: (r) => formatDateText(r.paidOn) },
    { id: "net", header: "Net", align: "end", text: (r) => formatScreenMoney(r.net) },
    {
      id: "state",
      header: "",
      width: 90,
      text: (r) => (r.voidedAt === null ? "Paid" : "Void"),
      cell: (r) => <StatusChip tone={r.voidedAt === null ? "success" : "neutral"} label={r.voidedAt === null ? "Paid" : "Void"} />,
    },
  ];
  return (
    <section aria-label={worker.name} className="flex h-full min-h-0 flex-col overflow-auto">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="truncate text-xl font-semibold">{worker.name}</h2>
          <p className="text-muted">
            {[worker.payText, worker.phone, data.staffName, active ? null : "Archived"].filter(Boolean).join(" · ")}
          </p>
        </div>
        {active ? (
          <>
            <button type="button" className="btn-primary" onClick={() => setAdding(true)}>
              Add Advance or Bonus
            </button>
            <button type="button" className="btn" onClick={() => setEditing(true)}>
              Edit Worker
            </button>
            <button type="button" className="btn" onClick={() => setArchiving(true)}>
              Archive
            </button>
          </>
        ) : (
          <button
            type="button"
            className="btn-primary"
            disabled={restore.isPending}
            onClick={() => void run(() => restore.mutateAsync({ id: worker.id }), "Worker restored")}
          >
            Restore
          </button>
        )}
      </header>
      {failure && (
        <p role="alert" className="mx-4 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <h3 className="px-4 pt-3 font-semibold">Advances and bonuses</h3>
      <div className="flex min-h-40 flex-col">
        <DataTable
          label="Advances and bonuses"
          rows={data.items}
          columns={itemColumns}
          rowKey={(i) => i.id}
          empty={<p className="p-4 text-muted">No advances or bonuses yet.</p>}
        />
      </div>
      <h3 className="px-4 pt-3 font-semibold">Pay history</h3>
      <div className="flex min-h-40 flex-col">
        <DataTable
          label="Pay history"
          rows={data.runs}
          columns={runColumns}
          rowKey={(r) => r.id}
          onOpen={(r) => void navigate({ to: `/payroll/payslip/${encodeURIComponent(r.id)}` })}
          empty={<p className="p-4 text-muted">Not paid yet.</p>}
        />
      </div>
      <PayItemDialog open={adding} workerId={worker.id} onClose={() => setAdding(false)} />
      <WorkerFormDialog open={editing} id={worker.id} onClose={() => setEditing(false)} />
      <ConfirmDialog
        open={archiving}
        title="Archive"
        text={`Archive ${worker.name}? Their attendance and pay stay, and you can restore them later.`}
        confirmLabel="Archive"
        destructive
        busy={archive.isPending}
        onCancel={() => setArchiving(false)}
        onConfirm={async () => {
          setArchiving(false);
          await run(() => archive.mutateAsync({ id: worker.id }), "Worker archived");
        }}
      />
      <ConfirmDialog
        open={voiding !== null}
        title="Void"
        text={voiding ? `Void this ${KIND_TEXT[voiding.kind].toLowerCase()} of ${formatScreenMoney(voiding.amount)}?` : undefined}
        confirmLabel="Void"
        destructive
        busy={voidItem.isPending}
        onCancel={() => setVoiding(null)}
        onConfirm={async () => {
          const item = voiding!;
          setVoiding(null);
          await run(() => voidItem.mutateAsync({ id: item.id }), "Voided");
        }}
      />
    </section>
  );
}

export default function WorkerPage() {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const page = usePayrollWorker(id);
  if (page.isError) return <LoadError error={page.error} onRetry={() => void page.refetch()} />;
  if (page.isSuccess && page.data === null) {
    return (
      <section aria-label="Worker" className="p-4">
        <p>This worker no longer exists.</p>
      </section>
    );
  }
  const data = page.data && page.data.worker.id === id ? page.data : undefined;
  return data ? <Body data={data} /> : null;
}
