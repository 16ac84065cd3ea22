import { describe, expect, it } from "vitest";
import { DRAFT_MAX_AGE_MS, readDraft } from "./stockTakeDraft";

const NOW = 1_770_000_000_000;

describe("reading the stock take draft", () => {
  it.each([
    ["missing", null, "none"],
    ["unreadable", "{not json", "none"],
    ["not an object", "[1,2]", "none"],
    ["no count left", JSON.stringify({ counts: { a: -1, b: 1.5, c: "3" }, notes: { a: "x" }, savedAt: NOW }), "none"],
    ["31 days old", JSON.stringify({ counts: { a: 1000 }, savedAt: NOW - 31 * 86_400_000 }), "expired"],
    ["just under 30 days", JSON.stringify({ counts: { a: 1000 }, savedAt: NOW - DRAFT_MAX_AGE_MS }), "restored"],
    ["no date", JSON.stringify({ counts: { a: 1000 } }), "none"],
  ])("%s", (_id, text, kind) => {
    expect(readDraft(text, NOW).kind).toBe(kind);
  });

  it("keeps only counts, batch counts and notes that still make sense", () => {
    const text = JSON.stringify({
      counts: { a: 0, b: -5, c: 2 ** 60, d: 2500 },
      batchCounts: {
        "a:b1": { qty: 3000, sys: 1000, batchNo: "B1", expiryOn: "2026-05-01" },
        "a:b2": { qty: 3000, sys: 1.5, batchNo: "B2" },
        "a:b3": { qty: 3000, sys: 1000, batchNo: 7 },
        "a:new1": { qty: 1000, sys: 0, batchNo: "N", fresh: true, madeOn: "2026-01-01" },
        "a:b4": { qty: 1000, sys: 5000, batchNo: "B4", fresh: true },
      },
      notes: { a: "  ", d: "shelf 3" },
      savedAt: NOW - 1000,
    });
    const reading = readDraft(text, NOW);
    expect(reading).toEqual({
      kind: "restored",
      draft: {
        counts: { a: 0, d: 2500 },
        batchCounts: {
          "a:b1": { qty: 3000, sys: 1000, batchNo: "B1", expiryOn: "2026-05-01" },
          "a:new1": { qty: 1000, sys: 0, batchNo: "N", expiryOn: null, fresh: true, madeOn: "2026-01-01" },
          "a:b4": { qty: 1000, sys: 5000, batchNo: "B4", expiryOn: null },
        },
        notes: { d: "shelf 3" },
        savedAt: NOW - 1000,
      },
    });
  });
});
