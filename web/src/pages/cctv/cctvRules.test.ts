import { describe, expect, it } from "vitest";
import type { ProductRecord } from "../../data/operations.generated";
import type { CctvEntry } from "./queries";
import {
  completionDate,
  completionDateProblem,
  formProblem,
  formStart,
  inputOf,
  moveLines,
  plannedTotal,
  productDefaultsOf,
  remainingProblem,
  returnAll,
  returnRows,
  scanReturn,
  sendRows,
  type CctvFormState,
  type FormItem,
  type CctvProjectView,
  type MoveRow,
} from "./cctvRules";

type Item = CctvProjectView["items"][number];
const item = (id: string, extra: Partial<Item> = {}): Item => ({
  id,
  position: 1,
  productId: `p-${id}`,
  description: `Camera ${id}`,
  unit: "pcs",
  qty: 4000,
  rate: 10000,
  service: false,
  sent: 0,
  returned: 0,
  atSite: 0,
  serialIds: [],
  remaining: null,
  billed: 0,
  serialPicks: [],
  batchTracked: false,
  ...extra,
});

const entry = (occurredOn: string, undone = false): CctvEntry => ({
  entryId: occurredOn,
  kind: "send",
  occurredOn,
  note: null,
  undone,
  lines: [],
});

const formItem = (extra: Partial<FormItem> = {}): FormItem => ({
  itemId: null,
  productId: "cam",
  name: "Camera",
  note: "",
  qty: 1000,
  rate: 1000,
  discount: null,
  taxIds: [],
  warranty: null,
  serialIds: [],
  technicianId: null,
  commission: null,
  service: false,
  trackSerials: false,
  onHand: null,
  ...extra,
});

describe("cctv rules", () => {
  it("offers to send what is left of each item that is not a service, with the stored picks that fit", () => {
    const rows = sendRows([
      item("a", { qty: 4000, atSite: 2000, serialIds: ["s1"], serialPicks: ["s1", "s2", "s3", "s4"] }),
      item("b", { qty: 2000, atSite: 2000 }),
      item("install", { service: true }),
      item("cable", { qty: 2500, atSite: 1000 }),
    ]);
    expect(rows.map((r) => [r.itemId, r.most, r.qty, r.serialIds])).toEqual([
      // s1 is at the site already; two units are left, so two of the other picks.
      ["a", 2000, 2000, ["s2", "s3"]],
      ["cable", 1500, 1500, []],
    ]);
    expect(rows[0].serialChoices).toEqual(["s2", "s3", "s4"]);
  });

  it("starts a return from the noted remaining quantity, capped at the site, and Return all takes everything", () => {
    const rows = returnRows([
      item("a", { atSite: 3000, remaining: 1000, serialIds: ["s1", "s2", "s3"] }),
      item("b", { atSite: 1000, remaining: 5000 }),
      item("c", { atSite: 2000 }),
      item("d", { atSite: 0, remaining: 1000 }),
    ]);
    expect(rows.map((r) => [r.itemId, r.qty])).toEqual([
      ["a", 1000],
      ["b", 1000],
      ["c", 0],
    ]);
    expect(returnAll(rows).map((r) => [r.itemId, r.qty, r.serialIds])).toEqual([
      ["a", 3000, ["s1", "s2", "s3"]],
      ["b", 1000, []],
      ["c", 2000, []],
    ]);
  });

  it("turns the dialog's rows into lines, or names the row that is wrong", () => {
    const row = (extra: Partial<MoveRow>): MoveRow => ({
      itemId: "a",
      productId: "p-a",
      description: "Camera",
      most: 4000,
      qty: 4000,
      serialChoices: ["s1", "s2"],
      serialIds: [],
      batchTracked: false,
      batchPicks: [],
      ...extra,
    });
    const cases: { rows: MoveRow[]; kind: "send" | "return"; expected: unknown }[] = [
      { rows: [row({ qty: 2000, serialIds: ["s1"] })], kind: "send", expected: [{ itemId: "a", qty: 2000, serialIds: ["s1"] }] },
      // Rows left at nothing are not sent.
      { rows: [row({ qty: 0 }), row({ itemId: "b", qty: null }), row({ itemId: "c", qty: 1000 })], kind: "send", expected: [{ itemId: "c", qty: 1000, serialIds: [] }] },
      { rows: [row({ qty: 5000 })], kind: "send", expected: { itemId: "a", text: "That is more than is left to send." } },
      { rows: [row({ qty: 5000 })], kind: "return", expected: { itemId: "a", text: "That is more than was sent to the site." } },
      // More serial numbers than whole units: 1.5 units hold one.
      { rows: [row({ qty: 1500, serialIds: ["s1", "s2"] })], kind: "return", expected: { itemId: "a", text: "Tick no more serial numbers than whole units." } },
      { rows: [row({ qty: 0 })], kind: "send", expected: { itemId: null, text: "Nothing is left to send." } },
      { rows: [], kind: "return", expected: { itemId: null, text: "Enter a quantity to return." } },
      // Batches picked for a send go with it, those left at nothing dropped; they cannot hold more than the quantity.
      {
        rows: [row({ qty: 3000, batchTracked: true, batchPicks: [{ batchId: "b1", qty: 2000, batchNo: "L1" }, { batchId: "b2", qty: 0 }] })],
        kind: "send",
        expected: [{ itemId: "a", qty: 3000, serialIds: [], batchPicks: [{ batchId: "b1", qty: 2000 }] }],
      },
      {
        rows: [row({ qty: 1000, batchTracked: true, batchPicks: [{ batchId: "b1", qty: 2000 }] })],
        kind: "send",
        expected: { itemId: "a", text: "The batches picked hold more than the quantity to send." },
      },
    ];
    for (const c of cases) expect(moveLines(c.rows, c.kind)).toEqual(c.expected);
  });

  it("starts the completion date at the later of today and the last live move, which is also its minimum", () => {
    const cases = [
      { entries: [], today: "2026-03-10", expected: { start: "2026-03-10", min: null } },
      { entries: [entry("2026-03-01"), entry("2026-03-05")], today: "2026-03-10", expected: { start: "2026-03-10", min: "2026-03-05" } },
      // A move dated ahead of today moves the start with it; an undone one counts for nothing.
      { entries: [entry("2026-03-12"), entry("2026-03-20", true)], today: "2026-03-10", expected: { start: "2026-03-12", min: "2026-03-12" } },
    ];
    for (const c of cases) expect(completionDate(c.entries, c.today)).toEqual(c.expected);
  });

  it("refuses a completion date before the last send or return", () => {
    const cases = [
      { date: "2026-03-04", min: "2026-03-05", expected: "The date cannot be before the items were sent." },
      { date: "2026-03-05", min: "2026-03-05", expected: null },
      { date: "2026-01-01", min: null, expected: null },
      { date: null, min: null, expected: "Enter the completion date." },
    ];
    for (const c of cases) expect(completionDateProblem(c.date, c.min), `${c.date}`).toBe(c.expected);
  });

  it("takes a remaining quantity from nothing up to what is at the site", () => {
    const refused = "Enter a valid quantity for what stays at the site.";
    const cases = [
      { qty: null, atSite: 2000, expected: null },
      { qty: 0, atSite: 2000, expected: null },
      { qty: 2000, atSite: 2000, expected: null },
      { qty: 2001, atSite: 2000, expected: refused },
    ];
    for (const c of cases) expect(remainingProblem(c.qty, c.atSite)).toBe(c.expected);
  });

  it("checks the form in its order: name, customer, start date, then each item", () => {
    const good: CctvFormState = {
      name: "Office cameras",
      site: "",
      partyId: "alice",
      startedOn: "2026-03-01",
      note: "",
      items: [formItem({ qty: 2000, rate: 15000 })],
    };
    const cases: { form: CctvFormState; expected: unknown }[] = [
      { form: good, expected: null },
      { form: { ...good, name: "  ", partyId: null }, expected: { field: "name", text: "Enter a project name." } },
      { form: { ...good, partyId: null }, expected: { field: "party", text: "Choose a customer for the project." } },
      { form: { ...good, startedOn: null }, expected: { field: "startedOn", text: "Enter the start date." } },
      { form: { ...good, items: [...good.items, { ...good.items[0], qty: 0 }] }, expected: { field: "item:1", text: "Enter a quantity above 0." } },
      { form: { ...good, items: [{ ...good.items[0], rate: null }] }, expected: { field: "item:0", text: "Enter a price of 0 or more." } },
      // 2 × 150.00 = 300.00: a discount up to the amount, a percent up to 100 %.
      { form: { ...good, items: [formItem({ qty: 2000, rate: 15000, discount: { kind: "amount", value: 30000 } })] }, expected: null },
      { form: { ...good, items: [formItem({ qty: 2000, rate: 15000, discount: { kind: "amount", value: 30001 } })] }, expected: { field: "item:0", text: "Enter a discount no more than the item's amount." } },
      { form: { ...good, items: [formItem({ qty: 2000, rate: 15000, discount: { kind: "percent", value: 10001 } })] }, expected: { field: "item:0", text: "Enter a discount no more than the item's amount." } },
      { form: { ...good, items: [formItem({ service: true, commission: { kind: "amount", value: 0 } })] }, expected: { field: "item:0", text: "Enter a commission above 0." } },
      { form: { ...good, items: [formItem({ service: true, commission: { kind: "percent", value: 10001 } })] }, expected: { field: "item:0", text: "Enter a commission above 0." } },
      // A commission left on an item that is not a service is not sent, so it is not checked.
      { form: { ...good, items: [formItem({ commission: { kind: "amount", value: 0 } })] }, expected: null },
      { form: { ...good, items: [formItem({ qty: 1500, serialIds: ["s1", "s2"] })] }, expected: { field: "item:0", text: "Pick no more serial numbers than whole units." } },
    ];
    for (const c of cases) expect(formProblem(c.form)).toEqual(c.expected);
  });

  it("opens every stored field of an item and sends them back as they were, with the project's version", () => {
    const stored = {
      itemId: "a",
      productId: "p-a",
      name: "Camera",
      note: "Near the door\nFacing out",
      unit: "pcs",
      qty: 4000,
      rate: 10000,
      discount: { kind: "percent" as const, value: 500 },
      taxIds: ["vat", "old"],
      serialIds: ["s1"],
      warranty: { value: 2, unit: "years" as const },
      technicianId: null,
      commission: null,
      service: false,
      trackSerials: true,
      allowFraction: false,
      onHand: 3000,
      atSite: 1000,
      moved: true,
    };
    const fit = { ...stored, itemId: "b", productId: "p-fit", name: "Fitting", note: "", discount: { kind: "amount" as const, value: 700 }, taxIds: [], serialIds: [], warranty: null, technicianId: "ann", commission: { kind: "percent" as const, value: 1000 }, service: true, trackSerials: false, onHand: null };
    const data = {
      project: { id: "c1", number: "CP1", name: "Shop", site: null, partyId: "alice", partyName: "Alice", partyPhone: null, status: "at_site" as const, startedOn: "2026-03-01", note: null, version: 7 },
      items: [stored, fit],
    };
    const form = formStart(data, "2026-04-01");
    expect(inputOf({ ...form, name: " Shop 2 " }, 7)).toEqual({
      name: "Shop 2",
      site: null,
      partyId: "alice",
      startedOn: "2026-03-01",
      note: null,
      items: [
        { itemId: "a", productId: "p-a", note: "Near the door\nFacing out", qty: 4000, rate: 10000, discount: { kind: "percent", value: 500 }, taxIds: ["vat", "old"], serialIds: ["s1"], warranty: { value: 2, unit: "years" }, technicianId: null, commission: null },
        { itemId: "b", productId: "p-fit", note: null, qty: 4000, rate: 10000, discount: { kind: "amount", value: 700 }, taxIds: [], serialIds: [], warranty: null, technicianId: "ann", commission: { kind: "percent", value: 1000 } },
      ],
      expectedVersion: 7,
    });
    expect(formStart({ project: null, items: [] }, "2026-04-01")).toMatchObject({ name: "", partyId: null, startedOn: "2026-04-01", items: [] });
  });

  it("totals the plan as quantity times price less each discount, fractions rounded as money", () => {
    expect(
      plannedTotal([
        formItem({ qty: 2000, rate: 15000 }),
        formItem({ qty: 1500, rate: 333 }),
        formItem({ qty: null, rate: 100 }),
        formItem({ qty: 1000, rate: 10000, discount: { kind: "percent", value: 1250 } }),
        formItem({ qty: 2000, rate: 1000, discount: { kind: "amount", value: 300 } }),
      ]),
    ).toBe(30000 + 500 + 8750 + 1700);
  });

  it("gives a new item its product's taxes, and the product's warranty unless it is a service or has none", () => {
    const product = (extra: Partial<ProductRecord>) => ({ kind: "item", warrantyValue: 6, warrantyUnit: "months", ...extra }) as ProductRecord;
    const taxes = [{ taxId: "vat", rateBp: 1800 }];
    const cases = [
      { product: product({ trackSerials: true, inventoryEnabled: true }), expected: { taxIds: ["vat"], warranty: { value: 6, unit: "months" }, service: false, trackSerials: true, inventory: true } },
      { product: product({ kind: "service", inventoryEnabled: true }), expected: { taxIds: ["vat"], warranty: null, service: true, trackSerials: false, inventory: false } },
      { product: product({ warrantyValue: 0 }), expected: { taxIds: ["vat"], warranty: null, service: false, trackSerials: false, inventory: false } },
      { product: product({ warrantyUnit: "weeks" }), expected: { taxIds: ["vat"], warranty: null, service: false, trackSerials: false, inventory: false } },
      { product: null, expected: { taxIds: ["vat"], warranty: null, service: false, trackSerials: false, inventory: false } },
    ];
    for (const c of cases) expect(productDefaultsOf(c.product, taxes)).toEqual(c.expected);
  });

  it("ticks a scanned serial number on the row whose site holds it and raises the quantity to hold it", () => {
    const rows = returnRows([
      item("a", { atSite: 2000, serialIds: ["s1", "s2"] }),
      item("b", { atSite: 1000, remaining: 1000, serialIds: ["s3"] }),
    ]);
    const texts = new Map([
      ["s1", "CAM-001"],
      ["s2", "CAM-002"],
      ["s3", "NVR-9"],
    ]);
    const once = scanReturn(rows, " cam-002 ", texts);
    expect(once?.map((r) => [r.itemId, r.qty, r.serialIds])).toEqual([
      ["a", 1000, ["s2"]],
      ["b", 1000, []],
    ]);
    // Scanning the same number again changes nothing; a number at no row of the site is not found.
    expect(scanReturn(once ?? [], "CAM-002", texts)).toEqual(once);
    expect(scanReturn(once ?? [], "NVR-9", texts)?.[1].serialIds).toEqual(["s3"]);
    expect(scanReturn(rows, "CAM-404", texts)).toBeNull();
  });
});
