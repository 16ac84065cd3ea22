// The draft model: one document in memory while a page edits it (the editor, the till,
// the return form, the recurring template and CCTV project forms). It holds the header,
// the lines, discounts, taxes and texts, offers the operations that change them, computes
// the live totals with the same computation the worker stores, and builds the input record
// the save operations take. It never touches the database.
import { DomainError } from "../../../data/domainError";
import { applyBp, mulDiv, type Money } from "../../../data/money";
import { qtyAmount, type Quantity } from "../../../data/qty";
import { todayIso } from "../../../data/dates";
import type { DraftInput, DraftInputLine, OfferedTax } from "../../../data/operations.generated";
import {
  computeDocumentTotals,
  type Discount,
  type DocumentTotals,
} from "./documentTotals";

export type DocumentType =
  | "invoice"
  | "sales_return"
  | "credit_note"
  | "estimate"
  | "sale_order"
  | "purchase"
  | "purchase_return"
  | "purchase_order"
  | "delivery_note";

export type { OfferedTax };

export interface Commission {
  kind: "percent" | "amount";
  value: number;
}

export interface DraftLine {
  key: string;
  lineId?: string;
  productId?: string | null;
  description: string;
  code?: string;
  unit?: string;
  service?: boolean;
  qty: Quantity;
  rate: Money;
  listRate?: Money;
  discount?: Discount;
  cutPerUnit?: Money;
  taxIds: string[];
  taxRates?: Record<string, number>;
  sourceLineId?: string;
  buildId?: string;
  buildPartId?: string | null;
  part?: { note?: string; warranty?: unknown; [field: string]: unknown };
  serialIds?: string[];
  serialNames?: string[];
  batchPicks?: { batchId: string; qty: Quantity; batchNo?: string; expiryOn?: string | null }[];
  batch?: { batchNo: string; expiryOn?: string | null; madeOn?: string | null };
  partnerId?: string | null;
  technician?: { staffId: string; name?: string | null; commission: Commission | null };
  customValues?: { label: string; value: string }[];
}

export type NewLine = Omit<DraftLine, "key" | "taxIds"> & { taxIds?: string[] };

export interface DraftState {
  partyId: string | null;
  issueDate: string;
  dueDate: string | null;
  isPos: boolean;
  discountLevel: "overall" | "item";
  overallDiscount?: Discount;
  shipping: Money;
  adjustment: Money;
  docTaxIds: string[];
  taxRates: Record<string, number>;
  note: string;
  terms: string;
  headNote: string;
  footNote: string;
  signature: string;
  images: string[];
  imageShowOnPdf: boolean;
  imageSize: "small" | "medium" | "large";
  imageDescription: string;
  shipTo: string;
  hideShipTo: boolean;
  customValues: { label: string; value: string }[];
  lines: DraftLine[];
}

export interface ProductChoice {
  id: string;
  name: string;
  unit?: string;
  code?: string | null;
  kind?: string;
  [priceKey: string]: unknown;
}

export type Position = (lines: readonly DraftLine[]) => number;

/** The note of a line: its text after the first line, or its part's note. */
export function lineNote(line: DraftLine): string {
  if (line.part) return (line.part.note ?? "").trim();
  return line.description.split("\n").slice(1).join("\n").trim();
}

/**
 * A new quantity for a line by the price cut rule: a line whose amount discount still
 * equals quantity × cut keeps its cut and gets the discount for the new quantity; a line
 * whose discount was edited by hand keeps that discount and drops the cut.
 */
export function withQty(line: DraftLine, qty: Quantity): DraftLine {
  if (line.cutPerUnit === undefined) return { ...line, qty };
  const discounted = line.discount
    ? line.discount.kind === "amount"
      ? line.discount.minor
      : null
    : 0;
  const consistent = discounted !== null && discounted === mulDiv(line.qty, line.cutPerUnit, 1000);
  if (consistent) {
    return { ...line, qty, discount: { kind: "amount", minor: mulDiv(qty, line.cutPerUnit, 1000) } };
  }
  const { cutPerUnit: _dropped, ...rest } = line;
  return { ...rest, qty };
}

type BatchPick = NonNullable<DraftLine["batchPicks"]>[number];

/** Batch picks cut to a quantity: taken in order, each at most what is left. */
export function cutPicks(picks: readonly BatchPick[], qty: Quantity): BatchPick[] {
  let left = qty;
  const kept: BatchPick[] = [];
  for (const pick of picks) {
    const take = Math.min(pick.qty, Math.max(0, left));
    if (take <= 0) continue;
    kept.push({ ...pick, qty: take });
    left -= take;
  }
  return kept;
}

/** The discount of a line in money: an amount as it is, a percent of quantity × rate. */
export function lineDiscountAmount(line: Pick<DraftLine, "qty" | "rate" | "discount">): Money {
  if (!line.discount) return 0;
  if (line.discount.kind === "amount") return line.discount.minor;
  return applyBp(qtyAmount(line.rate, line.qty), line.discount.bp);
}

/** A line's net unit price: the rate less the line discount per unit, never below 0. */
export function netUnitPrice(line: Pick<DraftLine, "qty" | "rate" | "discount">): Money {
  if (!line.discount || line.qty <= 0) return line.rate;
  return Math.max(0, line.rate - mulDiv(lineDiscountAmount(line), 1000, line.qty));
}

function zeroTotals(count: number): DocumentTotals {
  return {
    lines: Array.from({ length: count }, () => ({ amount: 0, discount: 0, taxable: 0, tax: 0, net: 0, taxByTax: {} })),
    subtotal: 0,
    discountTotal: 0,
    taxableTotal: 0,
    taxByTax: {},
    taxTotal: 0,
    inclusiveTaxTotal: 0,
    exclusiveTaxTotal: 0,
    withholdingTotal: 0,
    shipping: 0,
    adjustment: 0,
    total: 0,
  };
}

export class DraftModel {
  readonly type: DocumentType;
  readonly taxes: readonly OfferedTax[];
  private current: DraftState;
  // The state the draft started from, and its fields' and lines' texts, to tell a change.
  private readonly initial: DraftState;
  private readonly initialFields: Map<string, string | undefined>;
  private readonly initialLines: string[];
  private lineCount = 0;

  constructor(type: DocumentType, taxes: readonly OfferedTax[], initial: Partial<DraftState> = {}, today?: string) {
    this.type = type;
    this.taxes = taxes;
    const defaults: DraftState = {
      partyId: null,
      issueDate: today ?? todayIso(),
      dueDate: null,
      isPos: false,
      discountLevel: "overall",
      overallDiscount: undefined,
      shipping: 0,
      adjustment: 0,
      docTaxIds: taxes.filter((t) => t.defaultChecked && t.level !== "item").map((t) => t.id),
      taxRates: {},
      note: "",
      terms: "",
      headNote: "",
      footNote: "",
      signature: "",
      images: [],
      imageShowOnPdf: true,
      imageSize: "small",
      imageDescription: "",
      shipTo: "",
      hideShipTo: false,
      customValues: [],
      lines: [],
    };
    this.current = { ...defaults, ...initial };
    this.current.lines = this.current.lines.map((line) => ({ ...line, key: line.key ?? this.nextKey() }));
    this.initial = this.current;
    this.initialFields = new Map(
      Object.entries(this.current)
        .filter(([k]) => k !== "lines")
        .map(([k, v]) => [k, JSON.stringify(v)]),
    );
    this.initialLines = this.current.lines.map((l) => JSON.stringify(l));
  }

  get state(): DraftState {
    return this.current;
  }

  private set(changes: Partial<DraftState>): void {
    this.current = { ...this.current, ...changes };
  }

  private nextKey(): string {
    this.lineCount += 1;
    return `line-${this.lineCount}`;
  }

  private taxLevel(id: string): "overall" | "item" | undefined {
    return this.taxes.find((t) => t.id === id)?.level;
  }

  // Every change makes a new state: what was worked out from one state holds until the next.
  private computedFor: { state: DraftState; value: { totals: DocumentTotals; totalsError: string | null } } | null = null;
  private dirtyFor: { state: DraftState; value: boolean } | null = null;

  /** The live totals and, when they cannot be computed, the key of the reason. */
  get computed(): { totals: DocumentTotals; totalsError: string | null } {
    if (this.computedFor?.state !== this.current) {
      this.computedFor = { state: this.current, value: this.compute() };
    }
    return this.computedFor.value;
  }

  private compute(): { totals: DocumentTotals; totalsError: string | null } {
    const s = this.current;
    try {
      const totals = computeDocumentTotals({
        lines: s.lines.map((l) => ({
          rate: l.rate,
          qty: l.qty,
          taxIds: l.taxIds,
          taxRates: l.taxRates,
          discount: l.discount ?? null,
        })),
        taxes: this.taxes.map((t) => ({
          id: t.id,
          rateBp: Object.hasOwn(s.taxRates, t.id) ? s.taxRates[t.id] : t.rateBp,
          inclusive: t.inclusive,
          withholding: t.withholding,
        })),
        discountLevel: s.discountLevel,
        overallDiscount: s.overallDiscount ?? null,
        shipping: s.shipping,
        adjustment: s.adjustment,
      });
      return { totals, totalsError: null };
    } catch (error) {
      return {
        totals: zeroTotals(s.lines.length),
        totalsError: error instanceof DomainError ? error.code : "unknown",
      };
    }
  }

  get totals(): DocumentTotals {
    return this.computed.totals;
  }

  get totalsError(): string | null {
    return this.computed.totalsError;
  }

  /** "party" without a party, "lines" without a line, else null. */
  get valid(): "party" | "lines" | null {
    if (!this.current.partyId) return "party";
    if (this.current.lines.length === 0) return "lines";
    return null;
  }

  get defaultTaxIds(): string[] {
    return this.taxes.filter((t) => t.defaultChecked).map((t) => t.id);
  }

  get dirty(): boolean {
    if (this.dirtyFor?.state !== this.current) {
      this.dirtyFor = { state: this.current, value: this.changedSinceStart() };
    }
    return this.dirtyFor.value;
  }

  // Field by field and line by line: a line or a field still the one the draft started with
  // is not written out again, so a change of the shipping on a long bill stays cheap. A value
  // changed and then changed back counts as unchanged.
  private changedSinceStart(): boolean {
    const now = this.current;
    if (now === this.initial) return false;
    const fields = new Set([...this.initialFields.keys(), ...Object.keys(now).filter((k) => k !== "lines")]);
    for (const k of fields) {
      const value = (now as unknown as Record<string, unknown>)[k];
      if (value === (this.initial as unknown as Record<string, unknown>)[k]) continue;
      if (JSON.stringify(value) !== this.initialFields.get(k)) return true;
    }
    const lines = now.lines;
    if (lines === this.initial.lines) return false;
    if (lines.length !== this.initialLines.length) return true;
    for (let i = 0; i < lines.length; i++) {
      if (lines[i] === this.initial.lines[i]) continue;
      if (JSON.stringify(lines[i]) !== this.initialLines[i]) return true;
    }
    return false;
  }

  setParty(id: string | null): void {
    this.set({ partyId: id });
  }
  setIssueDate(date: string): void {
    this.set({ issueDate: date });
  }
  setDueDate(date: string | null): void {
    this.set({ dueDate: date });
  }
  setDates(issueDate: string, dueDate: string | null): void {
    this.set({ issueDate, dueDate });
  }

  setDiscountLevel(level: "overall" | "item"): void {
    if (level === this.current.discountLevel) return;
    this.set({
      discountLevel: level,
      overallDiscount: undefined,
      lines: this.current.lines.map(({ discount: _d, cutPerUnit: _c, ...line }) => line),
    });
  }
  setOverallDiscount(discount: Discount | undefined): void {
    this.set({ overallDiscount: discount });
  }
  setShipping(amount: Money): void {
    this.set({ shipping: amount });
  }
  setAdjustment(amount: Money): void {
    this.set({ adjustment: amount });
  }

  setTaxRate(taxId: string, bp: number): void {
    const own = this.taxes.find((t) => t.id === taxId)?.rateBp;
    const { [taxId]: _old, ...others } = this.current.taxRates;
    this.set({
      taxRates: bp === own ? others : { ...others, [taxId]: bp },
      lines: this.current.lines.map((line) => {
        if (!line.taxRates || !Object.hasOwn(line.taxRates, taxId)) return line;
        const { [taxId]: _gone, ...kept } = line.taxRates;
        return { ...line, taxRates: kept };
      }),
    });
  }

  setDocTaxIds(ids: string[]): void {
    const last = ids.length ? this.taxLevel(ids[ids.length - 1]) === "item" : false;
    const chosen = ids.filter((id) => (this.taxLevel(id) === "item") === last);
    this.set({
      docTaxIds: chosen,
      lines: this.current.lines.map((line) => {
        const taxIds = chosen.length ? chosen : line.taxIds.filter((id) => this.taxLevel(id) === "item");
        const taxRates = line.taxRates
          ? Object.fromEntries(Object.entries(line.taxRates).filter(([id]) => taxIds.includes(id)))
          : undefined;
        return { ...line, taxIds: [...taxIds], ...(taxRates ? { taxRates } : {}) };
      }),
    });
  }

  setNote(note: string): void {
    this.set({ note });
  }
  setTerms(terms: string): void {
    this.set({ terms });
  }
  setHeadFoot(headNote: string, footNote: string): void {
    this.set({ headNote, footNote });
  }
  setSignature(signature: string): void {
    this.set({ signature });
  }
  setShipTo(shipTo: string, hideShipTo: boolean): void {
    this.set({ shipTo, hideShipTo });
  }
  setImage(name: string | null): void {
    if (name === null) {
      this.set({ images: [], imageShowOnPdf: true, imageSize: "small", imageDescription: "" });
    } else {
      this.set({ images: [name] });
    }
  }
  setImageOptions(options: { showOnPdf?: boolean; size?: "small" | "medium" | "large"; description?: string }): void {
    this.set({
      ...(options.showOnPdf !== undefined ? { imageShowOnPdf: options.showOnPdf } : {}),
      ...(options.size !== undefined ? { imageSize: options.size } : {}),
      ...(options.description !== undefined ? { imageDescription: options.description } : {}),
    });
  }
  setCustomValue(label: string, value: string): void {
    const values = this.current.customValues;
    const at = values.findIndex((v) => v.label === label);
    this.set({
      customValues: at >= 0 ? values.map((v, i) => (i === at ? { label, value } : v)) : [...values, { label, value }],
    });
  }

  private documentTaxIds(): string[] {
    const docIds = this.current.docTaxIds;
    if (docIds.length) return [...docIds];
    return this.taxes.filter((t) => t.defaultChecked && t.level === "item").map((t) => t.id);
  }

  private insert(line: DraftLine, position?: Position): void {
    const lines = [...this.current.lines];
    const at = position ? Math.max(0, Math.min(lines.length, position(lines))) : lines.length;
    lines.splice(at, 0, line);
    this.set({ lines });
  }

  addLine(line: NewLine, position?: Position): string {
    const key = this.nextKey();
    this.insert({ ...line, key, taxIds: line.taxIds ?? this.documentTaxIds() }, position);
    return key;
  }

  private productLine(product: ProductChoice, priceKey: string, extra: Partial<DraftLine>): NewLine {
    const price = Number(product[priceKey] ?? 0);
    return {
      productId: product.id,
      description: product.name,
      unit: product.unit,
      ...(product.code ? { code: product.code } : {}),
      ...(product.kind === "service" ? { service: true } : {}),
      qty: 1000,
      rate: price,
      listRate: price,
      ...extra,
    };
  }

  addProduct(product: ProductChoice, priceKey: string, position?: Position, extra: Partial<DraftLine> = {}): void {
    const lines = this.current.lines;
    const same = lines.findIndex((l) => l.productId === product.id && lineNote(l) === "");
    if (same >= 0) {
      this.set({ lines: lines.map((l, i) => (i === same ? withQty(l, l.qty + 1000) : l)) });
      return;
    }
    this.addLine(this.productLine(product, priceKey, extra), position);
  }

  addSerial(
    product: ProductChoice,
    priceKey: string,
    unit: { id: string; serial: string },
    position?: Position,
    extra: Partial<DraftLine> = {},
  ): void {
    const lines = this.current.lines;
    if (lines.some((l) => l.serialIds?.includes(unit.id))) return;
    let at = lines.findIndex(
      (l) => l.productId === product.id && Math.floor(l.qty / 1000) > (l.serialIds?.length ?? 0),
    );
    if (at < 0) at = lines.findIndex((l) => l.productId === product.id && lineNote(l) === "");
    if (at < 0) {
      this.addLine(
        { ...this.productLine(product, priceKey, extra), serialIds: [unit.id], serialNames: [unit.serial] },
        position,
      );
      return;
    }
    this.set({
      lines: lines.map((l, i) => {
        if (i !== at) return l;
        const serialIds = [...(l.serialIds ?? []), unit.id];
        const next = { ...l, serialIds, serialNames: [...(l.serialNames ?? []), unit.serial] };
        return 1000 * serialIds.length > l.qty ? withQty(next, 1000 * serialIds.length) : next;
      }),
    });
  }

  updateLine(key: string, line: Omit<DraftLine, "key">): void {
    this.set({
      lines: this.current.lines.map((old) =>
        old.key !== key
          ? old
          : {
              ...line,
              key,
              lineId: old.lineId,
              buildId: old.buildId,
              buildPartId: old.buildPartId,
              part: line.part ?? old.part,
            },
      ),
    });
  }

  /** A new quantity for a line: its price cut carried, its batch picks cut to it. */
  setLineQty(key: string, qty: Quantity): void {
    this.set({
      lines: this.current.lines.map((l) => {
        if (l.key !== key) return l;
        const next = withQty(l, qty);
        return l.batchPicks ? { ...next, batchPicks: cutPicks(l.batchPicks, qty) } : next;
      }),
    });
  }

  /**
   * A new unit price typed for a line. Below the list rate of a product line it is kept as
   * a cut: the rate stays the list rate and the cut becomes an amount discount for the
   * quantity. Otherwise the price becomes the rate (and the list rate of a product line),
   * and any discount and cut go.
   */
  setLinePrice(key: string, price: Money): void {
    this.set({
      lines: this.current.lines.map((l) => {
        if (l.key !== key) return l;
        const list = l.listRate ?? l.rate;
        if (l.productId && price < list) {
          const cut = list - price;
          return { ...l, rate: list, listRate: list, cutPerUnit: cut, discount: { kind: "amount", minor: mulDiv(l.qty, cut, 1000) } };
        }
        const { discount: _d, cutPerUnit: _c, ...rest } = l;
        return { ...rest, rate: price, ...(l.productId ? { listRate: price } : {}) };
      }),
    });
  }

  /** A line discount set by hand: the cut, if any, goes with it. */
  setLineDiscount(key: string, discount: Discount | undefined): void {
    this.set({
      lines: this.current.lines.map((l) => {
        if (l.key !== key) return l;
        const { discount: _d, cutPerUnit: _c, ...rest } = l;
        return discount ? { ...rest, discount } : rest;
      }),
    });
  }

  /** Moves a line to a place in the list counted without it. */
  moveLineTo(key: string, to: number): void {
    const line = this.current.lines.find((l) => l.key === key);
    if (!line) return;
    const lines = this.current.lines.filter((l) => l.key !== key);
    lines.splice(Math.max(0, Math.min(lines.length, to)), 0, line);
    this.set({ lines });
  }

  /** Puts a removed line back where it was, under its old key. */
  restoreLine(line: DraftLine, at: number): void {
    const lines = this.current.lines.filter((l) => l.key !== line.key);
    lines.splice(Math.max(0, Math.min(lines.length, at)), 0, line);
    this.set({ lines });
  }

  removeLine(key: string): void {
    this.set({ lines: this.current.lines.filter((l) => l.key !== key) });
  }

  moveLine(key: string, step: -1 | 1): void {
    const lines = [...this.current.lines];
    const from = lines.findIndex((l) => l.key === key);
    const to = from + step;
    if (from < 0 || to < 0 || to >= lines.length) return;
    [lines[from], lines[to]] = [lines[to], lines[from]];
    this.set({ lines });
  }

  /** The input record of the save operations (the shop is the worker's own: it names none). */
  toInput(): DraftInput {
    const s = this.current;
    const purchase = this.type === "purchase";
    const receivesBatch = purchase || this.type === "purchase_order";
    const ownsStock = purchase || this.type === "purchase_order" || this.type === "purchase_return";
    const input: DraftInput = {
      type: this.type,
      partyId: s.partyId ?? "",
      issueDate: s.issueDate,
      isPos: s.isPos,
      discountLevel: s.discountLevel,
      shipping: s.shipping,
    };
    if (s.dueDate) input.dueDate = s.dueDate;
    if (s.overallDiscount) input.overallDiscount = s.overallDiscount;
    const rates = Object.fromEntries(
      Object.entries(s.taxRates).filter(
        ([id, bp]) => s.docTaxIds.includes(id) && this.taxes.find((t) => t.id === id)?.rateBp !== bp,
      ),
    );
    if (Object.keys(rates).length) input.taxRates = rates;
    if (s.adjustment !== 0) input.adjustment = s.adjustment;
    for (const key of ["note", "terms", "headNote", "footNote"] as const) {
      const text = s[key].trim();
      if (text) input[key] = text;
    }
    if (s.signature) input.signature = s.signature;
    if (s.images.length) {
      input.images = s.images;
      input.imageShowOnPdf = s.imageShowOnPdf;
      input.imageSize = s.imageSize;
      input.imageDescription = s.imageDescription.trim();
    }
    if (s.shipTo.trim()) input.shipTo = s.shipTo.trim();
    if (s.hideShipTo) input.hideShipTo = true;
    if (s.customValues.some((v) => v.value.trim())) input.customFields = s.customValues;
    input.lines = s.lines.map((l) => {
      const line: DraftInputLine = {
        productId: l.productId ?? null,
        description: l.description,
        qty: l.qty,
        rate: l.rate,
        taxIds: l.taxIds,
      };
      if (l.lineId) line.lineId = l.lineId;
      if (l.unit !== undefined) line.unit = l.unit;
      if (l.discount) line.discount = l.discount;
      if (l.sourceLineId) line.sourceLineId = l.sourceLineId;
      if (l.buildId && l.buildPartId) {
        line.buildId = l.buildId;
        line.buildPartId = l.buildPartId;
      }
      if (purchase) {
        if (l.serialNames?.length) line.serials = l.serialNames;
      } else if (l.serialIds?.length) {
        line.serialIds = l.serialIds;
      }
      if (receivesBatch) {
        if (l.batch && l.batch.batchNo.trim()) {
          line.batch = { batchNo: l.batch.batchNo, expiryOn: l.batch.expiryOn ?? null, madeOn: l.batch.madeOn ?? null };
        }
      } else {
        const picks = (l.batchPicks ?? []).filter((p) => p.qty > 0).map((p) => ({ batchId: p.batchId, qty: p.qty }));
        if (picks.length) line.batchPicks = picks;
      }
      if (l.customValues?.some((v) => v.value.trim())) line.customFields = l.customValues;
      if (ownsStock && "partnerId" in l) line.partnerId = l.partnerId ?? null;
      if (l.technician) line.technician = { staffId: l.technician.staffId, commission: l.technician.commission };
      if (l.taxRates && Object.keys(l.taxRates).length) line.taxRates = l.taxRates;
      return line;
    });
    return input;
  }
}
