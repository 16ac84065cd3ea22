// The till's rules apart from its page: the paid switch and the cash received, the change to
// give, the checks before a sale is sent, what a scanned or entered code leads to, the
// quantity keys on the active line, the line active after a removal, the serial numbers a
// smaller quantity keeps and which keys of the key strip work on which till. Pure
// functions, run on the page's thread.
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";

export type TillKind = "invoice" | "estimate";

export const CASH_SHORT = "The cash received is less than the amount to pay. Correct the cash or turn Paid off.";
export const NO_LINES = "Please Select Product";
export const FIX_BOXES = "Fix the boxes marked in red first.";

export interface PaidState {
  paid: boolean;
  // Turned on by a cash amount rather than by hand: such a switch turns off again by itself.
  byCash: boolean;
  cash: Money | null;
}

export const PAID_START: PaidState = { paid: false, byCash: false, cash: null };

const covers = (cash: Money | null, total: Money) => cash !== null && cash > 0 && total > 0 && cash >= total;

/**
 * The paid state after the cash or the total changed: cash that covers the total turns paid
 * on; a switch the cash turned on turns off once the cash no longer covers the total. A
 * switch set by hand stays as set.
 */
export function settlePaid(state: PaidState, total: Money, cashTyped: boolean): PaidState {
  if (covers(state.cash, total)) {
    if (cashTyped && !state.paid) return { ...state, paid: true, byCash: true };
    return state;
  }
  if (state.paid && state.byCash) return { ...state, paid: false, byCash: false };
  return state;
}

export function typeCash(state: PaidState, cash: Money | null, total: Money): PaidState {
  return settlePaid({ ...state, cash }, total, true);
}

export function setPaidByHand(state: PaidState, paid: boolean): PaidState {
  return { ...state, paid, byCash: false };
}

/** The change to give: cash minus total when the cash is above 0 and not below the total. */
export function changeDue(cash: Money | null, total: Money): Money | null {
  if (cash === null || cash <= 0 || cash < total) return null;
  return cash - total;
}

/** What the cash received falls short of the total by, while some cash is typed. */
export function cashShort(cash: Money | null, total: Money): Money | null {
  if (cash === null || cash <= 0 || total <= 0 || cash >= total) return null;
  return total - cash;
}

export interface SaleCheck {
  kind: TillKind;
  lines: number;
  invalid: boolean;
  totalsError: string | null;
  total: Money;
  paid: PaidState;
}

export type SaleRefusal = { text: string } | { totalsError: string };

/** Why a sale cannot be sent yet, in the order the till checks; null when it can. */
export function saleRefusal(s: SaleCheck): SaleRefusal | null {
  if (s.lines === 0) return { text: NO_LINES };
  if (s.invalid) return { text: FIX_BOXES };
  if (s.totalsError) return { totalsError: s.totalsError };
  const cash = s.paid.cash;
  if (s.kind === "invoice" && s.paid.paid && cash !== null && cash > 0 && cash < s.total) return { text: CASH_SHORT };
  return null;
}

/** What the checkout is told of the payment: paid only on an invoice, the cash when it covers. */
export function checkoutPayment(kind: TillKind, paid: PaidState, total: Money): { paid: boolean; tendered?: Money } {
  if (kind !== "invoice") return { paid: false };
  const tendered = paid.paid && total > 0 && paid.cash !== null && paid.cash > 0 && paid.cash >= total;
  return tendered ? { paid: paid.paid, tendered: paid.cash! } : { paid: paid.paid };
}

// What the look-up of a code answered (editorScan's kinds).
export type ScanKind = "empty" | "unknown" | "variants" | "refuse" | "ambiguous" | "unit" | "add";

// What the till does with it: nothing; ask to add a product of the unknown code; choose among
// a parent's variants; show the refusal; add the one unit or the product; or, for a text
// entered in the search box, look for it as a search.
export type ScanStep = "none" | "askNew" | "variants" | "refuse" | "unit" | "add" | "search";

const SCAN_STEPS: Record<"scanner" | "searchBox", Record<ScanKind, ScanStep>> = {
  scanner: { empty: "none", unknown: "askNew", variants: "variants", refuse: "refuse", ambiguous: "refuse", unit: "unit", add: "add" },
  // An ambiguous text stays as typed, its products in the grid.
  searchBox: { empty: "search", unknown: "search", variants: "variants", refuse: "refuse", ambiguous: "none", unit: "unit", add: "add" },
};

/** What a code's answer leads to, from the scanner or from Enter in the search box. */
export function scanStep(from: "scanner" | "searchBox", kind: ScanKind): ScanStep {
  return SCAN_STEPS[from][kind];
}

export interface StepResult {
  // The line's new quantity, or null when the step removes it.
  qty: Quantity | null;
  // The line active afterwards.
  active: string | null;
}

/**
 * One unit more or less on the active line (or the last line). Reaching 0 removes the line
 * and makes the next line active, or the previous one when it was the last.
 */
export function stepLine(
  lines: readonly { key: string; qty: Quantity }[],
  active: string | null,
  step: 1 | -1,
): (StepResult & { key: string }) | null {
  if (lines.length === 0) return null;
  const found = lines.findIndex((l) => l.key === active);
  const index = found >= 0 ? found : lines.length - 1;
  const line = lines[index];
  const qty = line.qty + step * 1000;
  if (qty > 0) return { key: line.key, qty, active: line.key };
  return { key: line.key, qty: null, active: activeAfterRemoval(lines, line.key) };
}

/** The line active once a line is removed: the next one, or the previous one when it was the last. */
export function activeAfterRemoval(lines: readonly { key: string }[], key: string): string | null {
  const at = lines.findIndex((l) => l.key === key);
  const next = lines[at + 1] ?? lines[at - 1] ?? null;
  return next?.key ?? null;
}

/**
 * A line's serial numbers cut to the whole units of its new quantity, the first ones kept;
 * null when they fit (or the line has none).
 */
export function serialsWithin(
  line: { serialIds?: string[]; serialNames?: string[] },
  qty: Quantity,
): { serialIds: string[]; serialNames: string[] | undefined } | null {
  const whole = Math.floor(qty / 1000);
  if (!line.serialIds || line.serialIds.length <= whole) return null;
  return { serialIds: line.serialIds.slice(0, whole), serialNames: line.serialNames?.slice(0, whole) };
}

/** The active line after an arrow key: one up or down, staying inside the cart. */
export function moveActive(lines: readonly { key: string }[], active: string | null, step: 1 | -1): string | null {
  if (lines.length === 0) return null;
  const at = lines.findIndex((l) => l.key === active);
  if (at < 0) return lines[step > 0 ? 0 : lines.length - 1].key;
  return lines[Math.max(0, Math.min(lines.length - 1, at + step))].key;
}

export type TillAction =
  | "search"
  | "client"
  | "discount"
  | "paid"
  | "date"
  | "full"
  | "save"
  | "clear"
  | "more"
  | "less"
  | "remove"
  | "up"
  | "down"
  | "print"
  | "escape";

export interface TillKey {
  combo: string;
  action: TillAction;
  // The text in the key strip; keys sharing a text are shown once.
  label: string;
  // The shell's application keys go through the app key table; the rest are page keys.
  app?: boolean;
  invoiceOnly?: boolean;
  // Taken while a box has the focus too (the quantity and line keys type into boxes).
  inFields?: boolean;
}

export const TILL_KEYS: readonly TillKey[] = [
  { combo: "F2", action: "search", label: "F2 Search", inFields: true },
  { combo: "F3", action: "client", label: "F3 Client", inFields: true },
  { combo: "F4", action: "discount", label: "F4 Discount", inFields: true },
  { combo: "F6", action: "paid", label: "F6 Paid", invoiceOnly: true, inFields: true },
  { combo: "F7", action: "date", label: "F7 Date", inFields: true },
  { combo: "F9", action: "full", label: "F9 Full form", inFields: true },
  { combo: "F12", action: "save", label: "F12 Save", inFields: true },
  { combo: "Ctrl+Enter", action: "save", label: "Ctrl+Enter Save", app: true, inFields: true },
  { combo: "Ctrl+Delete", action: "clear", label: "Ctrl+Del Clear", inFields: true },
  { combo: "+", action: "more", label: "+ / − Qty" },
  { combo: "Shift++", action: "more", label: "+ / − Qty" },
  { combo: "-", action: "less", label: "+ / − Qty" },
  { combo: "Delete", action: "remove", label: "Del Remove" },
  { combo: "ArrowUp", action: "up", label: "↑ ↓ Line" },
  { combo: "ArrowDown", action: "down", label: "↑ ↓ Line" },
  { combo: "Ctrl+P", action: "print", label: "Ctrl+P Last receipt", app: true, invoiceOnly: true, inFields: true },
  { combo: "Escape", action: "escape", label: "Esc Clear", app: true, inFields: true },
];

/** The keys a till of this kind answers: an estimate till neither pays nor prints. */
export function tillKeys(kind: TillKind): TillKey[] {
  return TILL_KEYS.filter((k) => kind === "invoice" || !k.invoiceOnly);
}

/** The key strip's texts, each once, in order. */
export function stripLabels(kind: TillKind): string[] {
  return [...new Set(tillKeys(kind).map((k) => k.label))];
}

/** The action of a key combination on a till of this kind, or null when it does nothing there. */
export function actionOf(kind: TillKind, combo: string): TillAction | null {
  return tillKeys(kind).find((k) => k.combo === combo)?.action ?? null;
}
