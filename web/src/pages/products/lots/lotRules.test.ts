import { describe, expect, it } from "vitest";
import { batchSummary, expiryLook, imeiValid, repeatedText, serialChip, splitSerials } from "./lotRules";

describe("serial paste split", () => {
  it("splits at line breaks, commas and semicolons, folds, drops empties and sets repeats aside", () => {
    const cases: [string, string, string[], string[], string[]?][] = [
      ["mixed case repeat", "A1,a1;B2", ["A1", "B2"], ["a1"]],
      ["line breaks of every kind", "X1\r\nX2\rX3\nX4", ["X1", "X2", "X3", "X4"], []],
      ["white space folded and trimmed", "  SN \t 1 \n,,;\n  ", ["SN 1"], []],
      ["folded before comparing", "ab  c\nAB C", ["ab c"], ["AB C"]],
      ["repeat of one already listed", "Q1\nq2", ["q2"], ["Q1"], ["q1"]],
      ["nothing but separators", ",;\n\n ;", [], []],
    ];
    for (const [name, text, serials, repeated, existing] of cases) {
      expect(splitSerials(text, existing), name).toEqual({ serials, repeated });
    }
  });

  it("names the first three repeats", () => {
    expect(repeatedText([])).toBeNull();
    expect(repeatedText(["a1"])).toBe("1 repeated: a1");
    expect(repeatedText(["a", "b", "c", "d"])).toBe("4 repeated: a, b, c, …");
  });
});

describe("IMEI check digit", () => {
  it("checks the Luhn sum of 15-digit serials only", () => {
    const cases: [string, boolean | null][] = [
      ["490154203237518", true],
      ["490154203237517", false],
      ["356938035643809", true],
      ["356938035643800", false],
      ["000000000000000", true],
      ["49015420323751", null],
      ["4901542032375180", null],
      ["49015420323751A", null],
      ["", null],
    ];
    for (const [serial, want] of cases) expect(imeiValid(serial), serial).toBe(want);
  });
});

describe("batch expiry", () => {
  const today = "2026-12-15";
  it("is danger once past, warning within the window, plain beyond it", () => {
    const cases: [string | null, number, ReturnType<typeof expiryLook>][] = [
      [null, 30, { tone: null, text: "No expiry date" }],
      ["2026-12-14", 30, { tone: "danger", text: "Expired 14-12-2026" }],
      ["2026-12-15", 30, { tone: "warning", text: "Expires 15-12-2026" }],
      ["2027-01-14", 30, { tone: "warning", text: "Expires 14-01-2027" }],
      ["2027-01-15", 30, { tone: null, text: "Expires 15-01-2027" }],
      ["2026-12-16", 1, { tone: "warning", text: "Expires 16-12-2026" }],
      ["2026-12-17", 1, { tone: null, text: "Expires 17-12-2026" }],
    ];
    for (const [expiry, days, want] of cases) expect(expiryLook(expiry, today, days), `${expiry} ${days}`).toEqual(want);
  });

  it("sums the batches by tone and leaves on hand less the batches outside any", () => {
    const batches = [
      { expiryOn: "2026-12-01", qty: 2000 },
      { expiryOn: "2026-12-20", qty: 1000 },
      { expiryOn: null, qty: 500 },
      { expiryOn: "2026-11-01", qty: 0 },
    ];
    expect(batchSummary(5000, batches, today, 30)).toEqual({ expired: 1, expiring: 1, inDate: 1, empty: 1, unbatched: 1500 });
  });
});

describe("serial state chip", () => {
  it("has one tone a state, and a void serial at a site shows the site", () => {
    expect(serialChip("in_stock")).toEqual({ tone: "success", label: "In stock" });
    expect(serialChip("sold")).toEqual({ tone: "neutral", label: "Sold" });
    expect(serialChip("faulty")).toEqual({ tone: "warning", label: "Faulty" });
    expect(serialChip("void")).toEqual({ tone: "danger", label: "Void" });
    expect(serialChip("void", "CCTV-7")).toEqual({ tone: "warning", label: "CCTV-7" });
    expect(serialChip("sold", "CCTV-7")).toEqual({ tone: "neutral", label: "Sold" });
  });
});
