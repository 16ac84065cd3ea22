// The date field's text: day-month-year with "-" between the parts, as shops write dates.
import { parseIsoDate } from "../../data/dates";

export function isoToDayFirst(iso: string | null): string {
  if (!iso) return "";
  const [y, m, d] = iso.split("-");
  return `${d}-${m}-${y}`;
}

/** Typing keeps digits only, at most 8, with "-" after the day and after the month. */
export function cleanDateText(next: string): string {
  const iso = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*$/.exec(next);
  const source = iso ? `${iso[3].padStart(2, "0")}${iso[2].padStart(2, "0")}${iso[1]}` : next;
  const digits = source.replace(/\D/g, "").slice(0, 8);
  if (digits.length <= 2) return digits;
  if (digits.length <= 4) return `${digits.slice(0, 2)}-${digits.slice(2)}`;
  return `${digits.slice(0, 2)}-${digits.slice(2, 4)}-${digits.slice(4)}`;
}

/** The ISO date of a complete text that names a real day within min and max; else null. */
export function dayFirstToIso(text: string, min?: string | null, max?: string | null): string | null {
  const m = /^(\d{2})-(\d{2})-(\d{4})$/.exec(text);
  if (!m) return null;
  const iso = `${m[3]}-${m[2]}-${m[1]}`;
  try {
    parseIsoDate(iso);
  } catch {
    return null;
  }
  if (min && iso < min) return null;
  if (max && iso > max) return null;
  return iso;
}
