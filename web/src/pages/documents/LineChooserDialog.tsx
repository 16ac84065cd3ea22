// Which lines of a source, and how much of each, go into the document made from it (an
// invoice or purchase from an order, a delivery note from an invoice). Lines with nothing
// left are dimmed and say so.
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { QuantityField } from "../../shell/kit/NumberField";
import { formatQty } from "../../data/qty";
import { errorText } from "../../strings/messages";
import type { LineLeft } from "./queries";

export interface ChosenLine {
  sourceLineId: string;
  qty: number;
}

const firstLine = (text: string) => text.split("\n")[0];

export function LineChooserDialog(p: {
  title: string;
  doneText: string;
  source: { number: string | null; issueDate: string };
  lines: LineLeft[];
  onNext: (lines: ChosenLine[]) => Promise<void>;
  onClose: () => void;
}) {
  const choosable = p.lines.filter((l) => l.remainingQty > 0);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set());
  const [qty, setQty] = useState<Record<string, number | null>>(() =>
    Object.fromEntries(choosable.map((l) => [l.lineId, l.remainingQty])),
  );
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [topError, setTopError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const allTicked = choosable.length > 0 && choosable.every((l) => ticked.has(l.lineId));

  const next = async () => {
    setTopError(null);
    const chosen = choosable.filter((l) => ticked.has(l.lineId));
    if (chosen.length === 0) {
      setTopError("Please Select Product");
      return;
    }
    const found: Record<string, string> = {};
    for (const line of chosen) {
      const q = qty[line.lineId];
      if (q === null || q === undefined || q <= 0) found[line.lineId] = "Enter a quantity more than 0.";
      else if (q > line.remainingQty) found[line.lineId] = `Quantity must be less or equal to ${formatQty(line.remainingQty)} quantity`;
    }
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    try {
      await p.onNext(chosen.map((l) => ({ sourceLineId: l.lineId, qty: qty[l.lineId]! })));
    } catch (e) {
      setTopError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open
      title={p.title}
      text={`${p.source.number ?? "Draft"} | ${formatDateText(p.source.issueDate)}`}
      busy={busy}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={busy}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void next()} disabled={busy}>
            Next
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-2">
        {topError && (
          <p role="alert" className="text-danger">
            {topError}
          </p>
        )}
        <button
          type="button"
          className="btn self-start"
          onClick={() => setTicked(allTicked ? new Set() : new Set(choosable.map((l) => l.lineId)))}
        >
          {allTicked ? "Deselect All" : "Select All"}
        </button>
        <ul className="flex max-h-96 flex-col gap-2 overflow-auto">
          {p.lines.map((line) => {
            const name = firstLine(line.description);
            if (line.remainingQty <= 0) {
              return (
                <li key={line.lineId} className="opacity-50">
                  {name} — {p.doneText}
                </li>
              );
            }
            return (
              <li key={line.lineId} className="flex flex-wrap items-center gap-2">
                <Checkbox
                  label={`Select ${name}`}
                  checked={ticked.has(line.lineId)}
                  onChange={(on) =>
                    setTicked((prev) => {
                      const next = new Set(prev);
                      if (on) next.add(line.lineId);
                      else next.delete(line.lineId);
                      return next;
                    })
                  }
                />
                {line.service && <span className="rounded border border-line px-1 text-sm">Service</span>}
                <div className="w-28">
                  <QuantityField
                    label={`Quantity of ${name}`}
                    value={qty[line.lineId] ?? null}
                    error={errors[line.lineId] ?? null}
                    onChange={(v) => setQty((prev) => ({ ...prev, [line.lineId]: v }))}
                  />
                </div>
                <span>@ Rate {formatScreenMoney(line.rate)}</span>
              </li>
            );
          })}
        </ul>
      </div>
    </Dialog>
  );
}
