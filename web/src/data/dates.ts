// Calendar dates and the clock. A calendar date is "YYYY-MM-DD" text naming a day of the
// shop's local calendar; such texts compare correctly as text. Instants are milliseconds
// since the Unix epoch, read through a Clock so that tests can pin time.
import { DomainError } from "./domainError";

export interface Clock {
  nowMs(): number;
}

/** The PC's real-time clock. */
export const systemClock: Clock = { nowMs: () => Date.now() };

export interface IsoDate {
  year: number;
  month: number;
  day: number;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/**
 * Checks that a text is "YYYY-MM-DD" (not trimmed) and names a real day of the Gregorian
 * calendar; "date.invalid" otherwise.
 */
export function parseIsoDate(text: string): IsoDate {
  const match = ISO_DATE.exec(text);
  if (!match)
    throw new DomainError(
      "date.invalid",
      `Invalid date: ${JSON.stringify(text)}`,
    );
  const [year, month, day] = [
    Number(match[1]),
    Number(match[2]),
    Number(match[3]),
  ];
  const realMonth = month >= 1 && month <= 12;
  const lastDay =
    month === 2 && isLeapYear(year) ? 29 : DAYS_IN_MONTH[month - 1];
  if (!realMonth || day < 1 || day > lastDay) {
    throw new DomainError("date.invalid", `Invalid date: ${text}`);
  }
  return { year, month, day };
}

/** The PC's local calendar date at the clock's current instant, as "YYYY-MM-DD". */
export function todayIso(clock: Clock = systemClock): string {
  const now = new Date(clock.nowMs());
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(now.getFullYear()).padStart(4, "0")}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}
