// What keeps a credit note from being cancelled, one per line, as the worker named them.
// Beside each adjustment against an invoice, whoever may record payments can reverse it
// here; once nothing is left the cancel can be asked again.
import { useEffect, useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { errorText, messageText } from "../../strings/messages";
import { useCreditAllocationReverse } from "./queries";

export interface Dependent {
  kind: string;
  id: string;
  label: string;
}

// The dependents a "credit.has_dependents" refusal carries; none for any other failure.
export function dependentsOf(failure: unknown): Dependent[] | null {
  if (typeof failure !== "object" || failure === null) return null;
  const f = failure as { code?: unknown; details?: unknown };
  if (f.code !== "credit.has_dependents") return null;
  const list = (f.details as { dependents?: unknown } | null)?.dependents;
  return Array.isArray(list) ? (list as Dependent[]) : [];
}

export function CreditBlockedDialog(p: {
  dependents: Dependent[] | null;
  canReverse: boolean;
  onClose: () => void;
  onRetry: () => void;
}) {
  const reverse = useCreditAllocationReverse();
  const [left, setLeft] = useState<Dependent[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    setLeft(p.dependents ?? []);
    setFailure(null);
  }, [p.dependents]);

  const undo = async (d: Dependent) => {
    setFailure(null);
    try {
      await reverse.mutateAsync({ id: d.id });
      setLeft((all) => all.filter((x) => x.id !== d.id));
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open={p.dependents !== null}
      role="alertdialog"
      title="Cannot cancel this credit note"
      text={messageText("credit.has_dependents")}
      busy={reverse.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={reverse.isPending}>
            Close
          </button>
          {left.length === 0 && (
            <button type="button" className="btn-danger" onClick={p.onRetry} disabled={reverse.isPending}>
              Cancel the sales return
            </button>
          )}
        </>
      }
    >
      <ul aria-label="Depending records" className="flex flex-col gap-1">
        {left.map((d) => (
          <li key={d.id} className="flex items-center justify-between gap-2">
            <span className="break-words">{d.label}</span>
            {d.kind === "credit_allocation" && p.canReverse && (
              <button type="button" className="btn px-2 py-0.5 text-sm" aria-label={`Reverse ${d.label}`} disabled={reverse.isPending} onClick={() => void undo(d)}>
                Reverse
              </button>
            )}
          </li>
        ))}
        {left.length === 0 && <li className="text-muted">Nothing depends on it any more.</li>}
      </ul>
      {failure && (
        <p role="alert" className="text-danger">
          {failure}
        </p>
      )}
    </Dialog>
  );
}
