// The expense pages' rules as pure functions: the list's month headers and cells, what the
// filters clear when one of them changes, the form's entry row (its type suggestions and
// checks) and the partner page's entry kinds by permission. Money is in minor units.
import { formatScreenMoney } from "../../data/displayFormat";
import type { EntryKind, ExpenseRow, ExpenseRowLine, PartnerWay, WayFilter } from "./queries";

export const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

export interface MonthHeader {
  month: string;
  label: string;
  total: number | null;
}
export type ListEntry = { header: MonthHeader } | { row: ExpenseRow } | { line: ExpenseRowLine; of: ExpenseRow; index: number };

/** "June 2026" for "2026-06". */
export const monthLabel = (month: string) => `${MONTHS[Number(month.slice(5, 7)) - 1]} ${month.slice(0, 4)}`;

/**
 * The rows as the list shows them: by date, a header before each month's first expense
 * (with the month's total when known); expanded, each expense's lines under it (with a type
 * filter only that type's).
 */
export function listEntries(
  rows: ExpenseRow[],
  o: { byDate: boolean; expanded: boolean; categoryId: string; months: Record<string, number> },
): ListEntry[] {
  const out: ListEntry[] = [];
  let last: string | null = null;
  for (const row of rows) {
    const month = row.expenseDate.slice(0, 7);
    if (o.byDate && month !== last) out.push({ header: { month, label: monthLabel(month), total: o.months[month] ?? null } });
    last = month;
    out.push({ row });
    if (o.expanded) {
      row.lines.forEach((line, index) => {
        if (o.categoryId === "" || line.categoryId === o.categoryId) out.push({ line, of: row, index });
      });
    }
  }
  return out;
}

/** Up to two type names in the order of the lines, then "{n} more". */
export function typesText(lines: ExpenseRowLine[]): string {
  const names: string[] = [];
  for (const line of lines) if (!names.includes(line.categoryName)) names.push(line.categoryName);
  const shown = names.slice(0, 2).join(", ");
  return names.length > 2 ? `${shown} ${names.length - 2} more` : shown;
}

export function partnerText(way: PartnerWay | null, name: string | null): string {
  if (way === null || name === null) return "";
  return way === "paid_by" ? `Paid by ${name}` : `Charged to ${name}`;
}

export interface PartnerFilter {
  partnerId: string;
  way: WayFilter;
}

/** Choosing the way without partner clears the partner. */
export function chooseWay(f: PartnerFilter, way: WayFilter): PartnerFilter {
  return { partnerId: way === "none" ? "" : f.partnerId, way };
}

/** Choosing a partner clears the way without partner. */
export function choosePartner(f: PartnerFilter, partnerId: string): PartnerFilter {
  return { partnerId, way: partnerId !== "" && f.way === "none" ? "" : f.way };
}

const fold = (text: string) => text.trim().toLocaleLowerCase();

/** Up to eight of the shop's types whose name holds the typed text, ignoring case. */
export function typeSuggestions<T extends { name: string }>(types: T[], typed: string): T[] {
  const key = fold(typed);
  return types.filter((t) => key === "" || fold(t.name).includes(key)).slice(0, 8);
}

/** Whether the typed text names no type of the shop: saving it makes a new type. */
export function isNewType(types: { name: string }[], typed: string): boolean {
  const key = fold(typed);
  return key !== "" && !types.some((t) => fold(t.name) === key);
}

export interface EntryRow {
  type: string;
  amount: number | null;
  amountInvalid: boolean;
  note: string;
}

export const TYPE_REQUIRED = "Choose an expense type.";
export const AMOUNT_REQUIRED = "Enter an expense amount above 0.";

/** The entry row's first fault, checked in order: the type, then the amount. */
export function entryFault(e: EntryRow): { field: "type" | "amount"; text: string } | null {
  if (e.type.trim() === "") return { field: "type", text: TYPE_REQUIRED };
  if (e.amountInvalid || e.amount === null || e.amount <= 0) return { field: "amount", text: AMOUNT_REQUIRED };
  return null;
}

/** Whether anything was typed in the entry row (then saving adds it first). */
export const entryTyped = (e: EntryRow) => e.type.trim() !== "" || e.amount !== null || e.amountInvalid || e.note.trim() !== "";

export interface EntryKindChoice {
  kind: EntryKind;
  label: string;
  hint: string;
  expense: boolean;
}

const ENTRY_KINDS: EntryKindChoice[] = [
  { kind: "paid_by", label: "Paid by partner", hint: "The partner paid an expense of the shop. The shop owes them.", expense: true },
  { kind: "charged_to", label: "Charged to partner", hint: "The shop paid an expense for the partner. They owe the shop.", expense: true },
  { kind: "paid_to", label: "Paid to partner", hint: "Money the shop gave the partner. It is not an expense.", expense: false },
  { kind: "received_from", label: "Received from partner", hint: "Money the partner gave the shop. It is not an expense.", expense: false },
];

/** The kinds "Add Entry" offers: the expense kinds with expenses.manage, the money kinds with partners.manage. */
export function entryKinds(can: (permission: string) => boolean): EntryKindChoice[] {
  return ENTRY_KINDS.filter((k) => can(k.expense ? "expenses.manage" : "partners.manage"));
}

export const LINE_KIND_TEXT: Record<string, string> = {
  expense_paid_by: "Paid by partner",
  expense_charged: "Charged to partner",
  paid_to_partner: "Paid to partner",
  received_from_partner: "Received from partner",
  opening: "Opening balance",
};

/** The partner page's months, newest first, each with its net (what the shop owes more). */
export function accountMonths<L extends { on: string; dueToPartner: number; owedByPartner: number }>(lines: L[]): { month: string; label: string; net: number; lines: L[] }[] {
  const months = new Map<string, L[]>();
  for (const line of [...lines].reverse()) {
    const month = line.on.slice(0, 7);
    if (!months.has(month)) months.set(month, []);
    months.get(month)!.push(line);
  }
  return [...months].map(([month, ls]) => ({
    month,
    label: monthLabel(month),
    net: ls.reduce((sum, l) => sum + l.dueToPartner - l.owedByPartner, 0),
    lines: ls,
  }));
}

export type PartnerStanding = "all" | "to_pay" | "to_receive" | "settled";
export const standingOf = (balance: number): Exclude<PartnerStanding, "all"> => (balance > 0 ? "to_pay" : balance < 0 ? "to_receive" : "settled");

/** The counts of each filter and the totals to pay and to receive. */
export function standings(rows: { balance: number }[]): { counts: Record<PartnerStanding, number>; toPay: number; toReceive: number } {
  const counts: Record<PartnerStanding, number> = { all: rows.length, to_pay: 0, to_receive: 0, settled: 0 };
  let toPay = 0;
  let toReceive = 0;
  for (const r of rows) {
    counts[standingOf(r.balance)]++;
    if (r.balance > 0) toPay += r.balance;
    if (r.balance < 0) toReceive -= r.balance;
  }
  return { counts, toPay, toReceive };
}

export const money = (minor: number) => formatScreenMoney(minor);
