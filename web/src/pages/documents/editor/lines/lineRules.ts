// The rules the lines table follows that need no page: which owners a line takes stock
// from, the stock left after the document, and what an added product's line takes besides
// the product.
import type { Quantity } from "../../../../data/qty";
import type { DraftLine } from "../../model/draftModel";
import type { EditorProduct, OwnerLot } from "../../queries";
import type { EditorConfig } from "../editorSession";

/**
 * The owners a line's marks name. Buying: the owners now holding stock. Selling: the owners
 * the quantity is taken from, shop stock first, then partners oldest first (the order the
 * worker lists them in), the rest on the shop. Marks show only when a partner is among them.
 */
export function ownerMarks(lots: readonly OwnerLot[], qty: Quantity, buying: boolean): string[] {
  let owners: OwnerLot[];
  if (buying) {
    owners = lots.filter((l) => l.available > 0);
  } else {
    owners = [];
    let left = qty;
    const shop = lots.filter((l) => l.partnerId === null);
    const partners = lots.filter((l) => l.partnerId !== null);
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

/**
 * What an added product's line takes besides the product: a service added to a repair job's
 * bill names the job's technician (with the service's commission); a line picked on a buying
 * document takes the product's owner when it keeps stock.
 */
export function addedLineExtra(
  config: Pick<EditorConfig, "technicians" | "owners">,
  tech: { staffId: string; name: string } | null | undefined,
  product: Pick<EditorProduct, "kind" | "commissionBp" | "inventoryEnabled" | "ownerPartnerId">,
  picked: boolean,
): Partial<DraftLine> {
  const extra: Partial<DraftLine> = {};
  // A service added to a repair job's bill names the job's technician.
  if (config.technicians && tech && product.kind === "service") {
    extra.technician = {
      staffId: tech.staffId,
      name: tech.name,
      commission: product.commissionBp > 0 ? { kind: "percent", value: product.commissionBp } : null,
    };
  }
  if (picked && config.owners) extra.partnerId = product.inventoryEnabled ? product.ownerPartnerId : null;
  return extra;
}
