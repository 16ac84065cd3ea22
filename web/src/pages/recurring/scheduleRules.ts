// The schedule page's rules as pure functions: the days a schedule falls on, how a
// schedule reads in a sentence, what changing the unit resets, and the limits of an end.
// Dates are "YYYY-MM-DD" texts of the shop's calendar.
import { formatDateText } from "../../data/displayFormat";

export type Unit = "week" | "month";
export type ScheduleEnd = { kind: "date"; date: string } | { kind: "count"; count: number };
export interface Schedule {
  unit: Unit;
  day: number;
  start: string;
  end: ScheduleEnd;
}

export const MOST_INVOICES = 400;
export const DEFAULT_COUNT = 12;
export const MOST_EXTEND_COUNT = 99;

export const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

const NEGATIVE_DAYS: Record<number, string> = { [-1]: "Last date", [-2]: "2nd Last date", [-3]: "3rd Last date" };

export function dayOptions(unit: Unit): { value: string; label: string }[] {
  if (unit === "week") return WEEKDAYS.map((label, i) => ({ value: String(i), label }));
  const days = Array.from({ length: 31 }, (_, i) => ({ value: String(i + 1), label: String(i + 1) }));
  return [...days, ...[-1, -2, -3].map((d) => ({ value: String(d), label: NEGATIVE_DAYS[d] }))];
}

const DAY_MS = 86_400_000;
const dayNumber = (iso: string) => {
  const [y, m, d] = iso.split("-").map(Number);
  return Date.UTC(y, m - 1, d) / DAY_MS;
};
const isoOfDay = (n: number) => new Date(n * DAY_MS).toISOString().slice(0, 10);
const daysIn = (year: number, month: number) => new Date(Date.UTC(year, month, 0)).getUTCDate();

export const weekdayOf = (iso: string) => (((dayNumber(iso) + 4) % 7) + 7) % 7;

/** The date of month `month` (1 to 12) that a day value names, clamped to the month. */
export function monthDate(year: number, month: number, day: number): string {
  const n = daysIn(year, month);
  const d = day > 0 ? Math.min(day, n) : n + day + 1;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}

/** The first `count` dates on or after `from` that the unit and day fall on. */
export function occurrences(unit: Unit, day: number, from: string, count: number): string[] {
  const out: string[] = [];
  if (unit === "week") {
    let at = dayNumber(from) + ((((day - weekdayOf(from)) % 7) + 7) % 7);
    while (out.length < count) {
      out.push(isoOfDay(at));
      at += 7;
    }
    return out;
  }
  let [year, month] = from.split("-").map(Number);
  while (out.length < count) {
    const date = monthDate(year, month, day);
    if (date >= from) out.push(date);
    month += 1;
    if (month > 12) {
      month = 1;
      year += 1;
    }
  }
  return out;
}

const ordinal = (n: number) => {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  return `${n}${({ 1: "st", 2: "nd", 3: "rd" } as Record<number, string>)[n % 10] ?? "th"}`;
};

/** The schedule in one line: "Every Monday from 5 Jan 2026 until 31 Dec 2026". */
export function describeSchedule(s: Schedule): string {
  const when =
    s.unit === "week"
      ? `Every ${WEEKDAYS[s.day] ?? "?"}`
      : s.day > 0
        ? `Monthly on the ${ordinal(s.day)}`
        : `Monthly on the ${NEGATIVE_DAYS[s.day]?.toLowerCase() ?? "?"}`;
  const end =
    s.end.kind === "date"
      ? `until ${formatDateText(s.end.date)}`
      : `for ${s.end.count} invoice${s.end.count === 1 ? "" : "s"}`;
  return `${when} from ${formatDateText(s.start)} ${end}`;
}

/**
 * The schedule after the unit changes: the day becomes the start's weekday, or the start's
 * day of month capped at 28, and the start the first coming date of the new day.
 */
export function withUnit(s: Schedule, unit: Unit, today: string): Schedule {
  if (unit === s.unit) return s;
  const day = unit === "week" ? weekdayOf(s.start) : Math.min(Number(s.start.slice(8, 10)), 28);
  return { ...s, unit, day, start: occurrences(unit, day, today, 1)[0] };
}

/** The schedule after the day changes: the start moves to the first coming date of it. */
export function withDay(s: Schedule, day: number, today: string): Schedule {
  return { ...s, day, start: occurrences(s.unit, day, today, 1)[0] };
}

/** The starts offered: the coming dates of the day, and the stored start when it is another. */
export function startChoices(s: Schedule, today: string, count = 12): string[] {
  const coming = occurrences(s.unit, s.day, today, count);
  return coming.includes(s.start) ? coming : [s.start, ...coming];
}

/** What a typed number of invoices says under its field, or null when it is taken. */
export function countProblem(count: number | null): string | null {
  if (count === null || !Number.isInteger(count) || count < 1) return "Enter value greater than 0";
  if (count > MOST_INVOICES) return `Enter ${MOST_INVOICES} invoices or fewer`;
  return null;
}

/** How many dates the schedule has from its start through `last`. */
export function datesThrough(s: Schedule, last: string): number {
  let n = 0;
  for (let batch = occurrences(s.unit, s.day, s.start, 64); ; ) {
    for (const date of batch) {
      if (date > last) return n;
      n += 1;
    }
    const next = batch[batch.length - 1];
    batch = occurrences(s.unit, s.day, isoOfDay(dayNumber(next) + 1), 64);
  }
}

/**
 * The end an extension by `more` invoices (1 to 99) asks for: that many after the ones the
 * schedule has now, counted from its start; null for another number.
 */
export function extendedCount(s: Schedule, more: number): ScheduleEnd | null {
  if (!Number.isInteger(more) || more < 1 || more > MOST_EXTEND_COUNT) return null;
  const have = s.end.kind === "count" ? s.end.count : datesThrough(s, s.end.date);
  return { kind: "count", count: have + more };
}
