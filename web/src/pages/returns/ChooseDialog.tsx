// The choose dialog of a new return: the source's number, party and date, and each line
// with what is left to return and its serial numbers; lines with nothing left say so.
// "Next" starts the return and hands its id on.
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { QuantityField } from "../../shell/kit/NumberField";
import { errorText } from "../../strings/messages";
import { useReturnChoice, useReturnStart } from "./queries";
import { KIND_WORDS, startLines, type ChoiceState, type ReturnKind } from "./returnRules";

const firstLine = (text: string) => text.split("\n")[0];

export function ChooseDialog(p: {
  kind: ReturnKind;
  sourceId: string;
  // A scanned unit: its line and serial number start ticked.
  unit?: { lineId: string; serialId: string } | null;
  onStarted: (id: string) => void;
  onClose: () => void;
}) {
  const choice = useReturnChoice(p.kind, p.sourceId);
  const start = useReturnStart();
  const [state, setState] = useState<Record<string, ChoiceState>>({});
  const [lineErrors, setLineErrors] = useState<Record<string, string>>({});
  const [topError, setTopError] = useState<string | null>(null);
  const words = KIND_WORDS[p.kind];
  const data = choice.data;

  const stateOf = (lineId: string, available: number): ChoiceState =>
    state[lineId] ??
    (p.unit && p.unit.lineId === lineId
      ? { ticked: true, qty: 1000, serialIds: [p.unit.serialId] }
      : { ticked: false, qty: available, serialIds: [] });
  const change = (lineId: string, available: number, patch: Partial<ChoiceState>) =>
    setState((s) => ({ ...s, [lineId]: { ...stateOf(lineId, available), ...patch } }));

  const next = async () => {
    if (!data) return;
    setTopError(null);
    const all = Object.fromEntries(data.lines.map((l) => [l.lineId, stateOf(l.lineId, l.available)]));
    const outcome = startLines(data.lines, all);
    if ("error" in outcome) {
      setTopError(outcome.error || null);
      setLineErrors(outcome.lineErrors);
      return;
    }
    setLineErrors({});
    try {
      const id = await start.mutateAsync({ kind: p.kind, sourceId: p.sourceId, lines: outcome.lines });
      p.onStarted(id);
    } catch (e) {
      setTopError(errorText(e));
    }
  };

  return (
    <Dialog
      open
      title={words.title}
      text={data ? `${data.number ?? "Draft"} | ${data.partyName ?? ""}\n${formatDateText(data.issueDate)}` : undefined}
      busy={start.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={start.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void next()} disabled={!data || start.isPending}>
            Next
          </button>
        </>
      }
    >
      {choice.isError && <p role="alert">{errorText(choice.error)}</p>}
      {topError && (
        <p role="alert" className="mb-2 text-sm font-medium text-danger">
          {topError}
        </p>
      )}
      {data && (
        <ul aria-label="Items" className="max-h-[55vh] space-y-2 overflow-auto">
          {data.lines.map((line) => {
            const s = stateOf(line.lineId, line.available);
            const name = firstLine(line.description) || "Item";
            const tracked = line.serials.length > 0;
            if (line.available <= 0) {
              return (
                <li key={line.lineId} className="flex items-center justify-between gap-2 rounded border border-line p-2 opacity-60">
                  <span className="truncate">{name}</span>
                  <span className="text-sm text-muted">Returned in full</span>
                </li>
              );
            }
            return (
              <li key={line.lineId} className="rounded border border-line p-2">
                <div className="flex items-center justify-between gap-2">
                  <Checkbox label={name} checked={s.ticked} onChange={(c) => change(line.lineId, line.available, { ticked: c })} />
                  <span className="shrink-0 text-sm text-muted">
                    {formatScreenMoney(line.rate)} · Available {formatQty(line.available)}
                    {line.unit ? ` ${line.unit}` : ""}
                  </span>
                </div>
                {s.ticked && !tracked && (
                  <div className="mt-2 w-40">
                    <QuantityField
                      label={`Quantity of ${name}`}
                      value={s.qty}
                      onChange={(v) => change(line.lineId, line.available, { qty: v })}
                      error={lineErrors[line.lineId] ?? null}
                    />
                  </div>
                )}
                {s.ticked && tracked && (
                  <fieldset className="mt-2">
                    <legend className="text-sm text-muted">Serial numbers</legend>
                    <div className="flex flex-wrap gap-3">
                      {line.serials.map((serial) => (
                        <Checkbox
                          key={serial.id}
                          label={serial.label}
                          checked={s.serialIds.includes(serial.id)}
                          onChange={(c) =>
                            change(line.lineId, line.available, {
                              serialIds: c ? [...s.serialIds, serial.id] : s.serialIds.filter((x) => x !== serial.id),
                            })
                          }
                        />
                      ))}
                    </div>
                    {lineErrors[line.lineId] && (
                      <p role="alert" className="text-xs font-medium text-danger">
                        {lineErrors[line.lineId]}
                      </p>
                    )}
                  </fieldset>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
