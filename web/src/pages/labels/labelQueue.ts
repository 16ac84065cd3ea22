// The print queue of the labels page as plain functions: adding rows (a product already
// queued gains copies), copies kept to 1..999, the totals line and the notes of a job.
import type { LabelProblem, LabelRow, QueueItem } from "./queries";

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
