// The shop's weekly off days (toggled, Monday first) and dated holidays: days that are
// neither worked nor absent.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { toggled, WEEKDAYS } from "./payrollRules";
import { usePayrollDaysSave } from "./queries";

export function PayrollDaysDialog(p: { open: boolean; offWeekdays: number[]; holidays: string[]; onClose: () => void }) {
  const save = usePayrollDaysSave();
  const [off, setOff] = useState<number[]>([]);
  const [holidays, setHolidays] = useState<string[]>([]);
  const [adding, setAdding] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    if (!p.open) return;
    setOff(p.offWeekdays);
    setHolidays(p.holidays);
    setAdding(null);
    setFailure(null);
    // Each opening starts from what is saved; later refreshes keep the choices made.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);

  async function submit() {
    setFailure(null);
    try {
      await save.mutateAsync({ offWeekdays: off, holidays });
      toasts.success("Saved");
      p.onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  }

  return (
    <Dialog
      open={p.open}
      title="Off days and holidays"
      busy={save.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={save.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={save.isPending} onClick={() => void submit()}>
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
      <fieldset className="flex flex-wrap gap-1">
        <legend className="mb-1 text-sm font-medium">Weekly off days</legend>
        {WEEKDAYS.map((w) => (
          <button
            key={w.day}
            type="button"
            aria-pressed={off.includes(w.day)}
            className={off.includes(w.day) ? "btn-primary" : "btn"}
            onClick={() => setOff(toggled(off, w.day))}
          >
            {w.label}
          </button>
        ))}
      </fieldset>
      <div className="flex items-end gap-2">
        <DateField label="Holiday" value={adding} onChange={setAdding} />
        <button
          type="button"
          className="btn"
          disabled={adding === null}
          onClick={() => {
            if (adding && !holidays.includes(adding)) setHolidays([...holidays, adding].sort());
            setAdding(null);
          }}
        >
          Add holiday
        </button>
      </div>
      <ul aria-label="Holidays" className="flex max-h-48 flex-col gap-1 overflow-auto">
        {holidays.map((h) => (
          <li key={h} className="flex items-center justify-between rounded border border-line px-2 py-1">
            {formatDateText(h)}
            <button
              type="button"
              className="btn px-1"
              aria-label={`Remove holiday ${formatDateText(h)}`}
              onClick={() => setHolidays(holidays.filter((x) => x !== h))}
            >
              <X aria-hidden className="size-4" />
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
