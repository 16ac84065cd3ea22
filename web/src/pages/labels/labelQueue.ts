// The print queue of the labels page as plain functions: adding rows (a product already
// queued gains copies), copies kept to 1..999, the buttons under the queue, a job queued
// again, the totals line and the notes of a job.
import type { LabelJob, LabelProblem, LabelRow, PurchaseLines, QueueItem } from "./queries";

export const MAX_COPIES = 999;

export const clampCopies = (n: number) => Math.min(MAX_COPIES, Math.max(1, Math.floor(Number.isFinite(n) ? n : 1)));

export function addToQueue(queue: QueueItem[], rows: LabelRow[], copies: (row: LabelRow) => number = () => 1): QueueItem[] {
  const next = queue.map((q) => ({ ...q }));
  for (const row of rows) {
    const found = next.find((q) => q.row.id === row.id);
    if (found) found.copies = clampCopies(found.copies + copies(row));
    else next.push({ row, copies: clampCopies(copies(row)) });
  }
  return next;
}

// Copies = whole units in stock, for the items with at least one.
export const useStockQuantity = (queue: QueueItem[]): QueueItem[] =>
  queue.map((q) => (q.row.onHand !== null && q.row.onHand >= 1000 ? { ...q, copies: clampCopies(q.row.onHand / 1000) } : q));

// "Same for all": every item takes the first item's copies.
export const sameCopiesForAll = (queue: QueueItem[]): QueueItem[] => queue.map((x) => ({ ...x, copies: queue[0].copies }));

// "Fill the page": the last item gains the copies that complete the last page.
export const fillLastPage = (queue: QueueItem[], more: number): QueueItem[] =>
  queue.map((item, i) => (i === queue.length - 1 ? { ...item, copies: item.copies + more } : item));

// The barcodes just generated, on the items they were made for.
export const withBarcodes = (queue: QueueItem[], made: { id: string; barcode: string }[]): QueueItem[] =>
  queue.map((item) => ({ ...item, row: { ...item.row, barcode: made.find((m) => m.id === item.row.id)?.barcode ?? item.row.barcode } }));

// "Print again": the job's items as they were, those of a purchase with its serials again.
// `found` are the job's products still there; `lines` the purchases read again (null when
// one could not be read).
export function againQueue(job: LabelJob, found: LabelRow[], lines: Map<string, PurchaseLines | null>): QueueItem[] {
  return found.map((row) => {
    const item = job.items.find((i) => i.id === row.id);
    const only = item?.purchase ? lines.get(item.purchase)?.only[row.id] : undefined;
    return { row, copies: clampCopies(item?.copies ?? 1), ...(only ? { only } : {}), ...(item?.purchase ? { purchase: item.purchase } : {}) };
  });
}

// Labels the queue makes before the checks: serial-tracked items count their copies too,
// the worker's expansion gives the exact figure.
export const queueLabels = (queue: QueueItem[]) => queue.reduce((sum, q) => sum + q.copies, 0);

function serialList(p: LabelProblem): string {
  const named = (p.serials ?? []).join(", ");
  return p.more ? `${named} and ${p.more} more` : named;
}

export function problemText(p: LabelProblem): string {
  switch (p.kind) {
    case "unnamed":
      return `${p.name}: ${p.n} in stock have no serial number, so they get no label.`;
    case "taken":
      return `${p.name}: not printed, because scanning ${serialList(p)} would not find this product.`;
    case "unencodable":
      return `${p.name}: not printed, ${serialList(p)} cannot be made into a barcode.`;
    case "narrow":
      return `${p.name}: the barcode of ${serialList(p)} is too narrow to scan on this label size. Use a wider label.`;
    case "short":
      return `${p.name}: the bars are too short to scan on this label size. Turn something off or use a taller label.`;
    case "none":
      return `${p.name}: no serial numbers in stock to label.`;
    case "codeTaken":
      return `${p.name}: printed without a barcode, because another product uses the code ${p.code}.`;
    case "codeUnencodable":
      return `${p.name}: printed without a barcode, ${p.code} cannot be made into one.`;
  }
}

export const WARNING_TEXT: Record<string, string> = {
  "scan-narrow": "The barcode is too narrow to scan reliably. Use a larger label, a shorter code or fewer lines.",
  "bar-short": "The bars are shorter than 5 mm and may not scan. Turn something off or use a taller label.",
  "no-fit": "The content does not fit this label. Turn something off or use a larger label.",
  "barcode-unsupported": "This barcode text cannot be drawn. Use ASCII letters and digits only.",
  "grid-wider": "The labels are wider than the page.",
  "grid-taller": "The labels are taller than the page.",
};
