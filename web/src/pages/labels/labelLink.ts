// What an address asks the labels page to queue: one product (`product`), a purchase's
// products and serials (`purchase`), or the matches of a search (`search`, with `chip`
// "low" for low stock only). The router hands its parsed search object; a value is taken
// only when it is a plain text (or a number, read as its digits).
import type { PurchaseLines, QueueItem } from "./queries";

export type LabelLink =
  | { kind: "product"; id: string }
  | { kind: "purchase"; id: string }
  | { kind: "search"; search: string; chip: "all" | "low" };

const ID = /^[A-Za-z0-9_-]{1,64}$/;
const SEARCH_MAX = 100;

function textOf(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

export function readLabelLink(search: Record<string, unknown>): LabelLink | null {
  const product = textOf(search.product);
  if (product !== null && ID.test(product)) return { kind: "product", id: product };
  const purchase = textOf(search.purchase);
  if (purchase !== null && ID.test(purchase)) return { kind: "purchase", id: purchase };
  const text = textOf(search.search);
  const chip = textOf(search.chip);
  if (text === null && chip === null) return null;
  return { kind: "search", search: (text ?? "").trim().slice(0, SEARCH_MAX), chip: chip === "low" ? "low" : "all" };
}

// A purchase's queue: its copies per product (at least 1), the units it brought for the
// serial-tracked ones, and the purchase named on every item (for the history's "Print again").
export function purchaseQueue(lines: PurchaseLines, purchase: string): QueueItem[] {
  return lines.rows.map((row) => ({
    row,
    copies: Math.min(999, Math.max(1, Math.floor(lines.copies[row.id] ?? 1))),
    ...(lines.only[row.id] ? { only: lines.only[row.id] } : {}),
    purchase,
  }));
}
