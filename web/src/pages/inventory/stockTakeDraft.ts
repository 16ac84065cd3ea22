// The stock take's draft, kept per shop in the page storage under "stocktake.draft." and
// the shop's id: the counts typed so far, read back only where they still make sense.
export const DRAFT_PREFIX = "stocktake.draft.";
// A draft older than 30 days is dropped when the page opens.
export const DRAFT_MAX_AGE_MS = 2_592_000_000;

export interface BatchCount {
  qty: number;
  sys: number;
  batchNo: string;
  expiryOn: string | null;
  fresh?: boolean;
  madeOn?: string | null;
}

export interface StockTakeDraft {
  counts: Record<string, number>;
  batchCounts: Record<string, BatchCount>;
  notes: Record<string, string>;
  savedAt: number;
}

export type DraftReading = { kind: "none" } | { kind: "expired" } | { kind: "restored"; draft: StockTakeDraft };

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export const countOf = (d: Pick<StockTakeDraft, "counts" | "batchCounts">) =>
  Object.keys(d.counts).length + Object.keys(d.batchCounts).length;

export function readDraft(text: string | null, now: number): DraftReading {
  if (text === null) return { kind: "none" };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return { kind: "none" };
  }
  if (!isObject(raw)) return { kind: "none" };
  if (typeof raw.savedAt !== "number" || !Number.isFinite(raw.savedAt)) return { kind: "none" };
  const savedAt = raw.savedAt;
  if (now - savedAt > DRAFT_MAX_AGE_MS) return { kind: "expired" };
  const draft: StockTakeDraft = { counts: {}, batchCounts: {}, notes: {}, savedAt };
  if (isObject(raw.counts)) {
    for (const [id, qty] of Object.entries(raw.counts)) if (isCount(qty)) draft.counts[id] = qty;
  }
  if (isObject(raw.batchCounts)) {
    for (const [key, row] of Object.entries(raw.batchCounts)) {
      if (!isObject(row) || !isCount(row.qty) || !Number.isSafeInteger(row.sys) || typeof row.batchNo !== "string") continue;
      const count: BatchCount = {
        qty: row.qty,
        sys: row.sys as number,
        batchNo: row.batchNo,
        expiryOn: typeof row.expiryOn === "string" ? row.expiryOn : null,
      };
      if (row.fresh === true && row.sys === 0) {
        count.fresh = true;
        count.madeOn = typeof row.madeOn === "string" ? row.madeOn : null;
      }
      draft.batchCounts[key] = count;
    }
  }
  if (isObject(raw.notes)) {
    for (const [id, note] of Object.entries(raw.notes)) if (typeof note === "string" && note.trim() !== "") draft.notes[id] = note;
  }
  return countOf(draft) === 0 ? { kind: "none" } : { kind: "restored", draft };
}
