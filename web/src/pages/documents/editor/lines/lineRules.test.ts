import { describe, expect, it } from "vitest";
import { cutPicks } from "../../model/draftModel";
import { addedLineExtra, ownerMarks, stockAfter } from "./lineRules";
import { EDITOR_CONFIGS } from "../editorSession";
import type { DraftLine } from "../../model/draftModel";
import { cleanDiscountText, readDiscountText, stockTone, withNote } from "./lineText";

describe("the discount cell's text", () => {
  it.each([
    // id, typed, cleaned, read
    ["plain amount", "300", "300", { kind: "amount", minor: 30000 }],
    ["currency word dropped", "Rs. 12.5", "12.5", { kind: "amount", minor: 1250 }],
    ["comma where the point goes", "12,75", "12.75", { kind: "amount", minor: 1275 }],
    ["group commas dropped", "1,250,000", "1250000", { kind: "amount", minor: 125000000 }],
    ["third decimal dropped", "1.239", "1.23", { kind: "amount", minor: 123 }],
    ["percent anywhere goes last", "%12.5", "12.5%", { kind: "percent", bp: 1250 }],
    ["other script digits", "١٥%", "15%", { kind: "percent", bp: 1500 }],
    ["zero is no discount", "0", "0", undefined],
    ["empty is no discount", "", "", undefined],
    ["above 100 percent", "100.01%", "100.01%", null],
    ["a lone point", ".", ".", null],
  ])("%s", (_id, typed, cleaned, read) => {
    expect(cleanDiscountText(typed)).toBe(cleaned);
    expect(readDiscountText(cleaned)).toEqual(read);
  });
});

describe("stock and owners of the lines", () => {
  it.each([
    [0, 0, "out"],
    [-1000, 2000, "out"],
    [5000, 0, "low"],
    [5001, 0, "ok"],
    [2000, 2000, "low"],
    [2001, 2000, "ok"],
  ])("%d on hand with a minimum of %d is %s", (qty, min, tone) => {
    expect(stockTone(qty, min)).toBe(tone);
  });

  it("counts every line of a product, with a quantity being typed at its live value", () => {
    const lines = [
      { key: "a", productId: "p", qty: 2000 },
      { key: "b", productId: "p", qty: 1000 },
      { key: "c", productId: "q", qty: 1000 },
      { key: "d", productId: null, qty: 9000 },
    ];
    expect(stockAfter(lines, { p: 10000 }, -1, { b: 4000 })).toEqual({ p: 4000 });
    expect(stockAfter(lines, { p: 10000, q: 0 }, 1)).toEqual({ p: 13000, q: 1000 });
  });

  // As the worker lists them: the shop, then the partners oldest first.
  const lots = [
    { partnerId: null, name: null, available: 2000 },
    { partnerId: "early", name: "Early Co", available: 1000 },
    { partnerId: "late", name: "Late Co", available: 5000 },
  ];
  it.each([
    ["within shop stock", 2000, false, []],
    ["shop first, then the oldest partner", 3000, false, ["Shop", "Early Co"]],
    ["then the next partner", 4000, false, ["Shop", "Early Co", "Late Co"]],
    ["buying names every holder", 1000, true, ["Shop", "Early Co", "Late Co"]],
  ])("%s", (_id, qty, buying, marks) => {
    expect(ownerMarks(lots, qty, buying)).toEqual(marks);
  });

  it("cuts batch picks to a quantity in their order", () => {
    const picks = [
      { batchId: "a", qty: 2000 },
      { batchId: "b", qty: 3000 },
      { batchId: "c", qty: 1000 },
    ];
    expect(cutPicks(picks, 3000)).toEqual([
      { batchId: "a", qty: 2000 },
      { batchId: "b", qty: 1000 },
    ]);
    expect(cutPicks(picks, 9000)).toEqual(picks);
  });
});

describe("a line's note", () => {
  const free = { key: "k", description: "Cable\nold note", qty: 1000, rate: 100, taxIds: [] } as DraftLine;
  it.each([
    ["an empty note leaves the name alone", free, "  ", { description: "Cable" }],
    ["a note goes under the name", free, " 2 m\nblack ", { description: "Cable\n2 m\nblack" }],
    ["a part keeps its note apart", { ...free, description: "Board", part: { note: "x" } }, "a\r\nb ", { description: "Board", part: { note: "a\nb" } }],
  ])("%s", (_id, line, note, expected) => {
    expect(withNote(line, note)).toMatchObject(expected);
  });
});

describe("what an added product's line takes besides the product", () => {
  const ann = { staffId: "ann", name: "Ann" };
  const service = { kind: "service", commissionBp: 500, inventoryEnabled: false, ownerPartnerId: null } as const;
  const goods = { kind: "item", commissionBp: 0, inventoryEnabled: true, ownerPartnerId: "p1" } as const;
  const { invoice, delivery_note, purchase } = EDITOR_CONFIGS;
  it.each([
    ["a service on a repair job's bill names its technician", invoice, ann, service, true,
      { technician: { staffId: "ann", name: "Ann", commission: { kind: "percent", value: 500 } } }],
    ["scanned too", invoice, ann, service, false,
      { technician: { staffId: "ann", name: "Ann", commission: { kind: "percent", value: 500 } } }],
    ["a service without commission names no commission", invoice, ann, { ...service, commissionBp: 0 }, true,
      { technician: { staffId: "ann", name: "Ann", commission: null } }],
    ["goods take no technician", invoice, ann, goods, true, {}],
    ["no repair job, no technician", invoice, null, service, true, {}],
    ["a delivery note names none", delivery_note, ann, service, true, {}],
    ["a purchase picks the owner of stock kept", purchase, null, goods, true, { partnerId: "p1" }],
    ["a purchase's service keeps no owner", purchase, null, service, true, { partnerId: null }],
    ["a scanned purchase line takes no owner here", purchase, null, goods, false, {}],
  ] as const)("%s", (_id, config, tech, product, picked, extra) => {
    expect(addedLineExtra(config, tech, product, picked)).toEqual(extra);
  });
});
