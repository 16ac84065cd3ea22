// The editor page's rules apart from its components: what the payment box holds, whether
// printing waits for the payment, the balance line under the total, the shortcuts the page
// lists, and when the lines' figures count as unchanged. Pure functions, run on the page's
// thread.
import type { Money } from "../../../data/money";
import type { LineTotals } from "../model/documentTotals";
import type { EditorConfig, EditorFigures } from "./editorSession";

export const PRINT_LABELS: Record<EditorConfig["type"], string> = {
  invoice: "Print Bill",
  estimate: "Print Estimate",
  sale_order: "Print Sale Order",
  delivery_note: "Print Delivery Note",
  purchase: "Print Purchase",
  purchase_order: "Print Purchase Order",
};

export const LOCKED_HINT = "Enter the full payment to print the bill";
export const paymentKept = (noun: string) =>
  `The payment typed is taken when the ${noun} is issued, not with a draft. It stays in the Payment box.`;
export const ARMED_HINT = "Press Enter again to print";

// The typed amount of the payment box, or null when it is empty or holds no amount.
export function typedPayment(text: string): number | null {
  const t = text.trim();
  if (!t || !/^\d{1,13}(\.\d{0,2})?$/.test(t.replace(/,/g, ""))) return null;
  return Math.round(Number(t.replace(/,/g, "")) * 100);
}

export interface PaymentState {
  // The amount typed in the payment box, as `typedPayment` reads it.
  typed: Money | null;
  // The balance once the typed amount is taken; below zero, the change to give.
  afterPayment: Money;
  printLocked: boolean;
}

// The payment box against the balance, and whether the print button waits for more.
export function paymentState(
  config: EditorConfig,
  hosted: boolean,
  issued: boolean,
  figures: Pick<EditorFigures, "balance" | "total">,
  page: { payDraft: string; payBad: boolean },
): PaymentState {
  const typed = typedPayment(page.payDraft);
  const afterPayment = typed !== null && typed > 0 && figures.balance > 0 ? figures.balance - typed : figures.balance;
  // Only printing a new or draft bill waits for the full payment; an issued one prints as it is.
  const printLocked =
    config.payments && !hosted && !issued && !(figures.total > 0 && !page.payBad && afterPayment <= 0);
  return { typed, afterPayment, printLocked };
}

export type BalanceLine =
  | { kind: "fullyPaid" }
  | { kind: "amount"; label: string; tone: "due" | "change" | "settled"; amount: Money };

// The line under the total: what is still due, the change to give, or fully paid.
export function balanceLine(
  partyKind: EditorConfig["partyKind"],
  pay: Pick<PaymentState, "typed" | "afterPayment">,
  balance: Money,
  paidBefore: boolean,
): BalanceLine {
  const { typed, afterPayment } = pay;
  if (typed === null && balance === 0 && paidBefore) return { kind: "fullyPaid" };
  const label =
    afterPayment < 0
      ? "Change to give"
      : `${partyKind === "supplier" ? "Balance" : "Balance Due"}${typed !== null && typed > 0 && afterPayment > 0 ? " after this payment" : ""}`;
  const tone = afterPayment > 0 ? "due" : afterPayment < 0 ? "change" : "settled";
  return { kind: "amount", label, tone, amount: Math.abs(afterPayment) };
}

export type ShortcutSection = [string, [string, string][]];

// The keys the shortcuts dialog lists, for the type and the state of the document.
export function shortcutSections(c: EditorConfig, hosted: boolean, issued: boolean): ShortcutSection[] {
  const withPayments = c.payments && !hosted;
  const page: [string, string][] = [
    ["F2", "Item"],
    ["F3", c.partyKind === "supplier" ? "Supplier Name" : "Client"],
    ...(!c.goodsOnly ? [["F4", "Discount"] as [string, string]] : []),
    ...(withPayments ? ([["F6", "Add Payment"], ["F9", "Fill the full amount"]] as [string, string][]) : []),
    ...(!hosted && !issued ? [["Ctrl+Enter", "Issue without payment, no print"] as [string, string]] : []),
    ...(!hosted ? [["Ctrl+P", issued ? "Print this document" : PRINT_LABELS[c.type]] as [string, string]] : []),
    ...(withPayments ? [["Enter, Enter", "Print Bill, from the Payment box"] as [string, string]] : []),
    ["Ctrl+S", issued ? "Update" : "Save"],
    ["Esc", "Close the page or leave without saving"],
    ["F1 / ?", "Show these shortcuts"],
  ];
  return [
    ["This page", page],
    [
      "The lines",
      [
        ["Up / Down", "Move between the Item box and the lines"],
        ["Enter / F2", "Open the line's details"],
        ["Alt+Up / Alt+Down", "Move the line up or down (or drag its grip)"],
        ["Delete", "Remove the line"],
      ],
    ],
    ["Everywhere", [["Ctrl+K", "Go to any page"]]],
  ];
}

export function sameLineFigures(a: LineTotals, b: LineTotals): boolean {
  if (a.amount !== b.amount || a.discount !== b.discount || a.taxable !== b.taxable || a.tax !== b.tax || a.net !== b.net) return false;
  const ka = Object.keys(a.taxByTax);
  return ka.length === Object.keys(b.taxByTax).length && ka.every((k) => a.taxByTax[k] === b.taxByTax[k]);
}
