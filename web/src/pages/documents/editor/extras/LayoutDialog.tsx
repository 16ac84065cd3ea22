// A layout dialog of the More menu: one tick per part the shop may hide, ticked while shown.
// Apply keeps the hidden keys this dialog does not offer and adds those of the unticked
// entries; the caller saves that list shop-wide.
import { useState } from "react";
import { Checkbox } from "../../../../shell/kit/Checkbox";
import { Dialog } from "../../../../shell/kit/Dialog";
import { errorText } from "../../../../strings/messages";

export interface LayoutEntry {
  key: string;
  label: string;
}

/** The hidden list after applying the dialog's ticks over the stored one. */
export function appliedHidden(stored: readonly string[], entries: readonly LayoutEntry[], shown: ReadonlySet<string>): string[] {
  const offered = new Set(entries.map((e) => e.key));
  return [...stored.filter((key) => !offered.has(key)), ...entries.filter((e) => !shown.has(e.key)).map((e) => e.key)];
}

export function LayoutDialog(p: {
  open: boolean;
  title: string;
  entries: LayoutEntry[];
  hidden: string[];
  onApply: (hidden: string[]) => Promise<unknown>;
  onClose: () => void;
}) {
  return p.open ? <LayoutForm {...p} /> : null;
}

function LayoutForm(p: {
  title: string;
  entries: LayoutEntry[];
  hidden: string[];
  onApply: (hidden: string[]) => Promise<unknown>;
  onClose: () => void;
}) {
  const [shown, setShown] = useState(() => new Set(p.entries.filter((e) => !p.hidden.includes(e.key)).map((e) => e.key)));
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const apply = async () => {
    setBusy(true);
    setProblem(null);
    try {
      await p.onApply(appliedHidden(p.hidden, p.entries, shown));
      p.onClose();
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open
      title={p.title}
      busy={busy}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void apply()}>
            Apply
          </button>
        </>
      }
    >
      <h3 className="text-sm font-semibold">Show</h3>
      {p.entries.map((e) => (
        <Checkbox
          key={e.key}
          label={e.label}
          checked={shown.has(e.key)}
          disabled={busy}
          onChange={(on) =>
            setShown((was) => {
              const next = new Set(was);
              if (on) next.add(e.key);
              else next.delete(e.key);
              return next;
            })
          }
        />
      ))}
      {problem && (
        <p role="alert" className="text-xs font-medium text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}
