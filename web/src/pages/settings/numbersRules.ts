// The numbering page's kinds and the checks of its edit dialog, run on Done before
// anything reaches the worker (which checks prefixes and starts again on save).
import { messageText } from "../../strings/messages";
import type { NumberEntry } from "./queries";

// The numbered kinds in the page's order, with the names it shows.
export const NUMBER_KINDS: { id: string; name: string }[] = [
  { id: "invoice", name: "Invoice" },
  { id: "estimate", name: "Estimate" },
  { id: "sale_order", name: "Sale Order" },
  { id: "purchase", name: "Purchase" },
  { id: "purchase_order", name: "Purchase Order" },
  { id: "delivery_note", name: "Delivery Note" },
  { id: "credit_note", name: "Credit Note" },
  { id: "sales_return", name: "Sales Return" },
  { id: "purchase_return", name: "Purchase Return" },
  { id: "expense", name: "Expense" },
  { id: "receipt", name: "Receipt" },
  { id: "payment", name: "Payment" },
  { id: "pc_build", name: "PC Build" },
  { id: "repair_job", name: "Repair Job" },
  { id: "cctv_project", name: "CCTV Project" },
];

export const PREFIX_MAX = 12;
export const START_MAX = 16;
const TOGETHER_MAX = 30;

// Receipts and payments keep their own numbers and may share any prefix.
const SHARES_PREFIXES = new Set(["receipt", "payment"]);

export const kindName = (id: string) => NUMBER_KINDS.find((k) => k.id === id)?.name ?? id;

/** The start as a number when the text is a whole number of 1 or more; else null. */
export function startOf(text: string): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && value >= 1 ? value : null;
}

const prefixShape = (prefix: string) => prefix.length <= PREFIX_MAX && /^[A-Za-z0-9_\-/]*$/.test(prefix);

/** "Next Transaction no. : …" for a prefix and start that pass the format checks; else null. */
export function nextNumbersText(prefix: string, startText: string): string | null {
  const p = prefix.trim();
  const start = startOf(startText);
  if (start === null || !prefixShape(p)) return null;
  return `Next Transaction no. : ${[start, start + 1, start + 2].map((n) => p + n).join(", ")} ...`;
}

/**
 * Checks a kind's edited prefix and start against the other kinds' prefixes: the
 * refusal's text, or the entry to keep.
 */
export function checkNumberEdit(
  kind: string,
  prefixText: string,
  startText: string,
  others: Record<string, NumberEntry>,
): { error: string } | { entry: NumberEntry } {
  if (startText === "") return { error: "Please Enter Transaction No." };
  const start = startOf(startText);
  if (start === null) return { error: "The starting number is a whole number of 1 or more." };
  const prefix = prefixText.trim();
  if (!prefixShape(prefix)) return { error: messageText("numbering.invalid_prefix") };
  if (prefix.length + startText.length >= TOGETHER_MAX) return { error: "You can enter maximum 30 characters." };
  if (!SHARES_PREFIXES.has(kind)) {
    const clash = NUMBER_KINDS.find(
      (k) =>
        k.id !== kind &&
        !SHARES_PREFIXES.has(k.id) &&
        others[k.id] !== undefined &&
        others[k.id].prefix.trim().toLowerCase() === prefix.toLowerCase(),
    );
    if (clash) {
      return { error: `${prefix || "-"} is already the prefix of ${clash.name}. Choose a different prefix.` };
    }
  }
  return { entry: { prefix, start } };
}

/** Whether the edited values differ from the loaded ones anywhere. */
export function numbersChanged(loaded: Record<string, NumberEntry>, edited: Record<string, NumberEntry>): boolean {
  return Object.keys(edited).some(
    (k) => loaded[k]?.prefix !== edited[k].prefix || loaded[k]?.start !== edited[k].start,
  );
}
