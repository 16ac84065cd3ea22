// The date field: day-month-year text as shops write it (DD-MM-YYYY), typed as digits
// with the dashes put in, a pasted ISO date turned around, checked to be a real day within
// min and max, and a calendar to choose from.
import * as Popover from "@radix-ui/react-popover";
import { CalendarDays, X } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { DayPicker } from "react-day-picker";
import { todayIso } from "../../data/dates";
import { errorText } from "../../strings/messages";
import { cleanDateText, dayFirstToIso, isoToDayFirst } from "./dateText";
import { FieldFrame } from "./FieldFrame";
import { useInvalidMark } from "./invalidFields";
import { DIALOG_PANEL_POPOVER, FIELD_BOX } from "./look";

export interface DateFieldProps {
  label: string;
  value: string | null;
  onChange: (iso: string | null) => void;
  id?: string;
  min?: string | null;
  max?: string | null;
  clearable?: boolean;
  placeholder?: string;
  disabled?: boolean;
  error?: string | null;
  hint?: string;
  // The label is read by assistive technology only (a compact bar).
  labelHidden?: boolean;
}

const isoOf = (d: Date) =>
  `${String(d.getFullYear()).padStart(4, "0")}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const dateOf = (iso: string) => {
  const [y, m, d] = iso.split("-").map(Number);
  return new Date(y, m - 1, d);
};

/** Whether the field shows itself invalid for a text. */
export function dateTextInvalid(
  text: string,
  p: { min?: string | null; max?: string | null; clearable?: boolean },
  state: { focused: boolean; leftOnce: boolean },
): boolean {
  if (text === "") return !p.clearable && state.leftOnce;
  const complete = text.length === 10;
  return (complete || !state.focused) && dayFirstToIso(text, p.min, p.max) === null;
}

/** The month the calendar opens on: the value's, else max when before today, else min when after. */
export function calendarMonth(value: string | null, min?: string | null, max?: string | null, today = todayIso()): string {
  if (value) return value;
  if (max && max < today) return max;
  if (min && min > today) return min;
  return today;
}

export function DateField(p: DateFieldProps) {
  const autoId = useId();
  const [text, setText] = useState(() => isoToDayFirst(p.value));
  const [focused, setFocused] = useState(false);
  const [leftOnce, setLeftOnce] = useState(false);
  const [open, setOpen] = useState(false);
  const lastValid = useRef(p.value);

  useEffect(() => {
    // A value from outside is shown unless the text being typed already names it.
    if (dayFirstToIso(text, p.min, p.max) === p.value) return;
    if (!focused) setText(isoToDayFirst(p.value));
    lastValid.current = p.value;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.value]);

  const invalid = dateTextInvalid(text, p, { focused, leftOnce });
  useInvalidMark(p.id, invalid);
  const report = (next: string) => {
    const iso = dayFirstToIso(next, p.min, p.max);
    if (iso !== null) lastValid.current = iso;
    p.onChange(iso);
  };
  const message = invalid ? errorText({ code: "date.invalid" }) : (p.error ?? null);
  const messageId = `${autoId}-message`;
  const month = dateOf(calendarMonth(p.value, p.min, p.max));

  return (
    <FieldFrame label={p.label} labelHidden={p.labelHidden} hint={p.hint} error={message} id={p.id ?? autoId} messageId={messageId}>
      <span className="flex items-center gap-1">
        <input
          id={p.id ?? autoId}
          className={`${FIELD_BOX} tabular-nums`}
          aria-invalid={message !== null}
          aria-describedby={message || p.hint ? messageId : undefined}
          inputMode="numeric"
          placeholder={p.placeholder ?? "DD-MM-YYYY"}
          disabled={p.disabled}
          value={text}
          onFocus={() => setFocused(true)}
          onBlur={() => {
            setFocused(false);
            setLeftOnce(true);
            const iso = dayFirstToIso(text, p.min, p.max);
            if (iso !== null) setText(isoToDayFirst(iso));
          }}
          onChange={(e) => {
            const next = cleanDateText(e.target.value);
            setText(next);
            report(next);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") {
              e.preventDefault();
              setOpen(true);
            } else if (e.key === "Escape" && text !== isoToDayFirst(lastValid.current)) {
              e.preventDefault();
              e.stopPropagation();
              setText(isoToDayFirst(lastValid.current));
              if (p.value !== lastValid.current) p.onChange(lastValid.current);
            } else if (e.key === "Enter" && dayFirstToIso(text, p.min, p.max) !== null) {
              setText(isoToDayFirst(dayFirstToIso(text, p.min, p.max)));
            }
          }}
        />
        {p.clearable && p.value && (
          <button
            type="button"
            className="icon-btn"
            aria-label="Clear date"
            disabled={p.disabled}
            onClick={() => {
              setText("");
              p.onChange(null);
            }}
          >
            <X aria-hidden className="size-4" />
          </button>
        )}
        <Popover.Root open={open} onOpenChange={setOpen}>
          <Popover.Trigger asChild>
            <button type="button" className="icon-btn" aria-label="Choose date" disabled={p.disabled}>
              <CalendarDays aria-hidden className="size-4" />
            </button>
          </Popover.Trigger>
          <Popover.Portal>
            <Popover.Content aria-label="Choose date" className={DIALOG_PANEL_POPOVER}>
              <DayPicker
                mode="single"
                selected={p.value ? dateOf(p.value) : undefined}
                defaultMonth={month}
                startMonth={p.min ? dateOf(p.min) : undefined}
                endMonth={p.max ? dateOf(p.max) : undefined}
                disabled={[
                  ...(p.min ? [{ before: dateOf(p.min) }] : []),
                  ...(p.max ? [{ after: dateOf(p.max) }] : []),
                ]}
                onSelect={(d) => {
                  if (!d) return;
                  const iso = isoOf(d);
                  setText(isoToDayFirst(iso));
                  lastValid.current = iso;
                  p.onChange(iso);
                  setOpen(false);
                }}
              />
            </Popover.Content>
          </Popover.Portal>
        </Popover.Root>
      </span>
    </FieldFrame>
  );
}
