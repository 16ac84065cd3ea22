// The rules the lines table follows that need no page: which owners a line takes stock
// from, and the stock left after the document.
import type { Quantity } from "../../../../data/qty";
import type { DraftLine } from "../../model/draftModel";
import type { OwnerLot } from "../../queries";

/**
 * The owners a line's marks name. Buying: the owners now holding stock. Selling: the owners
 * the quantity is taken from, shop stock first, then partners oldest first, the rest on
 * the shop. Marks show only when a partner is among them.
 */
export function ownerMarks(lots: readonly OwnerLot[], qty: Quantity, buying: boolean): string[] {
  let owners: OwnerLot[];
  if (buying) {
    owners = lots.filter((l) => l.available > 0);
  } else {
    owners = [];
    let left = qty;
    const shop = lots.filter((l) => l.partnerId === null);
    const partners = lots
      .filter((l) => l.partnerId !== null)
      .sort((a, b) => (a.since ?? "").localeCompare(b.since ?? "") || (a.slot ?? 0) - (b.slot ?? 0));
    for (const lot of [...shop, ...partners]) {
      if (left <= 0) break;
      const take = Math.min(left, Math.max(0, lot.available));
      if (take <= 0) continue;
      owners.push(lot);
      left -= take;
    }
  }
  if (!owners.some((o) => o.partnerId !== null)) return [];
  const names = owners.map((o) => (o.partnerId === null ? "Shop" : (o.name ?? o.partnerId)));
  return [...new Set(names)];
}

/** Stock of each product after the document: on hand plus the effect times its lines' quantities. */
export function stockAfter(
  lines: readonly Pick<DraftLine, "key" | "productId" | "qty">[],
  onHand: Record<string, Quantity>,
  effect: 1 | -1,
  live: Record<string, Quantity | null> = {},
): Record<string, Quantity> {
  const after: Record<string, Quantity> = {};
  for (const line of lines) {
    const id = line.productId;
    if (!id || !(id in onHand)) continue;
    const qty = live[line.key] ?? line.qty;
    after[id] = (after[id] ?? onHand[id]) + effect * qty;
  }
  return after;
}
