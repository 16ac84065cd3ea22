// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, getByRole, renderRoutes, settle, type, until } from "../../../testing/pageKit";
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
