// Time ranges: which calendar days a list, a report or the dashboard shows. Pure date
// arithmetic on "YYYY-MM-DD" texts through day numbers, so no time zone or daylight-saving
// change can move a day. The worker has an identical copy (worker/src/data/time_range);
// both run the cases of tests/vectors/time_ranges.json.
import { parseIsoDate, type IsoDate } from "./dates";
import { DomainError } from "./domainError";

export const RANGE_KINDS = [
  "all",
  "financial",
  "yearly",
  "quarterly",
  "monthly",
  "weekly",
  "custom",
  "today",
  "yesterday",
  "last7",
  "last30",
  "lastMonth",
] as const;

export type RangeKind = (typeof RANGE_KINDS)[number];

export type RangePart =
  | { year: number }
  | { year: number; quarter: number }
  | { year: number; month: number }
  | { from: string; to: string };

export interface TimeRange {
  kind: RangeKind;
  from: string | null;
  to: string | null;
  part: RangePart | null;
}

export interface DateSpan {
  from: string;
  to: string;
}

export type PeriodUnit = "day" | "week" | "month" | "quarter" | "year";

export interface Period extends DateSpan {
  key: string;
}

export const DUE_TERMS = ["none", "7", "10", "15", "30", "45", "60", "90"] as const;

// Day numbers count days from 1970-01-01 in the proleptic Gregorian calendar.
function dayNumber({ year, month, day }: IsoDate): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const mp = (month + 9) % 12;
  const doy = Math.floor((153 * mp + 2) / 5) + day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function fromDayNumber(n: number): IsoDate {
  const z = n + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor(
    (doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365,
  );
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

const two = (n: number) => String(n).padStart(2, "0");

function isoText({ year, month, day }: IsoDate): string {
  return `${String(year).padStart(4, "0")}-${two(month)}-${two(day)}`;
}

function lastDayOf(year: number, month: number): number {
  return fromDayNumber(dayNumber(nextMonthFirst(year, month)) - 1).day;
}

function nextMonthFirst(year: number, month: number): IsoDate {
  return month === 12 ? { year: year + 1, month: 1, day: 1 } : { year, month: month + 1, day: 1 };
}

// The first day of the month `offset` months after (year, month).
function monthFirst(year: number, month: number, offset: number): IsoDate {
  const index = year * 12 + (month - 1) + offset;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1, day: 1 };
}

function monthSpan(first: IsoDate): DateSpan {
  return {
    from: isoText(first),
    to: isoText({ ...first, day: lastDayOf(first.year, first.month) }),
  };
}

// 0 for Monday … 6 for Sunday; 1970-01-01 was a Thursday.
function weekdayIndex(n: number): number {
  return (((n + 3) % 7) + 7) % 7;
}

function mondayOf(date: string): number {
  const n = dayNumber(parseIsoDate(date));
  return n - weekdayIndex(n);
}

export function addDays(date: string, n: number): string {
  return isoText(fromDayNumber(dayNumber(parseIsoDate(date)) + n));
}

/** The due date of a document dated `date` under a term; null for the term "none". */
export function dueDate(date: string, term: string): string | null {
  if (!/^[1-9]\d*$/.test(term)) return null;
  return addDays(date, Number(term));
}

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return dayNumber(parseIsoDate(to)) - dayNumber(parseIsoDate(from));
}

function spanRange(kind: RangeKind, from: string, to: string): TimeRange {
  return { kind, from, to, part: { from, to } };
}

export function rangeOf(
  kind: RangeKind,
  anchor: string,
  custom?: { from: string | null; to: string | null } | null,
): TimeRange {
  const a = parseIsoDate(anchor);
  const n = dayNumber(a);
  switch (kind) {
    case "all":
      return { kind, from: null, to: null, part: null };
    case "financial":
    case "yearly":
      return {
        kind,
        from: isoText({ year: a.year, month: 1, day: 1 }),
        to: isoText({ year: a.year, month: 12, day: 31 }),
        part: { year: a.year },
      };
    case "quarterly": {
      const quarter = Math.floor((a.month - 1) / 3) + 1;
      const first = { year: a.year, month: quarter * 3 - 2, day: 1 };
      return {
        kind,
        from: isoText(first),
        to: isoText({ year: a.year, month: quarter * 3, day: lastDayOf(a.year, quarter * 3) }),
        part: { year: a.year, quarter },
      };
    }
    case "monthly":
    case "lastMonth": {
      const first = monthFirst(a.year, a.month, kind === "lastMonth" ? -1 : 0);
      return { kind, ...monthSpan(first), part: { year: first.year, month: first.month } };
    }
    case "weekly": {
      const monday = n - weekdayIndex(n);
      return spanRange(kind, isoText(fromDayNumber(monday)), isoText(fromDayNumber(monday + 6)));
    }
    case "today":
      return spanRange(kind, anchor, anchor);
    case "yesterday": {
      const day = isoText(fromDayNumber(n - 1));
      return spanRange(kind, day, day);
    }
    case "last7":
    case "last30":
      return spanRange(kind, isoText(fromDayNumber(n - (kind === "last7" ? 6 : 29))), anchor);
    case "custom": {
      if (!custom?.from || !custom?.to) {
        throw new DomainError("date.invalid", "A custom range needs two dates");
      }
      parseIsoDate(custom.from);
      parseIsoDate(custom.to);
      if (custom.from > custom.to) {
        throw new DomainError("date.invalid", "The range starts after it ends");
      }
      return spanRange(kind, custom.from, custom.to);
    }
  }
}

/** The anchor that recomputes the same range with its kind; null without a start. */
export function anchorOf(range: TimeRange): string | null {
  if (!range.from) return null;
  switch (range.kind) {
    case "yesterday":
      return addDays(range.from, 1);
    case "last7":
    case "last30":
      return range.to ?? range.from;
    case "lastMonth": {
      const f = parseIsoDate(range.from);
      return isoText(nextMonthFirst(f.year, f.month));
    }
    default:
      return range.from;
  }
}

const DAY_LENGTHS: Partial<Record<RangeKind, number>> = {
  today: 1,
  yesterday: 1,
  last7: 7,
  last30: 30,
};

/** The range moved by n of its own periods. */
export function shiftRange(range: TimeRange, n: number): TimeRange {
  if (n === 0 || !range.from || range.kind === "all" || range.kind === "custom") return range;
  const f = parseIsoDate(range.from);
  switch (range.kind) {
    case "financial":
    case "yearly":
      return rangeOf(range.kind, isoText({ year: f.year + n, month: 1, day: 1 }));
    case "quarterly":
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, 3 * n)));
    case "monthly":
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, n)));
    case "lastMonth":
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, n + 1)));
    case "weekly":
      return rangeOf(range.kind, addDays(range.from, 7 * n));
    default: {
      const day = addDays(range.to ?? range.from, n * (DAY_LENGTHS[range.kind] ?? 1));
      return rangeOf(range.kind, range.kind === "yesterday" ? addDays(day, 1) : day);
    }
  }
}

/** The window a range is compared with; null for an open range. */
export function previousWindow(range: TimeRange): TimeRange | null {
  if (!range.from || !range.to || range.kind === "all") return null;
  if (range.kind === "custom") {
    const days = daysBetween(range.from, range.to) + 1;
    return spanRange("custom", addDays(range.from, -days), addDays(range.from, -1));
  }
  return shiftRange(range, -1);
}

export function periodKey(date: string, unit: "day" | "week" | "month"): string {
  const d = parseIsoDate(date);
  if (unit === "day") return date;
  if (unit === "week") return isoText(fromDayNumber(mondayOf(date)));
  return `${String(d.year).padStart(4, "0")}-${two(d.month)}`;
}

export function periodWindow(key: string, unit: "day" | "week" | "month"): DateSpan {
  if (unit === "day") {
    parseIsoDate(key);
    return { from: key, to: key };
  }
  if (unit === "week") {
    const monday = mondayOf(key);
    return { from: isoText(fromDayNumber(monday)), to: isoText(fromDayNumber(monday + 6)) };
  }
  const d = parseIsoDate(`${key}-01`);
  return monthSpan(d);
}

function checkCount(n: number): void {
  if (!Number.isInteger(n) || n < 1) {
    throw new DomainError("report.invalid_limits", "Show at least one period", "Show at least one period");
  }
}

/** The days of the last n periods ending with the one that holds `end`. */
export function lastPeriods(end: string, unit: PeriodUnit, n: number): DateSpan {
  checkCount(n);
  const e = parseIsoDate(end);
  if (unit === "day") return { from: addDays(end, -(n - 1)), to: end };
  if (unit === "week") {
    const monday = mondayOf(end);
    return {
      from: isoText(fromDayNumber(monday - 7 * (n - 1))),
      to: isoText(fromDayNumber(monday + 6)),
    };
  }
  return {
    from: isoText(monthFirst(e.year, e.month, -(n - 1))),
    to: monthSpan({ year: e.year, month: e.month, day: 1 }).to,
  };
}

/** The n periods ending with the one that holds `end`, oldest first. */
export function periodSeries(end: string, unit: PeriodUnit, n: number): Period[] {
  checkCount(n);
  const e = parseIsoDate(end);
  const out: Period[] = [];
  for (let i = n - 1; i >= 0; i--) {
    if (unit === "week") {
      const monday = mondayOf(end) - 7 * i;
      const from = isoText(fromDayNumber(monday));
      out.push({ key: from, from, to: isoText(fromDayNumber(monday + 6)) });
    } else if (unit === "month") {
      const first = monthFirst(e.year, e.month, -i);
      out.push({ key: `${String(first.year).padStart(4, "0")}-${two(first.month)}`, ...monthSpan(first) });
    } else if (unit === "quarter") {
      const q = Math.floor((e.month - 1) / 3);
      const first = monthFirst(e.year, q * 3 + 1, -3 * i);
      const quarter = Math.floor((first.month - 1) / 3) + 1;
      const last = monthFirst(first.year, first.month, 2);
      out.push({
        key: `${String(first.year).padStart(4, "0")}-Q${quarter}`,
        from: isoText(first),
        to: monthSpan(last).to,
      });
    } else {
      const year = e.year - i;
      const y = String(year).padStart(4, "0");
      out.push({ key: y, from: `${y}-01-01`, to: `${y}-12-31` });
    }
  }
  return out;
}
