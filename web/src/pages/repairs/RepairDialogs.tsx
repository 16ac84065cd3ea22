// The job page's dialogs: moving the job to another status (with a note and, for Waiting for
// Approval and Repair in Progress, the approved amount) and taking an advance.
import { useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useRepairAdvance, useRepairStatus, type RepairRecord, type RepairStatus } from "./queries";
import { approvalStart, asksApproval, NOTE_MAX, STATUS_LABELS, statusChoices } from "./repairRules";

export function StatusDialog(p: { job: RepairRecord; canVoid: boolean; onClose: () => void }) {
  const choices = statusChoices(p.job.status, p.canVoid);
  const [status, setStatus] = useState<RepairStatus | "">(choices[0] ?? "");
  const [note, setNote] = useState("");
  const [approved, setApproved] = useState<number | null>(approvalStart(p.job));
  const [invalid, setInvalid] = useState(false);
  const move = useRepairStatus();
  const asks = status !== "" && asksApproval(status);
  const save = async () => {
    if (status === "") return;
    try {
      await move.mutateAsync({ id: p.job.id, status, note: note.trim() || null, approvedAmount: asks ? approved : null });
      toasts.success("Status updated");
      p.onClose();
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Change Status"
      onClose={p.onClose}
      busy={move.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={move.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void save()} disabled={status === "" || invalid || move.isPending}>
            Save
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {choices.length === 0 ? (
          <p>A delivered job can go back to Ready for Collection only for a user who may void sales.</p>
        ) : (
          <SelectField
            label="Status"
            value={status}
            onChange={(v) => setStatus(v as RepairStatus)}
            options={choices.map((s) => ({ value: s, label: STATUS_LABELS[s] }))}
          />
        )}
        {asks && (
          <MoneyField
            label="Approved Amount"
            value={approved}
            onChange={(v, bad) => {
              setApproved(v);
              setInvalid(bad || (v !== null && v < 0));
            }}
          />
        )}
        <TextAreaField label="Note" maxLength={NOTE_MAX} value={note} onChange={setNote} />
      </div>
    </Dialog>
  );
}

export function AdvanceDialog(p: {
  jobId: string;
  methods: { id: string; name: string }[];
  defaultMethodId: string | null;
  onClose: () => void;
}) {
  const [amount, setAmount] = useState<number | null>(null);
  const [methodId, setMethodId] = useState(p.defaultMethodId ?? p.methods[0]?.id ?? "");
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  const take = useRepairAdvance();
  const save = async () => {
    if (amount === null || amount <= 0) {
      setError("Enter an advance above 0.");
      return;
    }
    try {
      await take.mutateAsync({ id: p.jobId, amount, methodId: methodId || null, note: note.trim() || null });
      toasts.success("Advance recorded");
      p.onClose();
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Take Advance"
      onClose={p.onClose}
      busy={take.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={take.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void save()} disabled={take.isPending}>
            Save
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <MoneyField
          label="Amount"
          value={amount}
          error={error}
          autoFocus
          onChange={(v) => {
            setAmount(v);
            setError(null);
          }}
        />
        <SelectField
          label="Payment Mode"
          value={methodId}
          onChange={setMethodId}
          options={p.methods.map((m) => ({ value: m.id, label: m.name }))}
        />
        <TextField label="Note" maxLength={200} value={note} onChange={setNote} />
      </div>
    </Dialog>
  );
}
