// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, getByRole, queryByRole, renderRoutes, rows, settle, type, until } from "../../../testing/pageKit";
import { pageStorage } from "../../services/pageStorage";
import type { StaffSession } from "../../shell/access";
import { deliverScan } from "../../shell/kit/scanner";
import type { StockProduct } from "./queries";

const TEA: StockProduct = {
  id: "tea",
  name: "Ceylon Tea",
  code: null,
  barcode: null,
  unit: "Pcs",
  allowFraction: true,
  batchTracked: false,
  expiryRequired: false,
  trackSerials: false,
  buyRate: 0,
  partnerId: null,
  parentId: null,
  onHand: 4000,
  avgCost: 2500,
  hasVariants: false,
};

const adjustShop = () =>
  fakeShop({
    adjustStockContext: { allowNegative: false, partners: [], today: "2026-03-02" },
    inventoryProductOptions: [TEA],
    adjustStockProduct: { product: TEA, batches: [] },
    adjustStockSave: null,
    inventoryStatus: { rows: [], total: 0, asOf: "2026-03-02", counts: { disabled: 0, archived: 0 }, history: {} },
  });

async function chooseTea() {
  await until(() => expect(field("Product")).toBeTruthy());
  type(field("Product"), "tea");
  await until(() => expect(getByRole("option", /Ceylon Tea/)).toBeTruthy());
  await click(getByRole("option", /Ceylon Tea/));
}

const problem = () => document.querySelector("[role=alert]")?.textContent ?? null;

describe("adjust stock page", { timeout: 20_000 }, () => {
  it("holds a half-typed line, and saves the filled line with the others in one go", async () => {
    const { commands, path } = await renderRoutes({ at: "/inventory/adjust", shop: adjustShop() });
    await chooseTea();
    type(field("Quantity"), "10");
    // Stock in needs a rate.
    await click(button("Done"));
    expect(problem()).toBe("Finish or clear the line you are typing first.");
    expect(commands()).toEqual([]);

    type(field("Rate"), "50");
    await click(button("Add line"));
    await chooseTea();
    type(field("Quantity"), "2");
    type(field("Rate"), "0");
    await click(button("Done"));
    await until(() => expect(path()).toBe("/inventory"));
    expect(commands()).toEqual([
      {
        name: "adjustStockSave",
        args: {
          occurredOn: "2026-03-02",
          lines: [
            { productId: "tea", qty: 10000, unitCost: 5000, note: "", partnerId: null },
            { productId: "tea", qty: 2000, unitCost: 0, note: "", partnerId: null },
          ],
        },
      },
    ]);
  });

  it("refuses more stock out than on hand unless the shop allows negative stock", async () => {
    const { commands } = await renderRoutes({ at: "/inventory/adjust", shop: adjustShop() });
    await until(() => expect(getByRole("radio", "Stock out")).toBeTruthy());
    await click(getByRole("radio", "Stock out"));
    await chooseTea();
    type(field("Quantity"), "5");
    await click(button("Add line"));
    expect(problem()).toBe("There is not enough stock for this.");
    type(field("Quantity"), "4");
    await click(button("Add line"));
    await settle();
    expect(problem()).toBeNull();
    expect(document.body.textContent).toContain("−4.00 Pcs");
    expect(commands()).toEqual([]);
  });
});

const DAY = 86_400_000;
const DRAFT_KEY = "stocktake.draft.org1";

const takeShop = () =>
  fakeShop({
    appOrganization: { id: "org1" },
    stockTakeList: { rows: [TEA], partners: [], today: "2026-03-02" },
    stockTakeApply: { posted: 0 },
    inventoryStatus: { rows: [], total: 0, asOf: "2026-03-02", counts: { disabled: 0, archived: 0 }, history: {} },
  });

// The host is not there to keep the storage: the page's copy is what is read.
const seed = (value: unknown) => void pageStorage.setItem(DRAFT_KEY, JSON.stringify(value)).catch(() => undefined);

describe("stock take page", { timeout: 20_000 }, () => {
  it("drops a draft saved 31 days ago and says so", async () => {
    seed({ counts: { tea: 3000 }, savedAt: Date.now() - 31 * DAY });
    await renderRoutes({ at: "/inventory/stock-take", shop: takeShop() });
    await until(() => expect(document.body.textContent).toContain("The saved count was more than 30 days old and has been removed."));
    expect(pageStorage.getItem(DRAFT_KEY)).toBeNull();
    expect(field("Counted Ceylon Tea").value).toBe("");
  });

  it("brings a recent draft back, applies it, and clears it", async () => {
    seed({ counts: { tea: 3000 }, savedAt: Date.now() - DAY });
    const { commands, path } = await renderRoutes({ at: "/inventory/stock-take", shop: takeShop() });
    await until(() => expect(document.body.textContent).toContain("1 count came back from your last visit."));
    expect(field("Counted Ceylon Tea").value).toBe("3.00");
    await click(button("Apply"));
    await until(() => expect(getByRole("table", "Differences")).toBeTruthy());
    expect(getByRole("table", "Differences").textContent).toContain("-1.00");
    await click(button("Done"));
    await until(() => expect(path()).toBe("/inventory"));
    expect(commands()).toEqual([
      { name: "stockTakeApply", args: { occurredOn: "2026-03-02", counts: [{ productId: "tea", note: "", partnerId: null, counted: 3000 }] } },
    ]);
    expect(pageStorage.getItem(DRAFT_KEY)).toBeNull();
  });

  it("applies nothing without a count", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    const { commands } = await renderRoutes({ at: "/inventory/stock-take", shop: takeShop() });
    await until(() => expect(field("Counted Ceylon Tea")).toBeTruthy());
    await click(button("Apply"));
    expect(problem()).toBe("Enter at least one count.");
    expect(commands()).toEqual([]);
  });
});

// A keyboard-wedge scan, as the window-wide listener hands it on.
const scan = (code: string) => act(() => deliverScan(code));

const SOCK_S: StockProduct = { ...TEA, id: "sock-s", name: "Sock (S)", parentId: "sock", onHand: 2000 };
const VARIANTS = { kind: "variants", id: "sock", name: "Sock", variants: [{ id: "sock-s", name: "Sock (S)", unit: "Pcs", buyRate: 1200, onHand: 2000 }] };

const scans: Record<string, unknown> = {
  TEA1: { kind: "product", id: "tea", name: "Ceylon Tea" },
  SOCK: VARIANTS,
  BARE: { kind: "variants", id: "bare", name: "Bare Sock", variants: [] },
  BAG: { kind: "untracked", id: "bag", name: "Gift Bag" },
  BUN: { kind: "ambiguous", text: "More than one product has the code BUN. Choose the product.", search: "BUN", ids: ["tea", "sock-s"] },
  LOST9: { kind: "unknown", code: "LOST9" },
};
const scanAnswer = (args: Record<string, unknown>) => scans[args.code as string];

async function dialogNamed(name: string): Promise<HTMLElement> {
  await until(() => expect(queryByRole("dialog", name)).toBeTruthy());
  return getByRole("dialog", name);
}

const staffWith = (permissions: string[]): StaffSession => ({
  mode: true,
  ownPc: false,
  active: { id: "u1", role: "manager", permissions: ["inventory.manage", ...permissions] },
  linkedPartnerId: null,
});

describe("scanning on the adjust page", { timeout: 20_000 }, () => {
  const shopForScans = () => {
    const shop = adjustShop();
    shop.answer("adjustStockScan", scanAnswer);
    shop.answer("adjustStockProduct", (args: Record<string, unknown>) =>
      args.productId === "tea" ? { product: TEA, batches: [] } : args.productId === "sock-s" ? { product: SOCK_S, batches: [] } : null,
    );
    return shop;
  };

  it("takes a product into the line form, or a size chosen from its parent", async () => {
    await renderRoutes({ at: "/inventory/adjust", shop: shopForScans() });
    await until(() => expect(field("Product")).toBeTruthy());
    await scan("TEA1");
    await until(() => expect(button("Change product")).toBeTruthy());
    expect(document.body.textContent).toContain("Ceylon Tea");
    await until(() => expect(document.activeElement).toBe(field("Quantity")));

    await click(button("Change product"));
    await scan("SOCK");
    const chooser = await dialogNamed("Choose a Size or Colour");
    expect(chooser.textContent).toContain("Sock comes in sizes and colours.");
    expect(chooser.textContent).toContain("2.00 Pcs");
    await click(button(/Sock \(S\)/, chooser));
    await until(() => expect(queryByRole("dialog")).toBeNull());
    await until(() => expect(document.activeElement).toBe(field("Quantity")));
    expect(document.body.textContent).toContain("Sock (S)");

    await click(button("Change product"));
    await scan("BARE");
    const empty = await dialogNamed("Choose a Size or Colour");
    expect(empty.textContent).toContain("This product has no sizes or colours yet. Add them on the product.");
  });

  it("says why a code gives no line: no stock kept, several products, or no product", async () => {
    const { path, router } = await renderRoutes({ at: "/inventory/adjust", shop: shopForScans(), session: staffWith(["products.manage"]) });
    await until(() => expect(field("Product")).toBeTruthy());
    await scan("BAG");
    await until(() => expect(problem()).toBe("This product does not track inventory."));

    await scan("BUN");
    await until(() => expect(problem()).toBe("More than one product has the code BUN. Choose the product."));
    expect(field("Product").value).toBe("BUN");

    await scan("LOST9");
    const notFound = await dialogNamed("No Product found");
    expect(notFound.textContent).toContain("No Product found with the Barcode LOST9");
    await click(button("New Product", notFound));
    await until(() => expect(path()).toBe("/products/new"));
    expect(router.state.location.searchStr).toBe("?barcode=LOST9");
  });

  it("offers no new product to someone who may not manage products", async () => {
    await renderRoutes({ at: "/inventory/adjust", shop: shopForScans(), session: staffWith([]) });
    await until(() => expect(field("Product")).toBeTruthy());
    await scan("LOST9");
    const notFound = await dialogNamed("No Product found");
    expect(queryByRole("button", "New Product", notFound)).toBeNull();
    expect(button("Close", notFound)).toBeTruthy();
  });
});

describe("scanning on the stock take page", { timeout: 20_000 }, () => {
  const LOT: StockProduct = { ...TEA, id: "lot", name: "Jam", batchTracked: true, onHand: 5000 };
  const shopForScans = () => {
    const shop = takeShop();
    shop.answer("stockTakeList", { rows: [TEA, LOT, SOCK_S], partners: [], today: "2026-03-02" });
    shop.answer("stockTakeBatches", (args: Record<string, unknown>) =>
      args.productId === "lot" && args.after === null
        ? { rows: [{ id: "b1", batchNo: "J-1", expiryOn: null, madeOn: null, qty: 5000, cursor: ["b1"] }], more: false }
        : { rows: [], more: false },
    );
    shop.answer("adjustStockScan", scanAnswer);
    return shop;
  };
  const shown = () => rows("Counts").map((r) => r[0]);

  it("jumps to the count of a scanned product or chosen size, and narrows the list to an ambiguous code's products", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    await renderRoutes({ at: "/inventory/stock-take", shop: shopForScans() });
    await until(() => expect(field("Counted Ceylon Tea")).toBeTruthy());
    await scan("TEA1");
    await until(() => expect(document.activeElement).toBe(field("Counted Ceylon Tea")));

    await scan("SOCK");
    const chooser = await dialogNamed("Choose a Size or Colour");
    await click(button(/Sock \(S\)/, chooser));
    await until(() => expect(document.activeElement).toBe(field("Counted Sock (S)")));

    await scan("BUN");
    await until(() => expect(problem()).toBe("More than one product has the code BUN. Choose the product."));
    await until(() => expect(shown()).toEqual(["Ceylon Tea", "Sock (S)"]));
  });

  it("says which scans have nothing to count", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    await renderRoutes({ at: "/inventory/stock-take", shop: shopForScans(), session: staffWith(["products.manage"]) });
    await until(() => expect(field("Counted Ceylon Tea")).toBeTruthy());
    await scan("BAG");
    await until(() => expect(problem()).toBe("Gift Bag is not in the stock count. Only products that track inventory are counted."));
    await scan("LOST9");
    await until(() => expect(problem()).toBe("No Product found with the Barcode LOST9"));
    expect(queryByRole("dialog")).toBeNull();
  });

  it("counts a batch met during the count on its own batch, or as a new one", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    const shop = shopForScans();
    shop.answer("stockTakeFindBatch", (args: Record<string, unknown>) =>
      args.batchNo === "j-1" ? { id: "b1", batchNo: "J-1", expiryOn: null, madeOn: null, qty: 5000 } : null,
    );
    shop.answer("stockTakeHeld", { b1: 4000 });
    const { commands } = await renderRoutes({ at: "/inventory/stock-take", shop });
    await until(() => expect(field("Counted Jam batch J-1")).toBeTruthy());

    await click(button("New batch of Jam"));
    let dialog = await dialogNamed("New Batch");
    type(field("Batch number", dialog), "j-1");
    await click(button("Add", dialog));
    await until(() => expect(document.activeElement).toBe(field("Counted Jam batch J-1")));
    type(field("Counted Jam batch J-1"), "5");

    await click(button("New batch of Jam"));
    dialog = await dialogNamed("New Batch");
    type(field("Batch number", dialog), "J-2");
    await click(button("Add", dialog));
    await until(() => expect(field("Counted Jam new batch J-2")).toBeTruthy());
    type(field("Counted Jam new batch J-2"), "3");

    await click(button("Apply"));
    // The batch holds 4 now (not the 5 listed when counting began): 5 + 3 counted is +4.
    await until(() => expect(getByRole("table", "Differences").textContent).toContain("+4.00"));
    await click(button("Done"));
    await until(() => expect(commands().length).toBe(1));
    expect(commands()[0].args.counts).toEqual([
      {
        productId: "lot",
        note: "",
        partnerId: null,
        batches: [
          { batchId: "b1", counted: 5000 },
          { entry: { batchNo: "J-2", expiryOn: null, madeOn: null }, counted: 3000 },
        ],
      },
    ]);
  });
});

describe("batches on the stock take page", { timeout: 20_000 }, () => {
  // 3 batches of 1 unit each, the worker answering a first page of 2 and a second of 1, and
  // 2 units without a batch.
  const JAM: StockProduct = { ...TEA, id: "jam", name: "Jam", batchTracked: true, onHand: 5000 };
  const batch = (n: number) => ({ id: `b${n}`, batchNo: `J-${n}`, expiryOn: null, madeOn: null, qty: 1000, cursor: [`b${n}`] });
  const pagedShop = () => {
    const shop = takeShop();
    shop.answer("stockTakeList", { rows: [JAM], partners: [], today: "2026-03-02" });
    shop.answer("stockTakeBatches", (args: Record<string, unknown>) => {
      if (args.productId !== "jam") return { rows: [], more: false };
      if (args.after === null) return { rows: [batch(1), batch(2)], more: true };
      if (JSON.stringify(args.after) === JSON.stringify(["b2"])) return { rows: [batch(3)], more: false };
      return { rows: [], more: false };
    });
    shop.answer("stockTakeFindBatch", (args: Record<string, unknown>) => (args.batchNo === "J-3" ? { ...batch(3), cursor: undefined } : null));
    return shop;
  };
  const shown = () => rows("Counts").map((r) => r[0]);

  it("reads a product's batches a page at a time, the stock without a batch once all are read", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    await renderRoutes({ at: "/inventory/stock-take", shop: pagedShop() });
    await until(() => expect(field("Counted Jam batch J-2")).toBeTruthy());
    expect(shown()).not.toContain("Without batch");
    expect(shown()).not.toContain("J-3");

    await click(button("More batches of Jam"));
    await until(() => expect(field("Counted Jam batch J-3")).toBeTruthy());
    expect(queryByRole("button", "More batches of Jam")).toBeNull();
    const unbatched = rows("Counts").find((r) => r[0] === "Without batch");
    expect(unbatched?.[1]).toBe("2.00 Pcs");
  });

  it("counts a batch number met on a page not read yet on that batch", async () => {
    void pageStorage.removeItem(DRAFT_KEY).catch(() => undefined);
    const { commands } = await renderRoutes({ at: "/inventory/stock-take", shop: pagedShop() });
    await until(() => expect(field("Counted Jam batch J-2")).toBeTruthy());
    await click(button("New batch of Jam"));
    const dialog = await dialogNamed("New Batch");
    type(field("Batch number", dialog), "J-3");
    await click(button("Add", dialog));
    await until(() => expect(document.activeElement).toBe(field("Counted Jam batch J-3")));
    type(field("Counted Jam batch J-3"), "4");
    await click(button("Apply"));
    await until(() => expect(getByRole("table", "Differences").textContent).toContain("+3.00"));
    await click(button("Done"));
    await until(() => expect(commands().length).toBe(1));
    expect(commands()[0].args.counts).toEqual([{ productId: "jam", note: "", partnerId: null, batches: [{ batchId: "b3", counted: 4000 }] }]);
  });
});
