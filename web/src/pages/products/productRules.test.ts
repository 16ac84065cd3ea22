import { describe, expect, it } from "vitest";
import { initialsOf, marginOf, offersQuickAdjust, quickAdjustProblem, readView, stockTone, tabsOf, type ProductTab } from "./productRules";

const units = (n: number) => n * 1000;

describe("stock tone", () => {
  it.each([
    ["no minimum, 4 on hand", { inventoryEnabled: true, onHand: units(4), minStock: 0 }, "low"],
    ["no minimum, 5 on hand", { inventoryEnabled: true, onHand: units(5), minStock: 0 }, "low"],
    ["no minimum, 6 on hand", { inventoryEnabled: true, onHand: units(6), minStock: 0 }, "ok"],
    ["no minimum, a fraction above 5", { inventoryEnabled: true, onHand: 5001, minStock: 0 }, "ok"],
    ["at the minimum", { inventoryEnabled: true, onHand: units(10), minStock: units(10) }, "low"],
    ["above the minimum, under 5", { inventoryEnabled: true, onHand: units(3), minStock: units(2) }, "ok"],
    ["nothing on hand", { inventoryEnabled: true, onHand: 0, minStock: 0 }, "out"],
    ["below nought", { inventoryEnabled: true, onHand: -500, minStock: units(2) }, "out"],
    ["no figure yet", { inventoryEnabled: true, onHand: null, minStock: 0 }, "out"],
    ["not tracked", { inventoryEnabled: false, onHand: null, minStock: 0 }, "none"],
  ] as const)("%s", (_name, product, tone) => {
    expect(stockTone(product)).toBe(tone);
  });
});

describe("margin", () => {
  it.each([
    ["sold 150, bought 120", 15000, 12000, { profit: 3000, marginBp: 2000 }],
    ["a loss", 10000, 12500, { profit: -2500, marginBp: -2500 }],
    ["a third, rounded", 300, 200, { profit: 100, marginBp: 3333 }],
    ["no buy rate", 15000, 0, null],
    ["no sale rate", 0, 12000, null],
    ["empty fields", null, 12000, null],
  ] as const)("%s", (_name, sale, buy, margin) => {
    expect(marginOf(sale, buy)).toEqual(margin);
  });
});

describe("quick adjustment", () => {
  const plain = { inventoryEnabled: true, trackSerials: false, batchMode: "off", variantCount: 0 };
  it.each([
    ["a plain stock product", plain, true],
    ["serial numbers", { ...plain, trackSerials: true }, false],
    ["batches", { ...plain, batchMode: "track" }, false],
    ["batches with expiry", { ...plain, batchMode: "track_expiry" }, false],
    ["sizes and colours", { ...plain, variantCount: 2 }, false],
    ["no stock kept", { ...plain, inventoryEnabled: false }, false],
  ] as const)("%s", (_name, product, offered) => {
    expect(offersQuickAdjust(product)).toBe(offered);
  });
});

describe("quick adjustment's refusals", () => {
  const stock = { onHand: units(4), allowNegative: false };
  it.each([
    ["in with a rate", { direction: "in", qty: units(2), rate: 500, invalid: false }, stock, null],
    ["in without a rate", { direction: "in", qty: units(2), rate: null, invalid: false }, stock, "Enter a cost for the stock being added."],
    ["no quantity", { direction: "out", qty: null, rate: null, invalid: false }, stock, "Enter a quantity above 0."],
    ["a quantity of 0", { direction: "out", qty: 0, rate: null, invalid: false }, stock, "Enter a quantity above 0."],
    ["out of all on hand", { direction: "out", qty: units(4), rate: null, invalid: false }, stock, null],
    ["out above on hand", { direction: "out", qty: units(5), rate: null, invalid: false }, stock, "There is not enough stock for this."],
    ["out above on hand, negative allowed", { direction: "out", qty: units(5), rate: null, invalid: false }, { ...stock, allowNegative: true }, null],
    ["a field that does not read", { direction: "in", qty: units(1), rate: 1, invalid: true }, stock, "Correct the numbers first."],
  ] as const)("%s", (_name, input, position, problem) => {
    expect(quickAdjustProblem(input, position)).toBe(problem);
  });
});

describe("card initials and the kept view", () => {
  it.each([
    ["ceylon tea leaves", "CT"],
    ["  soap ", "S"],
    ["ärger über", "ÄÜ"],
    ["", ""],
  ])("%s", (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
  it("reads only grid as grid", () => {
    expect([readView("grid"), readView("list"), readView(null), readView("cards")]).toEqual(["grid", "list", "list", "list"]);
  });
});

describe("tabs", () => {
  const item = { trackSerials: false, batchMode: "off", parentProductId: null, kind: "item" };
  const all = new Set<ProductTab>(["details", "serials", "batches", "variants"]);
  it.each([
    ["a new product", null, ["variants"], ["details"]],
    ["an item showing sizes", item, ["variants"], ["details", "variants"]],
    ["an item without the sizes field", item, [], ["details"]],
    ["a size of another product", { ...item, parentProductId: "p1" }, ["variants"], ["details"]],
    ["a service", { ...item, kind: "service" }, ["variants"], ["details"]],
    ["serials and batches", { ...item, trackSerials: true, batchMode: "track" }, [], ["details", "serials", "batches"]],
  ] as const)("%s", (_name, product, fields, tabs) => {
    expect(tabsOf(product, [...fields], all)).toEqual(tabs);
  });
  it("leaves out the tabs not built", () => {
    expect(tabsOf({ ...item, trackSerials: true }, ["variants"], new Set<ProductTab>(["details", "variants"]))).toEqual(["details", "variants"]);
  });
});
