import { describe, expect, it } from "vitest";
import {
  buildActions,
  changeParts,
  coverLeft,
  FINAL_PRICE_CLEARED,
  finalPriceNote,
  formTotals,
  lineAmount,
  marginText,
  placeSerial,
  priceBox,
  spreadBuildPrice,
  stillToDo,
  warrantyTextValid,
  type ActionState,
  type BoxTax,
  type FormPart,
  type SerialNeed,
} from "./buildRules";

const money = (minor: number) => (minor / 100).toFixed(2);

describe("build rules", () => {
  it.each([
    [1800000, 2000000, "A discount of 2000.00 on the parts."],
    [2100000, 2000000, "A markup of 1000.00 over the parts."],
    [2000000, 2000000, "The same as the parts."],
    [0, 1, "A discount of 0.01 on the parts."],
  ])("agreed %i against parts %i", (agreed, parts, text) => {
    expect(finalPriceNote(agreed, parts, money)).toBe(text);
  });

  it.each([
    ["2026-03-01", "2026-03-01", "Ends today"],
    ["2026-03-02", "2026-03-01", "1 day left"],
    ["2026-03-01", "2026-02-01", "28 days left"],
    ["2027-03-01", "2026-03-01", "365 days left"],
    ["2026-02-28", "2026-03-01", "Expired"],
  ])("a cover ending %s on %s", (endOn, today, text) => {
    expect(coverLeft(endOn, today)).toBe(text);
  });

  it.each([
    [null, "—"],
    [1234, "12.34%"],
    [-505, "-5.05%"],
    [0, "0.00%"],
  ])("margin %s", (bp, text) => {
    expect(marginText(bp)).toBe(text);
  });

  const state = (extra: Partial<ActionState>): ActionState => ({
    status: "draft",
    partCount: 2,
    documentCount: 0,
    hasSale: false,
    ...extra,
  });
  const all = { create: true, void: true };
  it.each([
    ["a fresh draft", state({}), all, ["edit", "duplicate", "delete", "estimate", "sell", "cancel", "preview"]],
    ["a draft with an estimate made", state({ documentCount: 1 }), all, ["edit", "duplicate", "estimate", "sell", "cancel", "preview"]],
    ["a draft without parts", state({ partCount: 0 }), all, ["edit", "duplicate", "delete", "cancel"]],
    ["an estimated build", state({ status: "estimated", documentCount: 1 }), all, ["duplicate", "estimate", "sell", "cancel", "preview"]],
    ["a sold build", state({ status: "sold", documentCount: 1, hasSale: true }), all, ["duplicate", "voidSale", "returnParts", "returnWhole"]],
    ["a cancelled build", state({ status: "void" }), all, ["duplicate", "restore"]],
    ["a sold build for a cashier", state({ status: "sold", hasSale: true }), { create: true, void: false }, ["duplicate", "returnParts", "returnWhole"]],
    ["a draft for someone who may only look", state({}), { create: false, void: false }, ["preview"]],
  ])("%s", (_id, s, rights, actions) => {
    expect(buildActions(s, rights)).toEqual(actions);
  });
});

const part = (extra: Partial<FormPart>): FormPart => ({
  key: "k",
  id: null,
  productId: "p",
  description: "Part",
  service: false,
  tracksSerials: false,
  qty: 1000,
  unitPrice: 0,
  discount: null,
  warranty: null,
  taxIds: null,
  taxRates: {},
  productTaxIds: [],
  unitCost: null,
  serials: { ids: [], names: [] },
  note: "",
  ...extra,
});

describe("the build form's price box", () => {
  const parts = [
    part({ unitPrice: 1000000 }),
    part({ unitPrice: 500000, qty: 2000, discount: { kind: "amount", minor: 100000 } }),
    part({ unitPrice: 200000, service: true, discount: { kind: "percent", bp: 1000 } }),
  ];
  it.each([
    ["the parts' own discounts", null, null, true, { partsTotal: 2000000, servicesTotal: 200000, discount: 120000, price: 2080000 }],
    ["a build discount on what they leave", null, { kind: "percent", bp: 1000 }, true, { partsTotal: 2000000, servicesTotal: 200000, discount: 328000, price: 1872000 }],
    ["a build discount ignored when items are discounted", null, { kind: "percent", bp: 1000 }, false, { partsTotal: 2000000, servicesTotal: 200000, discount: 120000, price: 2080000 }],
    ["an amount discount capped at what is left", null, { kind: "amount", minor: 9999999 }, true, { partsTotal: 2000000, servicesTotal: 200000, discount: 2200000, price: 0 }],
    ["a typed price below the list", 1800000, null, true, { partsTotal: 2000000, servicesTotal: 200000, discount: 400000, price: 1800000 }],
    ["a typed price above the list", 2500000, null, true, { partsTotal: 2000000, servicesTotal: 200000, discount: 0, price: 2500000 }],
  ] as const)("%s", (_id, manual, discount, overall, totals) => {
    expect(formTotals(parts, manual, discount as never, overall)).toEqual(totals);
  });

  it("rounds each line half up and stays exact past 2^53", () => {
    expect(lineAmount(1500, 333)).toBe(500);
    expect(lineAmount(333, 1)).toBe(0);
    expect(lineAmount(9007199254740991, 1000)).toBe(9007199254740991);
  });

  it("clears a typed price, with its notice, when a part changes", () => {
    const next = [part({ qty: 2000 })];
    expect(changeParts(1800000, next)).toEqual({ parts: next, manualTotal: null, notice: FINAL_PRICE_CLEARED });
    expect(changeParts(null, next)).toEqual({ parts: next, manualTotal: null, notice: null });
  });

  it.each([
    ["3", true],
    ["120", true],
    ["1000", false],
    ["", false],
    ["1.5", false],
    [" 3", false],
  ])("warranty text %j is valid: %s", (text, valid) => {
    expect(warrantyTextValid(text)).toBe(valid);
  });
});

describe("the build price spread over the parts", () => {
  const one = (unitPrice: number, extra: Partial<FormPart> = {}) => part({ unitPrice, ...extra });
  const big3 = [one(1000000), one(500000), one(500000)];
  it.each([
    ["a shortfall becomes discounts in proportion", big3, 1800000, [[1000000, 100000], [500000, 50000], [500000, 50000]], 0],
    ["a markup becomes new rates", big3, 2100000, [[1050000, 0], [525000, 0], [525000, 0]], 0],
    ["free parts of two units leave the price over", [one(0, { qty: 2000 }), one(0, { qty: 2000 })], 10000, [[0, 0], [0, 0]], 10000],
    ["free parts: the first single unit takes the price", [one(0, { qty: 2000 }), one(0), one(0)], 10000, [[0, 0], [10000, 0], [0, 0]], 0],
    ["cents go by largest remainder, ties to the earlier part", [one(1), one(1), one(1)], 100, [[34, 0], [33, 0], [33, 0]], 0],
    // 751 over 3 units rounds down to 250 each; the cent left goes to the single unit.
    ["what whole rates cannot carry goes to a single unit", [one(100, { qty: 3000 }), one(100)], 1001, [[250, 0], [251, 0]], 0],
    ["with no single unit it stays over", [one(100, { qty: 3000 }), one(100, { qty: 2000 })], 1001, [[200, 0], [200, 0]], 1],
  ] as const)("%s", (_id, parts, price, lines, residual) => {
    const spread = spreadBuildPrice([...parts], price);
    expect(spread.residual).toBe(residual);
    expect(spread.lines.map((l) => [l.rate, l.discount?.kind === "amount" ? l.discount.minor : 0])).toEqual(lines);
  });

  it("keeps a part's own discount as it is when nothing is added to it", () => {
    const spread = spreadBuildPrice([one(10000, { discount: { kind: "percent", bp: 1000 } }), one(5000)], 14000);
    expect(spread.lines).toEqual([
      { rate: 10000, discount: { kind: "percent", bp: 1000 } },
      { rate: 5000, discount: null },
    ]);
    // Once the shortfall reaches it, the part's whole discount is sent as an amount.
    expect(spreadBuildPrice([one(10000, { discount: { kind: "percent", bp: 1000 } }), one(5000)], 11200).lines).toEqual([
      { rate: 10000, discount: { kind: "amount", minor: 2800 } },
      { rate: 5000, discount: { kind: "amount", minor: 1000 } },
    ]);
  });

  it("refuses a price without parts, and allows nothing", () => {
    expect(() => spreadBuildPrice([], 10000)).toThrow(expect.objectContaining({ code: "build.no_parts" }));
    expect(spreadBuildPrice([], 0)).toEqual({ lines: [], residual: 0 });
  });
});

describe("the price box's taxes, invoice total, cost and profit", () => {
  const taxes: BoxTax[] = [
    { id: "vat", name: "VAT", rateBp: 1000, inclusive: false, withholding: false },
    { id: "gst", name: "GST", rateBp: 500, inclusive: true, withholding: false },
    { id: "wht", name: "WHT", rateBp: 200, inclusive: false, withholding: true },
  ];
  const ten = { kind: "percent", bp: 1000 } as const;
  it.each([
    [
      // 1,500.00 less 10% is 1,350.00, spread as 100.00 and 50.00 off; VAT on 900.00 and 450.00,
      // 2% withheld from 900.00.
      "a percent build discount, an added and a withheld tax",
      [
        part({ unitPrice: 100000, productTaxIds: ["vat", "wht"], unitCost: 70000 }),
        part({ unitPrice: 25000, qty: 2000, service: true, productTaxIds: ["vat"], unitCost: 10000 }),
      ],
      null,
      ten,
      true,
      {
        partsTotal: 100000, servicesTotal: 50000, discount: 15000, price: 135000,
        taxes: [{ id: "vat", name: "VAT", inclusive: false, amount: 13500 }, { id: "wht", name: "WHT", inclusive: false, amount: -1800 }],
        taxTotal: 13500, invoiceTotal: 146700, cost: 90000, profit: 45000,
      },
    ],
    [
      // 1,100.00 typed over 1,000.00 of parts: rates 660.00 and 440.00, each holding its tax
      // (the first at its own 10%): 60.00 and 20.95.
      "a typed final price with an inclusive tax, costs hidden",
      [
        part({ unitPrice: 60000, taxIds: ["gst"], taxRates: { gst: 1000 }, productTaxIds: ["vat"], unitCost: 50000 }),
        part({ unitPrice: 40000, productTaxIds: ["gst"], unitCost: 30000 }),
      ],
      110000,
      null,
      false,
      {
        partsTotal: 100000, servicesTotal: 0, discount: 0, price: 110000,
        taxes: [{ id: "gst", name: "GST", inclusive: true, amount: 8095 }],
        taxTotal: 8095, invoiceTotal: 110000, cost: null, profit: null,
      },
    ],
    [
      "a price no part can carry is the invoice's adjustment",
      [part({ qty: 2000, productTaxIds: ["vat"] }), part({ qty: 2000 })],
      10000,
      null,
      true,
      {
        partsTotal: 0, servicesTotal: 0, discount: 0, price: 10000,
        taxes: [{ id: "vat", name: "VAT", inclusive: false, amount: 0 }],
        taxTotal: 0, invoiceTotal: 10000, cost: 0, profit: 10000,
      },
    ],
  ] as const)("%s", (_id, parts, manual, discount, showCost, box) => {
    expect(priceBox([...parts], manual, discount, true, taxes, showCost)).toEqual(box);
  });

  it("refuses a part whose tax is gone, and a price without parts", () => {
    expect(() => priceBox([part({ unitPrice: 100, taxIds: ["old"] })], null, null, true, taxes, false)).toThrow(
      expect.objectContaining({ code: "build.part_tax_not_found" }),
    );
    expect(() => priceBox([], 500, null, true, taxes, false)).toThrow(expect.objectContaining({ code: "build.no_parts" }));
  });
});

describe("the sale dialog's serial numbers", () => {
  const needs: SerialNeed[] = [
    { partId: "a", productId: "ssd", productName: "SSD", required: 1, units: 1 },
    { partId: "b", productId: "ssd", productName: "SSD", required: 2, units: 2 },
    { partId: "c", productId: "gpu", productName: "GPU", required: 1, units: 1 },
  ];
  const s = (id: string) => ({ id, serial: id.toUpperCase() });
  it.each([
    ["goes to the first part of its product with room", {}, { ...s("s1"), productId: "ssd" }, undefined, { partId: "a" }],
    ["skips a full part", { a: [s("s1")] }, { ...s("s2"), productId: "ssd" }, undefined, { partId: "b" }],
    ["is refused twice", { a: [s("s1")] }, { ...s("s1"), productId: "ssd" }, undefined, { refused: "S1 is already chosen for this build." }],
    ["is refused twice across parts", { b: [s("s1")] }, { ...s("s1"), productId: "ssd" }, "a", { refused: "S1 is already chosen for this build." }],
    ["is refused when its product's parts are full", { a: [s("s1")], b: [s("s2"), s("s3")] }, { ...s("s4"), productId: "ssd" }, undefined, { refused: "Every SSD of this build has its serial number." }],
    ["is refused for a product not in the build", {}, { ...s("x"), productId: "ram" }, undefined, { refused: "X is not a serial number of a part in this build." }],
    ["picked on a part goes to that part", {}, { ...s("s1"), productId: "ssd" }, "b", { partId: "b" }],
  ] as const)("a serial number %s", (_id, chosen, unit, partId, result) => {
    expect(placeSerial(needs, chosen as never, unit, partId)).toEqual(result);
  });

  it("lists the parts still short", () => {
    expect(stillToDo(needs, { a: [s("s1")], b: [s("s2")] }).map((n) => n.partId)).toEqual(["b", "c"]);
    expect(stillToDo(needs, { a: [s("s1")], b: [s("s2"), s("s3")], c: [s("g")] })).toEqual([]);
  });
});
