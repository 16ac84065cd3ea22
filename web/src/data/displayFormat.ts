// Display formats: how amounts, percentages and dates are written on screens, in one of a
// few shop-wide formats chosen by the settings currencyFormat, numberFormat and
// dateFormat. The worker keeps a copy of these rules (worker/src/data/display_format.*);
// both run the shared cases of tests/vectors/display_formats.json. The current choice is
// one module-level value of the page.
import { assertMoney } from "./money";
import { parseIsoDate } from "./dates";
import { DomainError } from "./domainError";

export interface DisplayFormat {
  currency: "symbol" | "text";
  number: "comma3" | "comma2" | "dot3" | "dot2" | "space3";
  date: "DD-MM-YYYY" | "MM-DD-YYYY";
}

const CURRENCIES = ["symbol", "text"] as const;
const NUMBERS = ["comma3", "comma2", "dot3", "dot2", "space3"] as const;
const DATES = ["DD-MM-YYYY", "MM-DD-YYYY"] as const;

let current: DisplayFormat = { currency: "symbol", number: "comma3", date: "DD-MM-YYYY" };

function pick<T extends string>(value: unknown, allowed: readonly T[]): T {
  return allowed.includes(value as T) ? (value as T) : allowed[0];
}

/** Takes each value that belongs to its list; any other value gives the start value. */
export function applyDisplayFormat(currency: unknown, number: unknown, date: unknown): void {
  current = {
    currency: pick(currency, CURRENCIES),
    number: pick(number, NUMBERS),
    date: pick(date, DATES),
  };
}

export function currentDisplayFormat(): DisplayFormat {
  return { ...current };
}

/** "LKR" for the "text" choice, otherwise "Rs". */
export function currencyLabel(): string {
  return current.currency === "text" ? "LKR" : "Rs";
}

function groupMark(): string {
  if (current.number === "dot3" || current.number === "dot2") return ".";
  return current.number === "space3" ? " " : ",";
}

export function decimalMark(): string {
  return current.number === "comma3" || current.number === "comma2" ? "." : ",";
}

/** Groups a string of digits (no sign) by threes, or the Indian way under comma2/dot2. */
export function groupDigits(digits: string): string {
  const mark = groupMark();
  if (current.number !== "comma2" && current.number !== "dot2") {
    return digits.replace(/\B(?=(\d{3})+$)/g, mark);
  }
  if (digits.length <= 3) return digits;
  const head = digits.slice(0, -3).replace(/\B(?=(\d{2})+$)/g, mark);
  return `${head}${mark}${digits.slice(-3)}`;
}

function digitsOf(minor: number): string {
  assertMoney(minor);
  const a = Math.abs(minor);
  const cents = a % 100;
  return `${groupDigits(String((a - cents) / 100))}${decimalMark()}${String(cents).padStart(2, "0")}`;
}

/** The worker's form, for texts the page writes like a bill: -Rs 1,234.50. */
export function formatMoneyText(minor: number): string {
  const digits = digitsOf(minor);
  return `${minor < 0 ? "-" : ""}${currencyLabel()} ${digits}`;
}

/** Money on screens: "(-) " before a negative amount; with the label, (-) Rs 1,234.50. */
export function formatScreenMoney(minor: number | null | undefined, withLabel = false): string {
  if (minor === null || minor === undefined) return "-";
  const digits = digitsOf(minor);
  const sign = minor < 0 ? "(-) " : "";
  return withLabel ? `${sign}${currencyLabel()} ${digits}` : `${sign}${digits}`;
}

/** A rate in basis points as a percentage with the current decimal mark: 12,50%. */
export function formatPercent(bp: number | null | undefined): string {
  if (bp === null || bp === undefined) return "-";
  return `${(bp / 100).toFixed(2).replace(".", decimalMark())}%`;
}

/** The fixed form with a point: 15.00%. */
export function formatPercentFixed(bp: number): string {
  return `${(bp / 100).toFixed(2)}%`;
}

/** The short form: 15% for whole percents, else two decimals without a trailing nought. */
export function formatPercentShort(bp: number): string {
  if (bp % 100 === 0) return `${bp / 100}%`;
  const text = (bp / 100).toFixed(2);
  return `${text.endsWith("0") ? text.slice(0, -1) : text}%`;
}

/** An ISO date as day-month-year or month-day-year; anything else is "date.invalid". */
export function formatDateText(iso: string): string {
  let day;
  try {
    day = parseIsoDate(iso);
  } catch {
    throw new DomainError("date.invalid", `Invalid date: ${JSON.stringify(iso)}`);
  }
  const dd = String(day.day).padStart(2, "0");
  const mm = String(day.month).padStart(2, "0");
  const yyyy = String(day.year).padStart(4, "0");
  return current.date === "MM-DD-YYYY" ? `${mm}-${dd}-${yyyy}` : `${dd}-${mm}-${yyyy}`;
}
