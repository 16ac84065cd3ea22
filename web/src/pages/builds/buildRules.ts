// The build pages' rules as pure functions: what a typed final price means against the parts,
// the price box with the taxes and total the invoice will carry, how long a cover has left,
// the words for a build's sale state, and which actions a build offers in the state it is in.
import { DomainError } from "../../data/domainError";
import { mulDiv } from "../../data/money";
import { computeDocumentTotals, spreadOverallDiscount, type TotalsTax } from "../documents/public";

export type BuildStatus = "draft" | "estimated" | "sold" | "void";

/** The live line under the agreed price of the final price dialog. */
export function finalPriceNote(agreed: number, partsSum: number, money: (minor: number) => string): string {
  if (agreed < partsSum) return `A discount of ${money(partsSum - agreed)} on the parts.`;
  if (agreed > partsSum) return `A markup of ${money(agreed - partsSum)} over the parts.`;
  return "The same as the parts.";
}

export const FINAL_PRICE_CLEARED =
  "The typed final price was cleared because a part changed. The total follows the parts again.";

const dayNumber = (iso: string) => Math.round(Date.UTC(+iso.slice(0, 4), +iso.slice(5, 7) - 1, +iso.slice(8, 10)) / 86_400_000);

/** What a cover ending on `endOn` (its last covered day) has left on `today`. */
export function coverLeft(endOn: string, today: string): string {
  const days = dayNumber(endOn) - dayNumber(today);
  if (days < 0) return "Expired";
  if (days === 0) return "Ends today";
  if (days === 1) return "1 day left";
  return `${days} days left`;
}

export function saleStateLabel(status: BuildStatus): string {
  switch (status) {
    case "sold":
      return "Sold";
    case "estimated":
      return "Estimate made";
    case "void":
      return "Cancelled";
    default:
      return "Not sold yet";
  }
}

/** A margin in basis points as a percent with two decimals; none when there is no price. */
export function marginText(bp: number | null | undefined): string {
  if (bp === null || bp === undefined) return "—";
  const sign = bp < 0 ? "-" : "";
  const abs = Math.abs(bp);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}%`;
}

export interface ActionState {
  status: BuildStatus;
  partCount: number;
  documentCount: number;
  hasSale: boolean;
}

export interface ActionRights {
  create: boolean; // sales.create
  void: boolean; // sales.void
}

export type BuildAction =
  | "edit"
  | "duplicate"
  | "delete"
  | "estimate"
  | "sell"
  | "voidSale"
  | "returnParts"
  | "returnWhole"
  | "cancel"
  | "restore"
  | "preview";

/** The actions the build page offers, in the order it shows them. */
export function buildActions(state: ActionState, rights: ActionRights): BuildAction[] {
  const out: BuildAction[] = [];
  const open = state.status !== "void" && state.status !== "sold";
  if (rights.create && state.status === "draft") out.push("edit");
  if (rights.create) out.push("duplicate");
  if (rights.create && state.status === "draft" && state.documentCount === 0) out.push("delete");
  if (rights.create && open && state.partCount > 0) out.push("estimate", "sell");
  if (rights.void && state.status === "sold" && state.hasSale) out.push("voidSale");
  if (rights.create && state.status === "sold" && state.hasSale) out.push("returnParts", "returnWhole");
  if (rights.void && open) out.push("cancel");
  if (rights.void && state.status === "void") out.push("restore");
  if (open && state.partCount > 0) out.push("preview");
  return out;
}

// ---- The build form ----

export type PartDiscount = { kind: "percent"; bp: number } | { kind: "amount"; minor: number };
export interface Warranty {
  value: number;
  unit: string;
}

export interface FormPart {
  key: string; // the row's key on the page
  id: string | null; // the stored part's id, kept across saves
  productId: string;
  description: string;
  service: boolean;
  tracksSerials: boolean;
  qty: number;
  unitPrice: number;
  discount: PartDiscount | null;
  warranty: Warranty | null; // null: the product's own
  taxIds: string[] | null; // null: the product's taxes
  // The part's own rates (basis points) for taxes it ticks; an emptied rate field is null
  // and charges the tax's own rate.
  taxRates: Record<string, number | null>;
  productTaxIds: string[]; // the product's own taxes, used while taxIds is null
  unitCost: number | null; // the product's cost per unit, known only to those who may see costs
  serials: { ids: string[]; names: string[] };
  note: string;
}

/** The part's own tax rates as saved and priced: those of the taxes it ticks, emptied ones left out. */
export function partRates(part: Pick<FormPart, "taxIds" | "taxRates">): Record<string, number> | undefined {
  if (part.taxIds === null) return undefined;
  const rates: Record<string, number> = {};
  for (const [id, bp] of Object.entries(part.taxRates)) {
    if (bp !== null && part.taxIds.includes(id)) rates[id] = bp;
  }
  return rates;
}

/** qty × price ÷ 1000 with the money rounding (half up), exact for any safe inputs. */
export function lineAmount(qty: number, unitPrice: number): number {
  const product = BigInt(qty) * BigInt(unitPrice);
  const half = product >= 0n ? 500n : -500n;
  return Number((product + half) / 1000n);
}

/** A part's own discount in minor units. */
export function partDiscountAmount(part: Pick<FormPart, "qty" | "unitPrice" | "discount">): number {
  const list = lineAmount(part.qty, part.unitPrice);
  if (!part.discount) return 0;
  if (part.discount.kind === "amount") return part.discount.minor;
  return Number((BigInt(list) * BigInt(part.discount.bp) + 5000n) / 10000n);
}

export interface FormTotals {
  partsTotal: number; // list amounts of the parts that are not services
  servicesTotal: number;
  discount: number;
  price: number;
}

/**
 * The price box: a typed price stands for the whole build (what it leaves below the list is
 * the discount); otherwise the parts' own discounts and, when the shop discounts overall,
 * the build discount on what they leave.
 */
export function formTotals(parts: FormPart[], manualTotal: number | null, buildDiscount: PartDiscount | null, overall: boolean): FormTotals {
  let partsTotal = 0;
  let servicesTotal = 0;
  let own = 0;
  for (const p of parts) {
    const list = lineAmount(p.qty, p.unitPrice);
    if (p.service) servicesTotal += list;
    else partsTotal += list;
    own += partDiscountAmount(p);
  }
  const list = partsTotal + servicesTotal;
  if (manualTotal !== null) return { partsTotal, servicesTotal, discount: Math.max(0, list - manualTotal), price: manualTotal };
  const base = list - own;
  let build = 0;
  if (overall && buildDiscount) {
    build = buildDiscount.kind === "percent" ? Number((BigInt(base) * BigInt(buildDiscount.bp) + 5000n) / 10000n) : Math.min(buildDiscount.minor, base);
  }
  return { partsTotal, servicesTotal, discount: own + build, price: list - own - build };
}

type PricedPart = Pick<FormPart, "qty" | "unitPrice" | "discount">;

/** One part as its invoice line will carry it: the rate and the discount sent with it. */
export interface SpreadLine {
  rate: number;
  discount: PartDiscount | null;
}

/**
 * The build price over the parts, as the invoice lines carry it. At or below what the parts
 * cost after their own discounts, the shortfall is added to their discounts in proportion to
 * what each still costs; above it, the price is split the same way into new rates (no
 * discounts), and what whole rates cannot carry goes to the single-unit part with the largest
 * share, or stays over as the invoice's adjustment when there is none.
 */
export function spreadBuildPrice(parts: PricedPart[], price: number): { lines: SpreadLine[]; residual: number } {
  if (parts.length === 0) {
    if (price > 0) throw new DomainError("build.no_parts", "Add parts to the build first.");
    return { lines: [], residual: 0 };
  }
  const own = parts.map(partDiscountAmount);
  const nets = parts.map((p, i) => lineAmount(p.qty, p.unitPrice) - own[i]);
  const netTotal = nets.reduce((a, b) => a + b, 0);
  if (price <= netTotal) {
    const extra = spreadOverallDiscount(netTotal - price, nets);
    const lines = parts.map((p, i): SpreadLine => {
      const discount = own[i] + extra[i];
      if (extra[i] === 0 && p.discount) return { rate: p.unitPrice, discount: p.discount };
      return { rate: p.unitPrice, discount: discount > 0 ? { kind: "amount", minor: discount } : null };
    });
    return { lines, residual: 0 };
  }
  const lines: SpreadLine[] = parts.map(() => ({ rate: 0, discount: null }));
  if (netTotal === 0) {
    const single = parts.findIndex((p) => p.qty === 1000);
    if (single < 0) return { lines, residual: price };
    lines[single].rate = price;
    return { lines, residual: 0 };
  }
  const amounts = spreadOverallDiscount(price, nets);
  let carried = 0;
  let taker = -1;
  parts.forEach((p, i) => {
    lines[i].rate = Number((BigInt(amounts[i]) * 1000n) / BigInt(p.qty));
    carried += lineAmount(p.qty, lines[i].rate);
    if (p.qty === 1000 && (taker < 0 || amounts[i] > amounts[taker])) taker = i;
  });
  const left = price - carried;
  if (left > 0 && taker >= 0) {
    lines[taker].rate += left;
    return { lines, residual: 0 };
  }
  return { lines, residual: left };
}

export interface BoxTax extends TotalsTax {
  name: string;
}

export interface PriceBox extends FormTotals {
  /** One row per tax in the order the parts name them; a withholding tax as a negative amount. */
  taxes: { id: string; name: string; inclusive: boolean; amount: number }[];
  taxTotal: number;
  invoiceTotal: number;
  /** Only for those who may see costs. */
  cost: number | null;
  profit: number | null;
}

/**
 * The whole price box, worked out as the invoice made from the build will be: the price
 * spread over the parts, then the document totals of those lines with each part's taxes
 * (its own, or its product's). Cost and profit (the build price less the parts' cost) only
 * when costs may be seen.
 */
export function priceBox(
  parts: FormPart[],
  manualTotal: number | null,
  buildDiscount: PartDiscount | null,
  overall: boolean,
  taxes: BoxTax[],
  showCost: boolean,
): PriceBox {
  const head = formTotals(parts, manualTotal, buildDiscount, overall);
  const spread = spreadBuildPrice(parts, head.price);
  const known = new Set(taxes.map((t) => t.id));
  const lines = parts.map((p, i) => {
    const taxIds = p.taxIds ?? p.productTaxIds;
    if (taxIds.some((id) => !known.has(id))) {
      throw new DomainError("build.part_tax_not_found", "A tax of this part no longer exists.");
    }
    return { rate: spread.lines[i].rate, qty: p.qty, taxIds, taxRates: partRates(p), discount: spread.lines[i].discount };
  });
  const totals = computeDocumentTotals({ lines, taxes, discountLevel: "item", adjustment: spread.residual });
  const rows = Object.entries(totals.taxByTax).map(([id, amount]) => {
    const tax = taxes.find((t) => t.id === id)!;
    return { id, name: tax.name, inclusive: tax.inclusive && !tax.withholding, amount: tax.withholding ? -amount : amount };
  });
  let cost: number | null = null;
  if (showCost) cost = parts.reduce((sum, p) => sum + mulDiv(p.unitCost ?? 0, p.qty, 1000), 0);
  return {
    ...head,
    taxes: rows,
    taxTotal: totals.taxTotal,
    invoiceTotal: totals.total,
    cost,
    profit: cost === null ? null : head.price - cost,
  };
}

/** The parts after a change; a typed final price is cleared by it, and says so. */
export function changeParts(
  manualTotal: number | null,
  next: FormPart[],
): { parts: FormPart[]; manualTotal: number | null; notice: string | null } {
  if (manualTotal === null) return { parts: next, manualTotal, notice: null };
  return { parts: next, manualTotal: null, notice: FINAL_PRICE_CLEARED };
}

/** The warranty's number as typed: 1 to 3 digits. */
export function warrantyTextValid(text: string): boolean {
  return /^[0-9]{1,3}$/.test(text);
}

export const NAME_REQUIRED = "Please Enter Build Name";
export const ONLY_DRAFT = "Only a draft build can be changed.";

// ---- The sale dialog ----

export interface SerialNeed {
  partId: string;
  productId: string;
  productName: string;
  required: number;
  units: number;
}
export interface ChosenSerial {
  id: string;
  serial: string;
}

/** The parts still short of the serial numbers they need. */
export function stillToDo(needs: SerialNeed[], chosen: Record<string, ChosenSerial[]>): SerialNeed[] {
  return needs.filter((n) => (chosen[n.partId]?.length ?? 0) < n.required);
}

export type PlaceResult = { partId: string } | { refused: string };

/**
 * Where a serial number found for a scanned or picked code goes: to the first part of its
 * product with room left (or to `partId` when one was picked), never twice, never to a part
 * of another product.
 */
export function placeSerial(
  needs: SerialNeed[],
  chosen: Record<string, ChosenSerial[]>,
  unit: ChosenSerial & { productId: string },
  partId?: string,
): PlaceResult {
  const taken = Object.values(chosen).some((list) => list.some((c) => c.id === unit.id));
  if (taken) return { refused: `${unit.serial} is already chosen for this build.` };
  const ofProduct = needs.filter((n) => n.productId === unit.productId && (partId === undefined || n.partId === partId));
  if (ofProduct.length === 0) return { refused: `${unit.serial} is not a serial number of a part in this build.` };
  const room = ofProduct.find((n) => (chosen[n.partId]?.length ?? 0) < n.units);
  if (!room) return { refused: `Every ${ofProduct[0].productName} of this build has its serial number.` };
  return { partId: room.partId };
}
