// The CCTV pages' rules as pure functions: the names of statuses, the list's tabs, what the
// send and return dialogs start with and send, the completion date's start and minimum, the
// form's checks before it saves and the planned total, and the texts of the warnings.
import { applyBp } from "../../data/money";
import { qtyAmount } from "../../data/qty";
import { messageText } from "../../strings/messages";
import type { AnswerOf } from "../../data/operations";
import type {
  CctvCommission,
  CctvDiscount,
  CctvEntry,
  CctvItemInput,
  CctvMoveLine,
  CctvProjectInput,
  CctvRow,
  CctvSiteItem,
  CctvWarranty,
  ProductRecord,
  ProductTax,
} from "../../data/operations.generated";

export type CctvStatus = CctvRow["status"];
export type ListTab = "active" | "all" | CctvStatus;

/** The project as its page reads it. */
export interface CctvProjectView {
  id: string;
  number: string;
  name: string;
  site: string | null;
  partyId: string;
  partyName: string;
  partyPhone: string | null;
  status: CctvStatus;
  startedOn: string;
  completedOn: string | null;
  note: string | null;
  version: number;
  items: (CctvSiteItem & { serialPicks: string[]; batchTracked: boolean })[];
  entries: CctvEntry[];
  advances: { id: string; amount: number; paidOn: string; voucherNo: string | null; applied: boolean }[];
  invoice: { id: string; number: string | null; status: string; total: number } | null;
  otherInvoices: string[];
  warnings: string[];
  methods: { id: string; name: string }[];
  defaultMethodId: string | null;
}

export const STATUSES: CctvStatus[] = ["open", "at_site", "completed", "void"];

export const STATUS_LABELS: Record<CctvStatus, string> = {
  open: "Open",
  at_site: "At Site",
  completed: "Completed",
  void: "Cancelled",
};

export type Tone = "success" | "warning" | "danger" | "neutral" | "pending";
export const STATUS_TONES: Record<CctvStatus, Tone> = {
  open: "neutral",
  at_site: "pending",
  completed: "success",
  void: "danger",
};

export function listTabs(counts: Record<string, number> | undefined): { tab: ListTab; label: string; count: number }[] {
  const of = (key: string) => counts?.[key] ?? 0;
  return [
    { tab: "active", label: "Active", count: of("active") },
    { tab: "all", label: "All", count: of("all") },
    ...STATUSES.map((s) => ({ tab: s, label: STATUS_LABELS[s], count: of(s) })),
  ];
}

/** A project takes sends, returns, remaining notes, advances and edits only while open or at the site without an invoice. */
export function changeable(p: Pick<CctvProjectView, "status" | "invoice">): boolean {
  return (p.status === "open" || p.status === "at_site") && p.invoice === null;
}

const UNIT = 1000;

/** One row of the send or return dialog: the quantity typed and the serial numbers ticked. */
export interface MoveRow {
  itemId: string;
  productId: string;
  description: string;
  most: number;
  qty: number | null;
  serialChoices: string[];
  serialIds: string[];
  // A send of a batch-tracked product may name the batches it takes; none: the batch rules choose.
  batchTracked: boolean;
  batchPicks: BatchChoice[];
}

/** A batch a send takes, with what the picker shows of it. */
export interface BatchChoice {
  batchId: string;
  qty: number;
  batchNo?: string;
  expiryOn?: string | null;
}

/**
 * The send dialog's rows: every item that is not a service and has something left to send,
 * with the quantity left and as many of its stored serial picks (not already at the site) as
 * whole units left.
 */
export function sendRows(items: CctvProjectView["items"]): MoveRow[] {
  const rows: MoveRow[] = [];
  for (const item of items) {
    if (item.service) continue;
    const left = item.qty - item.atSite;
    if (left <= 0) continue;
    const choices = item.serialPicks.filter((s) => !item.serialIds.includes(s));
    rows.push({
      itemId: item.id,
      productId: item.productId,
      description: item.description,
      most: left,
      qty: left,
      serialChoices: choices,
      serialIds: choices.slice(0, Math.floor(left / UNIT)),
      batchTracked: item.batchTracked,
      batchPicks: [],
    });
  }
  return rows;
}

/** The return dialog's rows: the items at the site, each starting at its noted remaining quantity. */
export function returnRows(items: CctvProjectView["items"]): MoveRow[] {
  return items
    .filter((i) => i.atSite > 0)
    .map((i) => ({
      itemId: i.id,
      productId: i.productId,
      description: i.description,
      most: i.atSite,
      qty: i.remaining !== null ? Math.min(i.remaining, i.atSite) : 0,
      serialChoices: i.serialIds,
      serialIds: [],
      batchTracked: false,
      batchPicks: [],
    }));
}

/**
 * A scanned serial number in the return dialog: ticked on the row whose site holds it, with the
 * row's quantity raised to hold every ticked number; null when no row holds it.
 */
export function scanReturn(rows: MoveRow[], code: string, texts: ReadonlyMap<string, string>): MoveRow[] | null {
  const key = code.trim().toLowerCase();
  if (key === "") return null;
  for (const r of rows) {
    const id = r.serialChoices.find((s) => (texts.get(s) ?? s).trim().toLowerCase() === key);
    if (id === undefined) continue;
    const serialIds = r.serialIds.includes(id) ? r.serialIds : [...r.serialIds, id];
    const qty = Math.min(r.most, Math.max(r.qty ?? 0, serialIds.length * UNIT));
    return rows.map((x) => (x.itemId === r.itemId ? { ...x, serialIds, qty } : x));
  }
  return null;
}

/** "Return all": every unit at the site with every serial number there. */
export function returnAll(rows: MoveRow[]): MoveRow[] {
  return rows.map((r) => ({ ...r, qty: r.most, serialIds: [...r.serialChoices] }));
}

export type MoveProblem = { itemId: string | null; text: string };

/** The lines a send or return sends, or the first thing wrong with the rows. */
export function moveLines(rows: MoveRow[], kind: "send" | "return"): CctvMoveLine[] | MoveProblem {
  const lines: CctvMoveLine[] = [];
  for (const r of rows) {
    if (r.qty === null || r.qty === 0) continue;
    if (r.qty < 0 || r.qty > r.most) {
      return {
        itemId: r.itemId,
        text: messageText(kind === "send" ? "cctv.send_exceeds_qty" : "cctv.return_exceeds_sent"),
      };
    }
    if (r.serialIds.length > Math.floor(r.qty / UNIT)) {
      return { itemId: r.itemId, text: "Tick no more serial numbers than whole units." };
    }
    const picks = r.batchPicks.filter((b) => b.qty > 0);
    if (picks.reduce((sum, b) => sum + b.qty, 0) > r.qty) {
      return { itemId: r.itemId, text: "The batches picked hold more than the quantity to send." };
    }
    lines.push({
      itemId: r.itemId,
      qty: r.qty,
      serialIds: r.serialIds,
      ...(picks.length > 0 ? { batchPicks: picks.map((b) => ({ batchId: b.batchId, qty: b.qty })) } : {}),
    });
  }
  if (lines.length === 0) {
    return { itemId: null, text: kind === "send" ? messageText("cctv.nothing_to_send") : "Enter a quantity to return." };
  }
  return lines;
}

/** The latest date of a send or return that is not undone, or null. */
export function lastMoveDate(entries: CctvEntry[]): string | null {
  let last: string | null = null;
  for (const e of entries) {
    if (!e.undone && (last === null || e.occurredOn > last)) last = e.occurredOn;
  }
  return last;
}

/** The completion date's start (the later of today and the last move) and its minimum. */
export function completionDate(entries: CctvEntry[], today: string): { start: string; min: string | null } {
  const min = lastMoveDate(entries);
  return { start: min !== null && min > today ? min : today, min };
}

/** The refusal of a completion date, or null when it may be used. */
export function completionDateProblem(date: string | null, min: string | null): string | null {
  if (date === null) return "Enter the completion date.";
  if (min !== null && date < min) return messageText("cctv.date_before_moves");
  return null;
}

/** The parsed remaining-quantity rows: null clears the note; a quantity above what is at the site is refused. */
export function remainingProblem(qty: number | null, atSite: number): string | null {
  if (qty === null) return null;
  return qty < 0 || qty > atSite ? messageText("cctv.remaining_invalid") : null;
}

// The form.

/** What an item takes from its product: its taxes, its warranty (none for a service), whether it is a service, tracks serial numbers and keeps stock. */
export interface ProductDefaults {
  taxIds: string[];
  warranty: CctvWarranty | null;
  service: boolean;
  trackSerials: boolean;
  inventory: boolean;
}

const WARRANTY_UNITS: readonly string[] = ["days", "months", "years"];

export function productDefaultsOf(product: ProductRecord | null, taxes: ProductTax[]): ProductDefaults {
  const service = product?.kind === "service";
  const warranty =
    product && !service && product.warrantyValue > 0 && WARRANTY_UNITS.includes(product.warrantyUnit)
      ? { value: product.warrantyValue, unit: product.warrantyUnit as CctvWarranty["unit"] }
      : null;
  return {
    taxIds: taxes.map((t) => t.taxId),
    warranty,
    service,
    trackSerials: !service && (product?.trackSerials ?? false),
    inventory: !service && (product?.inventoryEnabled ?? false),
  };
}

/** An item of the form: every field the worker stores, so that a save sends back what was not changed. */
export interface FormItem {
  itemId: string | null;
  productId: string;
  name: string;
  note: string;
  qty: number | null;
  rate: number | null;
  discount: CctvDiscount | null;
  taxIds: string[];
  warranty: CctvWarranty | null;
  serialIds: string[];
  technicianId: string | null;
  commission: CctvCommission | null;
  service: boolean;
  trackSerials: boolean;
  // Stock on hand of an inventory product; null for services and products without stock.
  onHand: number | null;
}

export interface CctvFormState {
  name: string;
  site: string;
  partyId: string | null;
  startedOn: string | null;
  note: string;
  items: FormItem[];
}

export type FormField = "name" | "party" | "startedOn" | `item:${number}`;

export type CctvFormData = AnswerOf<"cctvForm">;

/** The description's first line is the product's name; the lines after it are the item's note. */
export function splitDescription(description: string): { name: string; note: string } {
  const at = description.indexOf("\n");
  return at < 0 ? { name: description, note: "" } : { name: description.slice(0, at), note: description.slice(at + 1) };
}

/** The form as the worker's form data opens it: a new project, or the stored project with every item field. */
export function formStart(data: Pick<CctvFormData, "project" | "items"> | null, today: string): CctvFormState {
  const project = data?.project ?? null;
  if (!data || !project) return { name: "", site: "", partyId: null, startedOn: today, note: "", items: [] };
  return {
    name: project.name,
    site: project.site ?? "",
    partyId: project.partyId,
    startedOn: project.startedOn,
    note: project.note ?? "",
    items: data.items.map((i) => ({
      itemId: i.itemId,
      productId: i.productId,
      name: i.name,
      note: i.note,
      qty: i.qty,
      rate: i.rate,
      discount: i.discount,
      taxIds: i.taxIds,
      warranty: i.warranty,
      serialIds: i.serialIds,
      technicianId: i.technicianId,
      commission: i.commission,
      service: i.service,
      trackSerials: i.trackSerials,
      onHand: i.onHand,
    })),
  };
}

/** A new item of a product: its sale price, its taxes and warranty, one unit. */
export function newItem(product: { id: string; name: string; saleRate: number }, defaults: ProductDefaults, onHand: number | null): FormItem {
  return {
    itemId: null,
    productId: product.id,
    name: product.name,
    note: "",
    qty: UNIT,
    rate: product.saleRate,
    discount: null,
    taxIds: defaults.taxIds,
    warranty: defaults.warranty,
    serialIds: [],
    technicianId: null,
    commission: null,
    service: defaults.service,
    trackSerials: defaults.trackSerials,
    onHand: defaults.inventory ? onHand : null,
  };
}

/** The first thing the form must have before saving, in the order of the form. */
export function formProblem(form: CctvFormState): { field: FormField; text: string } | null {
  if (form.name.trim() === "") return { field: "name", text: messageText("cctv.name_required") };
  if (form.partyId === null) return { field: "party", text: messageText("cctv.party_required") };
  if (form.startedOn === null) return { field: "startedOn", text: "Enter the start date." };
  for (const [i, item] of form.items.entries()) {
    if (item.qty === null || item.qty <= 0) return { field: `item:${i}`, text: "Enter a quantity above 0." };
    if (item.rate === null || item.rate < 0) return { field: `item:${i}`, text: "Enter a price of 0 or more." };
    const d = item.discount;
    if (d && (d.value < 0 || (d.kind === "percent" ? d.value > 10000 : d.value > qtyAmount(item.rate, item.qty)))) {
      return { field: `item:${i}`, text: "Enter a discount no more than the item's amount." };
    }
    const c = item.service ? item.commission : null;
    if (c && (c.value <= 0 || (c.kind === "percent" && c.value > 10000))) {
      return { field: `item:${i}`, text: messageText("commission.invalid_value") };
    }
    if (item.serialIds.length * UNIT > item.qty) return { field: `item:${i}`, text: "Pick no more serial numbers than whole units." };
  }
  return null;
}

/** An item's discount in money: a percent of its amount, or the amount itself. */
export function itemDiscount(item: Pick<FormItem, "qty" | "rate" | "discount">): number {
  if (item.qty === null || item.rate === null || !item.discount) return 0;
  const amount = qtyAmount(item.rate, item.qty);
  return item.discount.kind === "percent" ? applyBp(amount, item.discount.value) : Math.min(item.discount.value, amount);
}

/** The planned total: every item's quantity times its price, less its discount. */
export function plannedTotal(items: FormItem[]): number {
  return items.reduce((sum, i) => sum + (i.qty !== null && i.rate !== null ? qtyAmount(i.rate, i.qty) - itemDiscount(i) : 0), 0);
}

export function inputOf(form: CctvFormState, version: number | null): CctvProjectInput {
  return {
    name: form.name.trim(),
    site: form.site.trim() || null,
    partyId: form.partyId ?? "",
    startedOn: form.startedOn,
    note: form.note.trim() || null,
    items: form.items.map(
      (i): CctvItemInput => ({
        itemId: i.itemId,
        productId: i.productId,
        note: i.note.trim() || null,
        qty: i.qty ?? 0,
        rate: i.rate ?? 0,
        discount: i.discount,
        taxIds: i.taxIds,
        serialIds: i.serialIds,
        warranty: i.service ? null : i.warranty,
        technicianId: i.service ? i.technicianId : null,
        commission: i.service ? i.commission : null,
      }),
    ),
    expectedVersion: version,
  };
}

/** A payment of the payments tab may be reversed when it is an advance still standing on its own. */
export function reversible(row: { advance: boolean; reversed: boolean; documentId: string | null }): boolean {
  return row.advance && !row.reversed && row.documentId === null;
}

/** The text of a warning of the project page, from the catalogue. */
export function warningText(warning: string): string {
  return messageText(`cctv.warning_${warning}`);
}
