// "Pay Worker": the pay lines of a worker's period as the worker computes them, the day it was
// paid and, while payment mode is on, the payment mode; saving records the pay run.
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import type { ReportDoc } from "../../data/operations.generated";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { LoadError } from "../../shell/kit/listPieces";
import { SelectField } from "../../shell/kit/SelectField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { payMethodChoice, payWorkerArgs } from "./payrollRules";
import { usePayrollPayWorker, usePayrollPreview, type PayPeriod } from "./queries";

export function PayLines({ doc }: { doc: ReportDoc }) {
  return (
    <div>
      <p className="text-sm text-muted">{doc.subtitle}</p>
      <table aria-label="Pay lines" className="mt-1 w-full text-sm">
        <tbody>
          {doc.rows.map((row, i) => (
            <tr key={i} className={row.kind === "total" ? "border-t border-line font-semibold" : ""}>
              <td className="py-0.5 pr-3">{row.cells[0]}</td>
              <td className={`py-0.5 text-right tabular-nums ${row.tone === "in" ? "font-medium" : ""}`}>{row.cells[1]}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {doc.footer.map((line) => (
        <p key={line} className="mt-1 text-sm text-muted">
          {line}
        </p>
      ))}
    </div>
  );
}

export function PayWorkerDialog(p: {
  worker: { id: string; name: string } | null;
  period: PayPeriod | null;
  onClose: () => void;
}) {
  const open = p.worker !== null && p.period !== null;
  const period = p.period ?? { from: "", to: "" };
  const preview = usePayrollPreview(p.worker?.id ?? "", period, open);
  const payWorker = usePayrollPayWorker();
  const [paidOn, setPaidOn] = useState<string | null>(todayIso());
  const [methodId, setMethodId] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const ready = open && preview.isSuccess && !preview.isPlaceholderData;
  const choice = ready ? payMethodChoice(preview.data) : { shown: false, initial: null };
  useEffect(() => {
    if (!open) return;
    setPaidOn(todayIso());
    setFailure(null);
  }, [open, p.worker?.id, period.from]);
  useEffect(() => setMethodId(choice.initial), [choice.initial]);

  async function save() {
    if (!p.worker || !p.period) return;
    setFailure(null);
    const sent = payWorkerArgs(p.worker, p.period, paidOn, { shown: choice.shown, id: methodId });
    if ("error" in sent) {
      setFailure(sent.error);
      return;
    }
    try {
      await payWorker.mutateAsync(sent.args);
      toasts.success("Pay saved");
      p.onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  }

  return (
    <Dialog
      open={open}
      title="Pay Worker"
      busy={payWorker.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={payWorker.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={!ready || payWorker.isPending} onClick={() => void save()}>
            Pay
          </button>
        </>
      }
    >
      {preview.isError && <LoadError error={preview.error} onRetry={() => void preview.refetch()} />}
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      {ready && (
        <>
          <h3 className="font-semibold">{p.worker?.name}</h3>
          <PayLines doc={preview.data.lines} />
          <DateField label="Paid on" value={paidOn} onChange={setPaidOn} />
          {choice.shown && (
            <SelectField
              label="Payment mode"
              value={methodId ?? ""}
              options={preview.data.methods.map((m) => ({ value: m.id, label: m.name }))}
              onChange={setMethodId}
            />
          )}
        </>
      )}
    </Dialog>
  );
}
