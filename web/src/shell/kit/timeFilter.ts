// The state behind a time filter: the kind the user chose, the day it is anchored on and,
// for a custom range, its two days. The range is always recomputed from the state, so a
// list and its label never disagree. One state per filter is held by the screen that shows
// it; the shared selection is one state for the whole page (reports, the warranty report
// pages and the dashboard open on the period chosen last).
import { useCallback, useMemo, useState, useSyncExternalStore } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText } from "../../data/displayFormat";
import { RANGE_KINDS, rangeOf, anchorOf, shiftRange, type RangeKind, type TimeRange } from "../../data/timeRange";
import catalogue from "../../strings/catalogue.json";

export interface TimeSelection {
  kind: RangeKind;
  // The day the range is computed around.
  on: string;
  custom?: { from: string; to: string };
}

const KIND_TEXTS: Readonly<Record<RangeKind, string>> = catalogue.ui.list.timeKinds;
const MONTHS: readonly string[] = catalogue.ui.invoices.months;

/** The kinds in the order the control offers them, with their catalogue labels. */
export const TIME_KIND_CHOICES = RANGE_KINDS.map((kind) => ({ value: kind, label: KIND_TEXTS[kind] }));

export const SHOWING_ALL_TEXT: string = catalogue.ui.list.showingAll;

export function isRangeKind(text: string): text is RangeKind {
  return (RANGE_KINDS as readonly string[]).includes(text);
}

export function startSelection(
  today: string,
  start: { kind?: RangeKind; custom?: { from: string; to: string } | null } = {},
): TimeSelection {
  if (start.custom) return { kind: "custom", on: today, custom: { ...start.custom } };
  return { kind: start.kind ?? "all", on: today };
}

/** The range a selection names; a custom selection without its days names every day. */
export function selectionRange(s: TimeSelection): TimeRange {
  if (s.kind === "custom" && !s.custom) return rangeOf("all", s.on);
  return rangeOf(s.kind, s.on, s.custom);
}

/** Choosing a kind anchors it on today again. */
export function chooseKind(s: TimeSelection, kind: RangeKind, today: string): TimeSelection {
  if (kind === "custom") return { kind, on: today, custom: s.custom };
  return { kind, on: today };
}

/** Choosing two days keeps the anchor and puts the earlier day first. */
export function chooseCustom(s: TimeSelection, a: string, b: string): TimeSelection {
  const [from, to] = a <= b ? [a, b] : [b, a];
  return { kind: "custom", on: s.on, custom: { from, to } };
}

/** Moves the selection by n of its periods; a range without an anchor stays as it is. */
export function shiftSelection(s: TimeSelection, n: number): TimeSelection {
  const anchor = anchorOf(shiftRange(selectionRange(s), n));
  if (anchor === null || s.kind === "custom" || s.kind === "all") return s;
  return { ...s, on: anchor };
}

function monthYear(year: number, month: number): string {
  return `${MONTHS[month - 1].slice(0, 3)} ${year}`;
}

const dayMonth = (iso: string) => formatDateText(iso).slice(0, 5);

/** The words naming a range beside the filter; empty for every day. */
export function rangeLabel(r: TimeRange): string {
  if (!r.from || !r.to) return "";
  const [year, month] = r.from.split("-").map(Number);
  switch (r.kind) {
    case "all":
      return "";
    case "financial":
      return `FY ${year}`;
    case "yearly":
      return String(year);
    case "quarterly":
      return `${monthYear(year, month)} - ${monthYear(year, month + 2)}`;
    case "monthly":
    case "lastMonth":
      return monthYear(year, month);
    case "today":
    case "yesterday":
      return formatDateText(r.from);
    case "weekly":
    case "last7":
    case "last30":
      return `${dayMonth(r.from)} - ${dayMonth(r.to)}`;
    case "custom":
      return `${formatDateText(r.from)} - ${formatDateText(r.to)}`;
  }
}

export interface TimeFilter {
  selection: TimeSelection;
  range: TimeRange;
  setKind: (kind: RangeKind) => void;
  setCustom: (from: string, to: string) => void;
  shift: (n: number) => void;
}

function filterOf(selection: TimeSelection, update: (step: (s: TimeSelection) => TimeSelection) => void, today: () => string): TimeFilter {
  return {
    selection,
    range: selectionRange(selection),
    setKind: (kind) => update((s) => chooseKind(s, kind, today())),
    setCustom: (from, to) => update((s) => chooseCustom(s, from, to)),
    shift: (n) => update((s) => shiftSelection(s, n)),
  };
}

/** One time filter, held by the screen that shows it; `from` resumes a selection kept by the screen. */
export function useTimeFilter(
  start: { kind?: RangeKind; custom?: { from: string; to: string } | null; from?: TimeSelection | null } = {},
): TimeFilter {
  const [selection, setSelection] = useState(() => start.from ?? startSelection(todayIso(), start));
  const update = useCallback((step: (s: TimeSelection) => TimeSelection) => setSelection(step), []);
  return useMemo(() => filterOf(selection, update, todayIso), [selection, update]);
}

// The page's one shared selection: every day, anchored on the day the page loaded, until
// a setter changes it. It is not stored: a reload starts again from every day.
let shared: TimeSelection = startSelection(todayIso());
const listeners = new Set<() => void>();

function updateShared(step: (s: TimeSelection) => TimeSelection): void {
  const next = step(shared);
  if (next === shared) return;
  shared = next;
  for (const listener of [...listeners]) listener();
}

const subscribeShared = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

/** The shared selection's filter; its setters change it for every screen that uses it. */
export function sharedTimeFilter(): TimeFilter {
  return filterOf(shared, updateShared, todayIso);
}

export function useSharedTimeFilter(): TimeFilter {
  const selection = useSyncExternalStore(subscribeShared, () => shared);
  return useMemo(() => filterOf(selection, updateShared, todayIso), [selection]);
}

/** Starts the shared selection again (a test's fresh page). */
export function resetSharedTimeFilter(today = todayIso()): void {
  updateShared(() => startSelection(today));
}
