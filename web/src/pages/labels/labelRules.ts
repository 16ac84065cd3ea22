// The labels page's decisions apart from its components: what a failed print says, whether
// a design prints on sheets, the start slot typed, the totals line's page part, the job a
// print leaves in the history, the sample the test label shows and a queue item's warranty
// within its unit's longest. Pure functions, run on the page's thread.
import { errorText, fillText, messageText } from "../../strings/messages";
import type { LabelDesign, LabelPages, LabelSettings, QueueItem } from "./queries";

export const MAX_LABELS = 20000;
const NO_PRINTER = "The chosen printer is not on this PC. Choose another in Label design, More options.";
// The history keeps the last 20 jobs, each with its first 30 items.
const HISTORY_JOBS = 20;
const JOB_ITEMS = 30;

export function failureText(failure: unknown): string {
  const code = typeof failure === "object" && failure !== null && "code" in failure ? String(failure.code) : "";
  if (code === "print.no_printer") return NO_PRINTER;
  if (code === "labels.too_many") return fillText(messageText(code), { max: MAX_LABELS.toLocaleString("en-US") });
  if (code !== "") return errorText(failure);
  const text = failure instanceof Error ? failure.message : "";
  if (text === "print.no_printer") return NO_PRINTER;
  return text.includes(".") ? errorText({ code: text }) : "Could not print the labels";
}

// Sheet presets start with "s"; a custom size is a sheet when it says so. Only sheets have
// a start position and count their pages as sheets.
export const isSheet = (design: LabelDesign | null) =>
  (design?.preset ?? "").startsWith("s") || (design?.preset === "custom" && design.custom.kind === "sheet");

// The start slot as typed: a whole number from 1.
export const startAt = (typed: string) => Math.max(1, Math.floor(Number(typed) || 1));

// The totals line after "n products, n labels": the sheets, or the roll.
export const pagesNote = (pages: LabelPages | null, sheet: boolean) =>
  pages ? (sheet ? `, ${pages.pages} ${pages.pages === 1 ? "sheet" : "sheets"}` : ` on the roll`) : "";

// The settings after a print: the job first in the history, the design as printed.
export function afterPrint(settings: LabelSettings, design: LabelDesign, queue: QueueItem[], built: LabelPages, at: number): LabelSettings {
  const job = {
    at,
    size: built.size,
    total: built.labels,
    items: queue.slice(0, JOB_ITEMS).map((q) => ({ id: q.row.id, name: q.row.name, copies: q.copies, ...(q.purchase ? { purchase: q.purchase } : {}) })),
  };
  return { ...settings, design, history: [job, ...settings.history].slice(0, HISTORY_JOBS), lastPrintedAt: job.at };
}

// The test label shows the queue's first item, else this sample.
export const SAMPLE_ITEM: QueueItem = {
  row: {
    id: "sample",
    name: "Sample product",
    code: "SKU-001",
    barcode: "4006381333931",
    rate: 150000,
    onHand: null,
    variant: "Black / M",
    trackSerials: false,
    category: null,
    createdAt: 0,
    updatedAt: 0,
    warrantyValue: 12,
    warrantyUnit: "months",
  },
  copies: 1,
};

// The warranty a queue item's labels show, the product's unless changed here; the longest
// a product may hold in each unit.
export type Warranty = { value: number; unit: string };
export const WARRANTY_MAX: Record<string, number> = { days: 3650, months: 120, years: 10 };

export const shownWarranty = (item: QueueItem): Warranty =>
  item.warranty ?? { value: item.row.warrantyValue, unit: item.row.warrantyUnit in WARRANTY_MAX ? item.row.warrantyUnit : "months" };

// A typed value, whole and within the unit; null when it is no number.
export function typedWarranty(shown: Warranty, typed: string): Warranty | null {
  const n = Math.floor(Number(typed));
  return Number.isFinite(n) ? { value: Math.min(WARRANTY_MAX[shown.unit], Math.max(0, n)), unit: shown.unit } : null;
}

// Another unit keeps the value, cut to that unit's longest.
export const warrantyInUnit = (shown: Warranty, unit: string): Warranty => ({ value: Math.min(WARRANTY_MAX[unit], shown.value), unit });
