// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, getByRole, renderRoutes, settle, type, until } from "../../../testing/pageKit";
import { pageStorage } from "../../services/pageStorage";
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
    stockTakeList: { rows: [TEA], batchInfo: {}, partners: [], today: "2026-03-02" },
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
