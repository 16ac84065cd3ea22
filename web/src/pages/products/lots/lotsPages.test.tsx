// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { StaffSession } from "../../../shell/access";
import { ROUTE_MODULES } from "../../../shell/routeModules";
import type { RouteModule } from "../../../shell/routes/routeTable";
import { act } from "react";
import {
  allByRole,
  alertText,
  button,
  click,
  fakeShop,
  field,
  getByRole,
  queryByRole,
  refuse,
  renderRoutes,
  rows,
  type,
  until,
  type Answers,
} from "../../../../testing/pageKit";
import { ProductBatchesTab } from "./ProductBatchesTab";
import { ProductSerialsTab } from "./ProductSerialsTab";
import type { BatchDetail, BatchPart, LookupRow, SerialDetail } from "../queries";

const staff = (permissions: string[]): StaffSession => ({
  mode: true,
  ownPc: false,
  active: { id: "s1", role: "cashier", permissions },
  linkedPartnerId: null,
});

const SETTINGS = { appSettings: { batchExpiryDays: 30 } };

const BATCH: BatchDetail = {
  batch: {
    id: "b1",
    productId: "p1",
    batchNo: "LOT-7",
    expiryOn: "2000-01-31",
    madeOn: null,
    receivedOn: "1999-12-01",
    costMinor: 1200,
    qty: 5000,
    note: null,
    partnerId: null,
    createdAt: 0,
    updatedAt: 0,
  },
  product: { id: "p1", name: "Cough Syrup", batchMode: "track_expiry", trackMadeOn: false },
  avgCost: 1500,
};

const part = (id: string, qty: number, extra: Partial<BatchPart> = {}): BatchPart => ({
  id,
  kind: "move",
  qty,
  occurredOn: "2026-12-01",
  note: null,
  movementKind: "adjust",
  documentId: null,
  documentNumber: null,
  documentType: null,
  cursor: [id],
  ...extra,
});

const HISTORY = {
  rows: [part("h2", -2000, { documentId: "d1", documentNumber: "INV-9", documentType: "invoice" }), part("h1", 7000, { note: "Opening" })],
  more: false,
};

describe("batch page", { timeout: 20_000 }, () => {
  it("shows the batch with its expired tone and history, and writes off keeping what was typed when refused", async () => {
    const { shop } = await renderRoutes({
      at: "/batches/b1",
      shop: fakeShop({ ...SETTINGS, batchDetail: BATCH, batchHistory: HISTORY, batchWriteOff: refuse("batch.short", "x") }),
    });
    await until(() => expect(button("Write off")).toBeTruthy());
    const text = document.body.textContent ?? "";
    expect(text).toContain("Expired 31-01-2000");
    expect(text).toContain("Value75.00"); // 5 × the average cost of 15.00
    expect(text).toContain("First cost12.00");
    expect(document.querySelector('[data-tone="danger"]')?.textContent).toBe("Expired 31-01-2000");
    await until(() => expect(rows("Batch history")).toHaveLength(2));
    expect(rows("Batch history")).toEqual([
      ["Invoice", "−2.00", "INV-9", "01-12-2026"],
      ["Adjustment", "7.00", "Opening", "01-12-2026"],
    ]);

    await click(button("Write off"));
    const dialog = getByRole("dialog", "Write off stock");
    expect((button("Write off", dialog) as HTMLButtonElement).disabled).toBe(true);
    type(field("Quantity", dialog), "6");
    type(field("Note", dialog), "broken");
    await click(button("Write off", dialog));
    await until(() => expect(alertText(dialog)).toBe("There is not enough stock in the batches for this."));
    expect(field("Note", dialog).value).toBe("broken");
    expect(shop.commands.at(-1)).toEqual({ name: "batchWriteOff", args: { batchId: "b1", qty: 6000, note: "broken" } });

    shop.answer("batchWriteOff", "m1");
    type(field("Quantity", dialog), "2");
    await click(button("Write off", dialog));
    await until(() => expect(queryByRole("dialog", "Write off stock")).toBeNull());
    expect(shop.commands.at(-1)?.args).toEqual({ batchId: "b1", qty: 2000, note: "broken" });
  });

  it("moves stock to another batch by its number, and edits the batch's dates", async () => {
    const { shop } = await renderRoutes({
      at: "/batches/b1",
      shop: fakeShop({ ...SETTINGS, batchDetail: BATCH, batchHistory: HISTORY, batchAssign: "b2", batchUpdate: refuse("batch.duplicate") }),
    });
    await until(() => expect(button("Move stock")).toBeTruthy());
    await click(button("Move stock"));
    let dialog = getByRole("dialog", "Move stock to another batch");
    type(field("To batch number", dialog), "LOT-8");
    type(field("Expiry date", dialog), "31-12-2030");
    type(field("Quantity", dialog), "1");
    await click(button("Move", dialog));
    await until(() => expect(shop.commands.at(-1)?.name).toBe("batchAssign"));
    expect(shop.commands.at(-1)?.args).toEqual({
      productId: "p1",
      from: "b1",
      to: { batchNo: "LOT-8", expiryOn: "2030-12-31", madeOn: null },
      qty: 1000,
    });

    await click(button("Edit batch"));
    dialog = getByRole("dialog", "Edit batch");
    expect(field("Batch number", dialog).value).toBe("LOT-7");
    type(field("Batch number", dialog), "LOT-8");
    await click(button("Save", dialog));
    await until(() => expect(alertText(dialog)).toBe("This product already has a batch with that number."));
    expect(field("Batch number", dialog).value).toBe("LOT-8");
  });

  it("offers no action without inventory.manage and no value or cost without reports.view", async () => {
    await renderRoutes({
      at: "/batches/b1",
      session: staff(["sales.create"]),
      shop: fakeShop({ ...SETTINGS, batchDetail: BATCH, batchHistory: HISTORY }),
    });
    await until(() => expect(document.body.textContent).toContain("Batch LOT-7"));
    for (const name of ["Edit batch", "Move stock", "Write off"]) expect(queryByRole("button", name)).toBeNull();
    expect(document.body.textContent).not.toContain("First cost");
    expect(document.body.textContent).not.toContain("75.00");
  });
});

const serial = (status: SerialDetail["row"]["status"], extra: Partial<SerialDetail> = {}): SerialDetail => ({
  row: {
    id: "s1",
    productId: "p2",
    serial: "IMEI-1",
    status,
    source: "manual",
    receivedOn: "2026-11-01",
    soldOn: status === "sold" ? "2026-11-10" : null,
    soldDocumentId: status === "sold" ? "d1" : null,
    soldDocumentNumber: status === "sold" ? "INV-3" : null,
    partyId: null,
    partyName: status === "sold" ? "Nimal" : null,
    sourceLineId: null,
    soldLineId: status === "sold" ? "l1" : null,
    partnerId: null,
    cctvProjectId: null,
    createdAt: 0,
    updatedAt: 0,
  },
  history: [
    {
      id: "e1",
      kind: "received",
      documentId: null,
      documentNumber: null,
      documentType: null,
      documentLineId: null,
      partyId: null,
      occurredOn: "2026-11-01",
      note: "Received",
      createdAt: 0,
    },
  ],
  product: { id: "p2", name: "Phone X", inventoryEnabled: true, warrantyValue: 1, warrantyUnit: "years" },
  cover: null,
  warranty: null,
  claims: [],
  ...extra,
});

const actionButtons = () =>
  ["Warranty claim", "Mark faulty", "Back in stock", "Write off", "Void"].filter((n) => queryByRole("button", n) !== null);

describe("serial page", { timeout: 20_000 }, () => {
  it("offers the actions of each state", async () => {
    const live = { fromCover: false, startOn: "2026-11-10", endOn: "2099-11-10", periodValue: 1, periodUnit: "years", ended: false };
    const cases: [string, SerialDetail, StaffSession | undefined, string[]][] = [
      ["in stock", serial("in_stock"), undefined, ["Mark faulty", "Write off", "Void"]],
      ["faulty", serial("faulty"), undefined, ["Back in stock", "Write off", "Void"]],
      ["faulty, no stock kept", serial("faulty", { product: { ...serial("faulty").product, inventoryEnabled: false } }), undefined, ["Back in stock", "Void"]],
      ["sold with a live cover", serial("sold", { warranty: live }), undefined, ["Warranty claim"]],
      ["sold, cover ended", serial("sold", { warranty: { ...live, endOn: "2026-12-01", ended: true } }), undefined, []],
      ["void", serial("void"), undefined, []],
      ["in stock, cashier", serial("in_stock"), staff(["sales.create"]), []],
    ];
    for (const [name, data, session, want] of cases) {
      const { router } = await renderRoutes({ at: "/serials/s1", session, shop: fakeShop({ serialDetail: data }) });
      await until(() => expect(document.body.textContent).toContain("Phone X"));
      expect(actionButtons(), name).toEqual(want);
      if (want.includes("Warranty claim")) {
        await click(button("Warranty claim"));
        await until(() => expect(router.state.location.pathname).toBe("/claims/find"));
      }
      document.body.innerHTML = "";
    }
  });

  it("asks before marking faulty, and shows the refusal", async () => {
    const { commands } = await renderRoutes({
      at: "/serials/s1",
      shop: fakeShop({ serialDetail: serial("in_stock"), serialAction: refuse("serial.invalid_move") }),
    });
    await until(() => expect(button("Mark faulty")).toBeTruthy());
    await click(button("Mark faulty"));
    const ask = getByRole("alertdialog", "Mark faulty");
    expect(ask.textContent).toContain("Mark this serial number faulty?");
    expect(commands()).toHaveLength(0);
    await click(button("Mark faulty", ask));
    await until(() => expect(alertText()).toBe("This serial number is not in the right state for that action."));
    expect(commands().at(-1)).toEqual({ name: "serialAction", args: { id: "s1", action: "faulty" } });
  });
});

const lookupRow = (n: number): LookupRow => ({
  id: `s${n}`,
  serial: `SN-${String(n).padStart(3, "0")}`,
  status: n === 1 ? "sold" : "in_stock",
  productId: "p2",
  productName: "Phone X",
  documentId: n === 1 ? "d1" : null,
  documentNumber: n === 1 ? "INV-3" : null,
  partyId: n === 1 ? "c1" : null,
  partyName: n === 1 ? "Nimal" : null,
  source: "manual",
  receivedOn: "2026-11-01",
  soldOn: n === 1 ? "2026-11-10" : null,
  siteNumber: null,
});

const lookupAnswers: Answers = {
  serialLookup: (args: Record<string, unknown>) => {
    const limit = args.limit as number;
    const all = Array.from({ length: 45 }, (_, i) => lookupRow(i + 1));
    return { rows: all.slice(0, limit), more: all.length > limit };
  },
};

// A double click opens a row, as a person opens it.
function openRow(text: string) {
  const row = allByRole("row").find((r) => r.textContent?.includes(text));
  if (!row) throw new Error(`No row with ${text}`);
  act(() => void row.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
}

describe("serial lookup", { timeout: 20_000 }, () => {
  it("finds 30 at a time, asks for 30 more at the end, and opens a row for product managers", async () => {
    const { shop, path } = await renderRoutes({ at: "/serials", shop: fakeShop(lookupAnswers) });
    await until(() => expect(document.body.textContent).toContain("Find a serial number"));
    type(field("Search or scan a serial number"), "SN");
    await until(() => expect(shop.queries.some((q) => q.name === "serialLookup" && q.args.text === "SN")).toBe(true));
    expect(shop.queries.find((q) => q.args.text === "SN")?.args.limit).toBe(30);
    await until(() => expect(shop.queries.some((q) => q.args.text === "SN" && q.args.limit === 60)).toBe(true));
    expect(shop.queries.filter((q) => q.name === "serialLookup").every((q) => (q.args.limit as number) <= 60)).toBe(true);
    await until(() => expect(rows("Serial numbers")[0]).toEqual(["SN-001", "Sold", "Phone X", "Nimal · INV-3 · 10-11-2026"]));
    openRow("SN-002");
    await until(() => expect(path()).toBe("/serials/s2"));
  });

  it("does not open a serial for a user who may not manage products", async () => {
    const { path } = await renderRoutes({ at: "/serials", session: staff(["inventory.manage"]), shop: fakeShop(lookupAnswers) });
    type(field("Search or scan a serial number"), "SN");
    await until(() => expect(rows("Serial numbers").length).toBeGreaterThan(1));
    openRow("SN-002");
    await new Promise((r) => setTimeout(r, 50));
    expect(path()).toBe("/serials");
  });
});

// The tabs as the product form will hold them, on a route of their own for the test.
const harness: RouteModule = {
  source: "pages/harness/routes",
  routes: [
    { path: "/harness/serials", page: async () => ({ default: () => <ProductSerialsTab productId="p2" readOnly={false} /> }) },
    { path: "/harness/serials-ro", page: async () => ({ default: () => <ProductSerialsTab productId="p2" readOnly /> }) },
    { path: "/harness/batches", page: async () => ({ default: () => <ProductBatchesTab productId="p1" readOnly={false} /> }) },
    { path: "/harness/batches-ro", page: async () => ({ default: () => <ProductBatchesTab productId="p1" readOnly /> }) },
  ],
  titles: {},
  needs: {},
  prefixNeeds: {},
};
const withHarness = [...ROUTE_MODULES, harness];

const product = (extra: Record<string, unknown> = {}) => ({
  product: { id: "p2", name: "Phone X", buyRate: 45000, inventoryEnabled: true, trackSerials: true, batchMode: "off", trackMadeOn: false, ...extra },
});

const serialTabAnswers = (): Answers => ({
  ...SETTINGS,
  productForm: product(),
  productStock: { onHand: 5000, avgCost: 45000, unit: "pcs" },
  serialCounts: { inStock: 3, sold: 4, faulty: 1, void: 0 },
  serialList: { rows: [{ id: "s1", serial: "SN-1", status: "in_stock", source: "manual", receivedOn: "2026-11-01", soldOn: null, partyId: null, cctvProjectId: null, cursor: ["sn-1", "s1"] }], more: false },
  serialCheck: (args: Record<string, unknown>) =>
    (args.serials as string[]).map((s) => ({
      serial: s,
      own: s === "B2" ? "sold" : null,
      elsewhere: s === "A1" ? ["Phone Y"] : [],
    })),
  serialRegister: refuse("serial.exceeds_stock"),
});

describe("product serials tab", { timeout: 20_000 }, () => {
  it("counts serials against units on hand, splits a paste, checks it and registers with receiving", async () => {
    const { shop } = await renderRoutes({ at: "/harness/serials", modules: withHarness, shop: fakeShop(serialTabAnswers()) });
    await until(() => expect(getByRole("note").textContent).toBe("2 units in stock have no serial number."));
    expect(rows("Serial numbers")).toEqual([["SN-1", "In stock", "01-11-2026", ""]]);

    type(field("Serial numbers"), "A1,a1;B2\n490154203237517");
    expect(getByRole("status").textContent).toBe("3 to add. 1 repeated: a1.");
    await until(() => expect(getByRole("list", "Checked serial numbers").textContent).toContain("A1: also on Phone Y"));
    const notes = getByRole("list", "Checked serial numbers").textContent ?? "";
    expect(notes).toContain("B2: already registered (Sold)");
    expect(notes).toContain("490154203237517: the IMEI check digit does not match");

    await click(button("Add serial numbers"));
    await until(() => expect(alertText()).toBe("There are more serial numbers than units in stock. Receive the units first with Add and receive."));
    expect(field("Serial numbers").value).toBe("A1,a1;B2\n490154203237517");
    expect(shop.commands.at(-1)?.args).toEqual({ productId: "p2", serials: ["A1", "B2", "490154203237517"] });

    await click(getByRole("checkbox", "Receive these units into stock"));
    expect(field("Unit cost").value).toBe("Rs 450.00");
    shop.answer("serialRegister", { added: 2, duplicates: ["B2"] });
    await click(button("Add and receive"));
    await until(() => expect(field("Serial numbers").value).toBe(""));
    expect(shop.commands.at(-1)?.args).toEqual({ productId: "p2", serials: ["A1", "B2", "490154203237517"], receive: { unitCost: 45000 } });
  });

  it("filters by state and has no register section when read-only", async () => {
    const { shop } = await renderRoutes({ at: "/harness/serials-ro", modules: withHarness, shop: fakeShop(serialTabAnswers()) });
    await until(() => expect(rows("Serial numbers")).toHaveLength(1));
    expect(queryByRole("region", "Register serial numbers")).toBeNull();
    expect(queryByRole("button", "Add serial numbers")).toBeNull();
    await click(getByRole("radio", "Faulty"));
    await until(() => expect(shop.queries.at(-1)).toMatchObject({ name: "serialList", args: { productId: "p2", status: "faulty" } }));
  });
});

const batchTabAnswers = (): Answers => ({
  ...SETTINGS,
  productForm: product({ id: "p1", batchMode: "track_expiry", trackSerials: false, buyRate: 1200 }),
  adjustStockProduct: {
    product: { id: "p1", onHand: 9000, buyRate: 1200, expiryRequired: true },
    batches: [
      { id: "b1", batchNo: "LOT-7", expiryOn: "2000-01-31", qty: 5000 },
      { id: "b3", batchNo: "LOT-9", expiryOn: "2099-01-31", qty: 1000 },
    ],
  },
  batchList: {
    rows: [
      { id: "b1", batchNo: "LOT-7", expiryOn: "2000-01-31", madeOn: null, receivedOn: "1999-12-01", costMinor: 1200, qty: 5000, note: null, partnerId: null },
      { id: "b3", batchNo: "LOT-9", expiryOn: "2099-01-31", madeOn: null, receivedOn: null, costMinor: null, qty: 1000, note: null, partnerId: null },
    ],
    more: false,
  },
  batchStockIn: refuse("batch.expiry_required"),
  batchAssign: "b4",
});

describe("product batches tab", { timeout: 20_000 }, () => {
  it("sums the batches, stocks in at the buy rate and assigns the stock in no batch", async () => {
    const { shop } = await renderRoutes({ at: "/harness/batches", modules: withHarness, shop: fakeShop(batchTabAnswers()) });
    await until(() => expect(rows("Batches")).toHaveLength(2));
    expect(rows("Batches").map((r) => [r[0], r[1], r[4]])).toEqual([
      ["LOT-7", "Expired 31-01-2000", "5.00"],
      ["LOT-9", "Expires 31-01-2099", "1.00"],
    ]);
    expect(document.querySelector('[aria-label="Batch summary"]')?.textContent).toBe(
      "Expired1Expiring soon0In date1Empty0Without a batch3.00",
    );

    await click(button("Stock in"));
    let dialog = getByRole("dialog", "Stock in");
    expect(field("Unit cost", dialog).value).toBe("Rs 12.00");
    type(field("Batch number", dialog), "LOT-10");
    type(field("Quantity", dialog), "4");
    await click(button("Stock in", dialog));
    await until(() => expect(alertText(dialog)).toBe("Enter the expiry date of this batch."));
    expect(field("Batch number", dialog).value).toBe("LOT-10");
    expect(shop.commands.at(-1)?.args).toEqual({
      productId: "p1",
      qty: 4000,
      unitCost: 1200,
      note: "",
      entry: { batchNo: "LOT-10", expiryOn: null, madeOn: null },
    });
    await click(button("Cancel", dialog));

    await click(button("Assign to a batch"));
    dialog = getByRole("dialog", "Assign stock to a batch");
    expect(field("Quantity", dialog).value).toBe("3.00");
    type(field("Batch number", dialog), "LOT-9");
    await click(button("Assign", dialog));
    await until(() => expect(queryByRole("dialog", "Assign stock to a batch")).toBeNull());
    expect(shop.commands.at(-1)).toEqual({
      name: "batchAssign",
      args: { productId: "p1", from: null, to: { batchNo: "LOT-9", expiryOn: null, madeOn: null }, qty: 3000 },
    });
  });

  it("offers no stock in or assignment when read-only, and lists all batches on asking", async () => {
    const { shop } = await renderRoutes({ at: "/harness/batches-ro", modules: withHarness, shop: fakeShop(batchTabAnswers()) });
    await until(() => expect(rows("Batches")).toHaveLength(2));
    expect(queryByRole("button", "Stock in")).toBeNull();
    expect(queryByRole("button", "Assign to a batch")).toBeNull();
    await click(getByRole("radio", "All"));
    await until(() => expect(shop.queries.at(-1)).toMatchObject({ name: "batchList", args: { productId: "p1", withStock: false } }));
  });
});
