// The rules the batch and serial pages share: how typed or pasted serial numbers are split
// and folded, the IMEI check digit, the tone and text of a batch's expiry and the chip of a
// serial's state.
import { formatDateText } from "../../../data/displayFormat";
import type { Tone } from "../../../shell/kit/listPieces";

// As the worker stores a serial or a batch number: white-space runs made one space, trimmed.
export const foldCode = (text: string) => text.replace(/\s+/g, " ").trim();

export interface SplitSerials {
  // New serials, folded, in the order given.
  serials: string[];
  // Pieces that repeat one given before them, or one already in `existing` (ignoring case).
  repeated: string[];
}

// Splits a typed or pasted block at line breaks, commas and semicolons; empty pieces are
// dropped and repeats (ignoring letter case) set aside.
export function splitSerials(text: string, existing: readonly string[] = []): SplitSerials {
  const seen = new Set(existing.map((s) => foldCode(s).toLowerCase()));
  const serials: string[] = [];
  const repeated: string[] = [];
  for (const piece of text.split(/\r\n|[\r\n,;]/)) {
    const serial = foldCode(piece);
    if (serial === "") continue;
    const key = serial.toLowerCase();
    if (seen.has(key)) {
      repeated.push(serial);
      continue;
    }
    seen.add(key);
    serials.push(serial);
  }
  return { serials, repeated };
}

// "1 repeated: A1" — the first three of them named.
export function repeatedText(repeated: readonly string[]): string | null {
  if (repeated.length === 0) return null;
  const named = repeated.slice(0, 3).join(", ");
  return `${repeated.length} repeated: ${named}${repeated.length > 3 ? ", …" : ""}`;
}

// A 15-digit serial is read as an IMEI: its Luhn sum (every second digit from the right
// doubled, 9 taken off above 9) must be a multiple of 10. Null for any other serial.
export function imeiValid(serial: string): boolean | null {
  if (!/^\d{15}$/.test(serial)) return null;
  let sum = 0;
  for (let i = 0; i < 15; i++) {
    let d = serial.charCodeAt(14 - i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

// Days after an ISO date, as an ISO date (calendar days, no clock).
function addDays(iso: string, days: number): string {
  const [y, m, d] = iso.split("-").map(Number);
  const at = new Date(Date.UTC(y, m - 1, d + days));
  return at.toISOString().slice(0, 10);
}

export interface ExpiryLook {
  tone: Tone | null;
  text: string;
}

// Danger once the expiry is past, warning while it falls within the shop's expiring-soon
// window of days from today, no tone otherwise.
export function expiryLook(expiryOn: string | null, today: string, windowDays: number): ExpiryLook {
  if (!expiryOn) return { tone: null, text: "No expiry date" };
  const shown = formatDateText(expiryOn);
  if (expiryOn < today) return { tone: "danger", text: `Expired ${shown}` };
  return { tone: expiryOn <= addDays(today, windowDays) ? "warning" : null, text: `Expires ${shown}` };
}

export type SerialStatus = "in_stock" | "sold" | "faulty" | "void";

export const SERIAL_STATUS_TEXT: Record<SerialStatus, string> = {
  in_stock: "In stock",
  sold: "Sold",
  faulty: "Faulty",
  void: "Void",
};

// The chip of a serial's state; a void serial at an installation site shows the site.
export function serialChip(status: SerialStatus, siteNumber: string | null = null): { tone: Tone; label: string } {
  if (status === "void" && siteNumber) return { tone: "warning", label: siteNumber };
  const tones: Record<SerialStatus, Tone> = { in_stock: "success", sold: "neutral", faulty: "warning", void: "danger" };
  return { tone: tones[status] ?? "neutral", label: SERIAL_STATUS_TEXT[status] ?? status };
}

// The page of a document a batch part or a serial event names.
const DOCUMENT_BASES: Record<string, string> = {
  invoice: "/invoices",
  estimate: "/estimates",
  sale_order: "/sale-orders",
  delivery_note: "/delivery-notes",
  purchase: "/purchases",
  purchase_order: "/purchase-orders",
  sales_return: "/sales-returns",
  purchase_return: "/purchase-returns",
};

export const documentPath = (type: string | null, id: string) =>
  `${(type && DOCUMENT_BASES[type]) || "/invoices"}/${encodeURIComponent(id)}`;

const DOCUMENT_NAMES: Record<string, string> = {
  invoice: "Invoice",
  estimate: "Estimate",
  sale_order: "Sale order",
  delivery_note: "Delivery note",
  purchase: "Purchase",
  purchase_order: "Purchase order",
  sales_return: "Sales return",
  purchase_return: "Purchase return",
};

// What moved a batch's stock: a shift between batches, a document, or an adjustment.
export function batchPartKind(part: { kind: "move" | "assign"; documentType: string | null }): string {
  if (part.kind === "assign") return "Moved between batches";
  if (part.documentType) return DOCUMENT_NAMES[part.documentType] ?? "Document";
  return "Adjustment";
}

export interface BatchSummary {
  expired: number;
  expiring: number;
  inDate: number;
  empty: number;
  // On hand less what the batches hold.
  unbatched: number;
}

// The batches tab's summary: batches with stock by expiry tone, batches without stock,
// and the stock that sits in no batch.
export function batchSummary(
  onHand: number,
  batches: readonly { expiryOn: string | null; qty: number }[],
  today: string,
  windowDays: number,
): BatchSummary {
  const out: BatchSummary = { expired: 0, expiring: 0, inDate: 0, empty: 0, unbatched: onHand };
  for (const b of batches) {
    out.unbatched -= b.qty;
    if (b.qty <= 0) {
      out.empty += 1;
      continue;
    }
    const tone = expiryLook(b.expiryOn, today, windowDays).tone;
    if (tone === "danger") out.expired += 1;
    else if (tone === "warning") out.expiring += 1;
    else out.inDate += 1;
  }
  return out;
}

// The shop's expiring-soon window in days (30 unless set).
export function expiryWindow(settings: Record<string, unknown> | undefined): number {
  const days = settings?.batchExpiryDays;
  return typeof days === "number" && days > 0 ? days : 30;
}
