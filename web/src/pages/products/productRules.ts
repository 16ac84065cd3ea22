// The product pages' own rules, free of the page: the stock tone of a product, the margin
// line of the form, whether a product takes the quick stock dialog, the initials of a grid
// card, the list view kept per PC and the form's tabs.
import { mulDiv, type Money } from "../../data/money";
import type { Quantity } from "../../data/qty";

export type StockTone = "none" | "out" | "low" | "ok";

// With no minimum stock set, this many units or fewer count as low (thousandths).
export const LOW_WITHOUT_MINIMUM: Quantity = 5000;

/**
 * none for a product that keeps no stock; out at 0 or less on hand; low at or under the
 * minimum stock, or under 5 units without one; else ok.
 */
export function stockTone(p: { inventoryEnabled: boolean; onHand: Quantity | null; minStock: Quantity }): StockTone {
  if (!p.inventoryEnabled) return "none";
  const onHand = p.onHand ?? 0;
  if (onHand <= 0) return "out";
  const limit = p.minStock > 0 ? p.minStock : LOW_WITHOUT_MINIMUM;
  return onHand <= limit ? "low" : "ok";
}

/** The profit and its share of the sale rate in basis points, when both rates are above 0. */
export function marginOf(saleRate: Money | null, buyRate: Money | null): { profit: Money; marginBp: number } | null {
  if (saleRate === null || buyRate === null || saleRate <= 0 || buyRate <= 0) return null;
  const profit = saleRate - buyRate;
  return { profit, marginBp: mulDiv(profit, 10_000, saleRate) };
}

/** The quick stock dialog suits a stock-keeping product without serials, batches or sizes. */
export function offersQuickAdjust(p: {
  inventoryEnabled: boolean;
  trackSerials: boolean;
  batchMode: string;
  variantCount: number;
}): boolean {
  return p.inventoryEnabled && !p.trackSerials && p.batchMode === "off" && p.variantCount === 0;
}

/** A card without a picture shows the first letters of the name's first two words. */
export function initialsOf(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
}

export type ProductView = "list" | "grid";
export const VIEW_KEY = "vorn.products.view";

export function readView(stored: string | null): ProductView {
  return stored === "grid" ? "grid" : "list";
}

export type ProductTab = "details" | "serials" | "batches" | "variants";

export interface TabProduct {
  trackSerials: boolean;
  batchMode: string;
  parentProductId: string | null;
  kind: string;
}

/**
 * The tabs of a saved product, in order: details always; serial numbers and batches when
 * it tracks them; sizes and colours for an item that is not itself a size or colour and
 * shows the variants field.
 */
export function tabsOf(product: TabProduct | null, fields: string[], built: ReadonlySet<ProductTab>): ProductTab[] {
  const tabs: ProductTab[] = ["details"];
  if (product === null) return tabs;
  if (product.trackSerials) tabs.push("serials");
  if (product.batchMode !== "off") tabs.push("batches");
  if (product.kind === "item" && product.parentProductId === null && fields.includes("variants")) tabs.push("variants");
  return tabs.filter((t) => built.has(t));
}

export interface QuickAdjustInput {
  direction: "in" | "out";
  qty: Quantity | null;
  rate: Money | null;
  invalid: boolean;
}

/** Why the quick stock dialog cannot save yet, or null. */
export function quickAdjustProblem(f: QuickAdjustInput, stock: { onHand: Quantity; allowNegative: boolean } | null): string | null {
  if (f.invalid) return "Correct the numbers first.";
  if (f.qty === null || f.qty <= 0) return "Enter a quantity above 0.";
  if (f.direction === "in" && f.rate === null) return "Enter a cost for the stock being added.";
  if (f.direction === "out" && stock !== null && !stock.allowNegative && f.qty > stock.onHand) return "There is not enough stock for this.";
  return null;
}
