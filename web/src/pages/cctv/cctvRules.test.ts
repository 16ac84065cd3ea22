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
      items: [{ itemId: null, productId: "cam", name: "Camera", note: "", qty: 2000, rate: 15000, serialIds: [], defaults: null }],
    };
    const cases: { form: CctvFormState; expected: unknown }[] = [
      { form: good, expected: null },
      { form: { ...good, name: "  ", partyId: null }, expected: { field: "name", text: "Enter a project name." } },
      { form: { ...good, partyId: null }, expected: { field: "party", text: "Choose a customer for the project." } },
      { form: { ...good, startedOn: null }, expected: { field: "startedOn", text: "Enter the start date." } },
      { form: { ...good, items: [...good.items, { ...good.items[0], qty: 0 }] }, expected: { field: "item:1", text: "Enter a quantity above 0." } },
      { form: { ...good, items: [{ ...good.items[0], rate: null }] }, expected: { field: "item:0", text: "Enter a price of 0 or more." } },
    ];
    for (const c of cases) expect(formProblem(c.form)).toEqual(c.expected);
  });

  it("keeps an item's note apart from the product's name, and sends the project's version with an edit", () => {
    const project = {
      id: "c1",
      name: "Shop",
      site: null,
      partyId: "alice",
      startedOn: "2026-03-01",
      note: null,
      version: 7,
      items: [item("a", { description: "Camera\nNear the door\nFacing out", serialPicks: ["s1"] })],
    } as unknown as CctvProjectView;
    const form = formStart(project, "2026-04-01");
    expect(form.items[0]).toMatchObject({ itemId: "a", name: "Camera", note: "Near the door\nFacing out", serialIds: ["s1"] });
    const defaults = { taxIds: ["vat"], warranty: { value: 1, unit: "years" as const }, service: false };
    expect(inputOf({ ...form, name: " Shop 2 ", items: [{ ...form.items[0], defaults }] }, project.version)).toEqual({
      name: "Shop 2",
      site: null,
      partyId: "alice",
      startedOn: "2026-03-01",
      note: null,
      items: [
        {
          itemId: "a",
          productId: "p-a",
          note: "Near the door\nFacing out",
          qty: 4000,
          rate: 10000,
          serialIds: ["s1"],
          taxIds: ["vat"],
          warranty: { value: 1, unit: "years" },
        },
      ],
      expectedVersion: 7,
    });
  });

  it("totals the plan as quantity times price, fractions rounded as money", () => {
    const line = (qty: number | null, rate: number | null) => ({ itemId: null, productId: "p", name: "", note: "", qty, rate, serialIds: [], defaults: null });
    expect(plannedTotal([line(2000, 15000), line(1500, 333), line(null, 100)])).toBe(30000 + 500);
  });

  it("gives a new item its product's taxes, and the product's warranty unless it is a service or has none", () => {
    const product = (extra: Partial<ProductRecord>) => ({ kind: "item", warrantyValue: 6, warrantyUnit: "months", ...extra }) as ProductRecord;
    const taxes = [{ taxId: "vat", rateBp: 1800 }];
    const cases = [
      { product: product({}), expected: { taxIds: ["vat"], warranty: { value: 6, unit: "months" }, service: false } },
      { product: product({ kind: "service" }), expected: { taxIds: ["vat"], warranty: null, service: true } },
      { product: product({ warrantyValue: 0 }), expected: { taxIds: ["vat"], warranty: null, service: false } },
      { product: product({ warrantyUnit: "weeks" }), expected: { taxIds: ["vat"], warranty: null, service: false } },
      { product: null, expected: { taxIds: ["vat"], warranty: null, service: false } },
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
