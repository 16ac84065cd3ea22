import { describe, expect, it } from "vitest";
import { DraftModel, withQty, type OfferedTax } from "./draftModel";

const tax = (id: string, rateBp: number, more: Partial<OfferedTax> = {}): OfferedTax => ({
  id,
  name: id.toUpperCase(),
  rateBp,
  inclusive: false,
  withholding: false,
  defaultChecked: false,
  level: "overall",
  rates: [rateBp],
  ...more,
});

const TAXES = [
  tax("vat", 1500, { defaultChecked: true, rates: [800, 1500] }),
  tax("nbt", 200),
  tax("svc", 1000, { level: "item", defaultChecked: true }),
];
const pen = { id: "pen", name: "Pen", unit: "pcs", code: "P1", saleRate: 250 };

function model() {
  return new DraftModel("invoice", TAXES, {}, "2026-01-02");
}

describe("DraftModel", () => {
  it("starts from the defaults and knows what is missing", () => {
    const m = model();
    expect(m.state.issueDate).toBe("2026-01-02");
    expect(m.state.docTaxIds).toEqual(["vat"]);
    expect(m.defaultTaxIds).toEqual(["vat", "svc"]);
    expect(m.valid).toBe("party");
    m.setParty("ann");
    expect(m.valid).toBe("lines");
    expect(m.dirty).toBe(true);
  });

  it.each<[string, (m: DraftModel, first: string) => void, boolean]>([
    ["nothing", () => undefined, false],
    ["shipping set and set back", (m) => (m.setShipping(500), m.setShipping(0)), false],
    ["shipping set", (m) => m.setShipping(500), true],
    ["a line's quantity", (m, first) => m.setLineQty(first, 3000), true],
    ["a line's quantity set back", (m, first) => (m.setLineQty(first, 3000), m.setLineQty(first, 1000)), false],
    ["a line moved", (m, first) => m.moveLine(first, 1), true],
    ["a line removed", (m, first) => m.removeLine(first), true],
    [
      "a line removed and put back",
      (m, first) => {
        const line = m.state.lines[0];
        m.removeLine(first);
        m.restoreLine(line, 0);
      },
      false,
    ],
    ["the note", (m) => m.setNote("x"), true],
    ["a discount set and cleared", (m) => (m.setOverallDiscount({ kind: "amount", minor: 100 }), m.setOverallDiscount(undefined)), false],
  ])("tells a change from the stored draft: %s", (_name, edit, dirty) => {
    const stored = new DraftModel("invoice", TAXES, {
      partyId: "ann",
      lines: [
        { key: "a", description: "Pen", qty: 1000, rate: 250, taxIds: [] },
        { key: "b", description: "Ink", qty: 2000, rate: 90, taxIds: [] },
      ],
    }, "2026-01-02");
    edit(stored, stored.state.lines[0].key);
    expect(stored.dirty).toBe(dirty);
  });

  it("computes live totals with the document rates and reports a failure by its key", () => {
    const m = model();
    m.addProduct(pen, "saleRate");
    m.addProduct(pen, "saleRate"); // same product, no note: one more unit on the line
    expect(m.state.lines).toHaveLength(1);
    expect(m.state.lines[0].qty).toBe(2000);
    expect(m.totals.total).toBe(575);
    m.setTaxRate("vat", 800);
    expect(m.totals.total).toBe(540);
    m.setAdjustment(-541);
    expect(m.totalsError).toBe("document.adjustment_too_large");
    expect(m.totals.total).toBe(0);
  });

  it("choosing an item-level tax replaces the document taxes and every line follows", () => {
    const m = model();
    m.addLine({ description: "a", qty: 1000, rate: 100 });
    m.addLine({ description: "b", qty: 1000, rate: 100, taxIds: ["nbt"] });
    m.setDocTaxIds(["vat", "nbt", "svc"]);
    expect(m.state.docTaxIds).toEqual(["svc"]);
    expect(m.state.lines.map((l) => l.taxIds)).toEqual([["svc"], ["svc"]]);
    m.setDocTaxIds([]);
    expect(m.state.lines.map((l) => l.taxIds)).toEqual([["svc"], ["svc"]]);
    // With no document taxes a new line takes the default item-level taxes.
    m.addLine({ description: "c", qty: 1000, rate: 1 });
    expect(m.state.lines[2].taxIds).toEqual(["svc"]);
  });

  it("a document rate set back to the tax's own rate sends no taxRates", () => {
    const m = model();
    m.addLine({ description: "a", qty: 1000, rate: 100, taxRates: { vat: 800 } });
    m.setTaxRate("vat", 800);
    expect(m.toInput().taxRates).toEqual({ vat: 800 });
    expect(m.state.lines[0].taxRates).toEqual({});
    m.setTaxRate("vat", 1500);
    expect(m.toInput()).not.toHaveProperty("taxRates");
  });

  it("moves lines by one place and nothing at either end", () => {
    const m = model();
    const a = m.addLine({ description: "a", qty: 1000, rate: 1 });
    const b = m.addLine({ description: "b", qty: 1000, rate: 1 });
    m.moveLine(a, -1);
    expect(m.state.lines.map((l) => l.key)).toEqual([a, b]);
    m.moveLine(a, 1);
    expect(m.state.lines.map((l) => l.key)).toEqual([b, a]);
    m.moveLine(a, 1);
    expect(m.state.lines.map((l) => l.key)).toEqual([b, a]);
    expect([a, b]).toEqual(["line-1", "line-2"]);
  });

  it("places serial units on lines and ignores a unit already on any line", () => {
    const m = model();
    m.addSerial(pen, "saleRate", { id: "s1", serial: "A1" });
    m.addSerial(pen, "saleRate", { id: "s2", serial: "A2" });
    expect(m.state.lines).toHaveLength(1);
    expect(m.state.lines[0]).toMatchObject({ qty: 2000, serialIds: ["s1", "s2"], serialNames: ["A1", "A2"] });
    const ink = { id: "ink", name: "Ink", saleRate: 10 };
    m.addSerial(ink, "saleRate", { id: "s1", serial: "A1" });
    expect(m.state.lines).toHaveLength(1);
  });

  it("keeps a price cut consistent as the quantity changes, or drops it when edited by hand", () => {
    const cut = { key: "k", description: "x", qty: 2000, rate: 1000, cutPerUnit: 150, taxIds: [] as string[] };
    expect(withQty({ ...cut, discount: { kind: "amount", minor: 300 } }, 3000)).toMatchObject({
      qty: 3000,
      cutPerUnit: 150,
      discount: { kind: "amount", minor: 450 },
    });
    const byHand = withQty({ ...cut, discount: { kind: "amount", minor: 299 } }, 3000);
    expect(byHand).toMatchObject({ qty: 3000, discount: { kind: "amount", minor: 299 } });
    expect(byHand).not.toHaveProperty("cutPerUnit");
    expect(withQty({ ...cut, discount: { kind: "percent", bp: 100 } }, 3000)).not.toHaveProperty("cutPerUnit");
  });

  it("sends custom values only when one is filled, then all of them", () => {
    const m = model();
    m.setCustomValue("PO", " ");
    m.setCustomValue("Ref", "");
    expect(m.toInput()).not.toHaveProperty("customFields");
    m.setCustomValue("Ref", "R-9");
    expect(m.toInput().customFields).toEqual([
      { label: "PO", value: " " },
      { label: "Ref", value: "R-9" },
    ]);
  });

  it("builds the input record the save operations take", () => {
    const m = new DraftModel("purchase", TAXES, { partyId: "acme" }, "2026-01-02");
    m.addLine({ description: "Ink\nblue", qty: 2000, rate: 50, serialNames: ["S1"], serialIds: ["x"], partnerId: null,
      batch: { batchNo: " ", expiryOn: null }, code: "C", listRate: 60, cutPerUnit: 5, service: false });
    m.setImage("a.png");
    m.setImageOptions({ size: "large", description: " pic " });
    m.setNote("  ");
    const input = m.toInput();
    expect(input).toEqual({
      type: "purchase",
      partyId: "acme",
      issueDate: "2026-01-02",
      isPos: false,
      discountLevel: "overall",
      shipping: 0,
      images: ["a.png"],
      imageShowOnPdf: true,
      imageSize: "large",
      imageDescription: "pic",
      lines: [{ productId: null, description: "Ink\nblue", qty: 2000, rate: 50, taxIds: ["vat"], serials: ["S1"],
        partnerId: null }],
    });
    m.setImage(null);
    expect(m.state).toMatchObject({ images: [], imageShowOnPdf: true, imageSize: "small", imageDescription: "" });
  });

  it.each([
    // id, product line?, typed price, what the line holds after
    ["below the list: a cut", "pen", 200, { rate: 250, listRate: 250, cutPerUnit: 50, discount: { kind: "amount", minor: 150 } }],
    ["above the list: a new list rate", "pen", 300, { rate: 300, listRate: 300 }],
    ["a free line keeps its list rate", null, 200, { rate: 200, listRate: 250 }],
  ])("a typed price %s", (_id, productId, price, expected) => {
    const m = model();
    const key = m.addLine({ productId, description: "x", qty: 3000, rate: 250, listRate: 250, discount: { kind: "percent", bp: 100 } });
    m.setLinePrice(key, price);
    expect(m.state.lines[0]).toMatchObject(expected);
    // Only a cut leaves a discount; the typed one goes in every case.
    const cut = "cutPerUnit" in expected;
    expect(Object.hasOwn(m.state.lines[0], "discount")).toBe(cut);
    expect(Object.hasOwn(m.state.lines[0], "cutPerUnit")).toBe(cut);
  });

  it("a new quantity cuts the line's batch picks; a removed line goes back under its key", () => {
    const m = model();
    const a = m.addLine({ description: "a", qty: 4000, rate: 10, batchPicks: [{ batchId: "b1", qty: 3000 }, { batchId: "b2", qty: 1000 }] });
    m.addLine({ description: "b", qty: 1000, rate: 10 });
    m.setLineQty(a, 2000);
    expect(m.state.lines[0].batchPicks).toEqual([{ batchId: "b1", qty: 2000 }]);
    const removed = m.state.lines[0];
    m.removeLine(a);
    m.restoreLine(removed, 0);
    expect(m.state.lines.map((l) => l.key)).toEqual([a, "line-2"]);
    m.moveLineTo(a, 5);
    expect(m.state.lines.map((l) => l.description)).toEqual(["b", "a"]);
  });
});
