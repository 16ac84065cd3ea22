// The time filter of lists and reports: a "Time" select with the range kinds, and for
// every kind but all time the range's label between "Previous period" and "Next period".
// Choosing "Custom" opens two calendars (from and to); "Apply" sets the range once both
// days are chosen, the earlier first, and "Cancel" keeps the range as it was.
import * as Popover from "@radix-ui/react-popover";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useState } from "react";
import { DayPicker } from "react-day-picker";
import { todayIso } from "../../data/dates";
import catalogue from "../../strings/catalogue.json";
import { DIALOG_PANEL_POPOVER } from "./look";
import { SelectField } from "./SelectField";
import { isRangeKind, rangeLabel, SHOWING_ALL_TEXT, TIME_KIND_CHOICES, type TimeFilter } from "./timeFilter";

const isoOf = (d: Date) =>
  `${String(d.getFullYear()).padStart(4, "0")}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const dateOf = (iso: string) => {
  const [y, m, d] = iso.split("-").map(Number);
  return new Date(y, m - 1, d);
};

/** The month each calendar opens on: its own day's, else the other day's, else today's. */
export function customCalendarMonths(from: string | null, to: string | null, today: string): { from: string; to: string } {
  return { from: from ?? to ?? today, to: to ?? from ?? today };
}

export function TimeFilterControl({ filter, className }: { filter: TimeFilter; className?: string }) {
  const { selection, range } = filter;
  const [picking, setPicking] = useState(false);
  const [from, setFrom] = useState<string | null>(null);
  const [to, setTo] = useState<string | null>(null);
  const openCustom = () => {
    setFrom(selection.custom?.from ?? null);
    setTo(selection.custom?.to ?? null);
    setPicking(true);
  };
  const months = customCalendarMonths(from, to, todayIso());
  const label = selection.kind === "all" ? SHOWING_ALL_TEXT : rangeLabel(range);
  const shiftable = selection.kind !== "custom";

  return (
    <Popover.Root open={picking} onOpenChange={(open) => (open ? openCustom() : setPicking(false))}>
      <Popover.Anchor asChild>
        <div className={`flex items-end gap-1 ${className ?? ""}`}>
          <div className="w-36">
            <SelectField
              label="Time"
              value={selection.kind}
              options={TIME_KIND_CHOICES}
              onChange={(v) => {
                if (v === "custom") openCustom();
                else if (isRangeKind(v)) filter.setKind(v);
              }}
            />
          </div>
          {selection.kind === "all" ? (
            <span className="px-1 py-1.5 text-sm text-muted">{label}</span>
          ) : (
            <span className="flex items-center">
              <button type="button" className="icon-btn" aria-label="Previous period" disabled={!shiftable} onClick={() => filter.shift(-1)}>
                <ChevronLeft aria-hidden className="size-4" />
              </button>
              {selection.kind === "custom" ? (
                <button type="button" className="whitespace-nowrap px-1 py-1.5 text-sm tabular-nums underline-offset-2 hover:underline" onClick={openCustom}>
                  {label}
                </button>
              ) : (
                <span className="whitespace-nowrap px-1 py-1.5 text-sm tabular-nums" aria-live="polite">
                  {label}
                </span>
              )}
              <button type="button" className="icon-btn" aria-label="Next period" disabled={!shiftable} onClick={() => filter.shift(1)}>
                <ChevronRight aria-hidden className="size-4" />
              </button>
            </span>
          )}
        </div>
      </Popover.Anchor>
      <Popover.Portal>
        <Popover.Content aria-label="Custom range" role="dialog" align="start" className={DIALOG_PANEL_POPOVER}>
          <div className="flex flex-wrap gap-2">
            <section aria-label="From">
              <p className="px-2 text-sm font-medium">From</p>
              <DayPicker
                mode="single"
                selected={from ? dateOf(from) : undefined}
                defaultMonth={dateOf(months.from)}
                onSelect={(d) => setFrom(d ? isoOf(d) : null)}
              />
            </section>
            <section aria-label="To">
              <p className="px-2 text-sm font-medium">To</p>
              <DayPicker
                mode="single"
                selected={to ? dateOf(to) : undefined}
                defaultMonth={dateOf(months.to)}
                onSelect={(d) => setTo(d ? isoOf(d) : null)}
              />
            </section>
          </div>
          <div className="mt-2 flex justify-end gap-2">
            <button type="button" className="btn" onClick={() => setPicking(false)}>
              {catalogue.ui.common.cancel}
            </button>
            <button
              type="button"
              className="btn-primary"
              disabled={!from || !to}
              onClick={() => {
                if (!from || !to) return;
                filter.setCustom(from, to);
                setPicking(false);
              }}
            >
              Apply
            </button>
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
