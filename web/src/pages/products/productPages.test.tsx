// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, button, click, fakeShop, field, fieldMessage, getByRole, queryByRole, refuse, renderRoutes, rows, type, until } from "../../../testing/pageKit";
import { pageStorage } from "../../services/pageStorage";
import type { StaffSession } from "../../shell/access";
import { deliverScan } from "../../shell/kit/scanner";
import { VIEW_KEY } from "./productRules";
import type { ProductFormData, ProductListHeader, ProductRecord, ProductRow } from "./queries";

const units = (n: number) => n * 1000;
// A page loads its code on first use, which a busy machine can stretch.
const FIRST_DRAW_MS = 20_000;

const listRow = (id: string, name: string, more: Partial<ProductRow> = {}): ProductRow => ({
  id,
  name,
  code: null,
  barcode: null,
  unit: "Pcs",
  saleRate: 15000,
  buyRate: 12000,
  kind: "item",
  categoryId: null,
  categoryName: null,
  brand: null,
  model: null,
  description: null,
  warrantyValue: 0,
  warrantyUnit: "months",
  imageUri: null,
  inventoryEnabled: true,
  minStock: 0,
  trackSerials: false,
  batchMode: "off",
  parentProductId: null,
  partnerId: null,
  archived: false,
  variantCount: 0,
  onHand: units(6),
  cursor: [id],
  ...more,
});

const ROWS = [
  listRow("tea", "Ceylon Tea", { code: "T1", categoryName: "Drinks", onHand: units(4) }),
  listRow("phone", "Phone X", { trackSerials: true, onHand: units(8), brand: "Nok", model: "X1" }),
  listRow("fix", "Screen fix", { kind: "service", inventoryEnabled: false, onHand: null }),
];

const HEADER: ProductListHeader = {
  summary: { items: 2, inStock: 2, value: 1234500, low: 1, out: 0 },
  flags: { archived: true, partners: true },
  partners: [{ id: "pt1", name: "Mina" }],
};

function listShop() {
  return fakeShop({
    productListHeader: HEADER,
    productList: (args: Record<string, unknown>) => ({
      rows: ROWS.filter((r) => r.name.toLowerCase().includes(String(args.search).toLowerCase())),
      more: false,
    }),
    productStock: { onHand: units(4), avgCost: 11000, value: 44000, minStock: 0, unit: "Pcs", partnerId: null, allowNegative: false },
    productQuickAdjust: null,
    productScan: (args: Record<string, unknown>) =>
      args.code === "8901" ? { kind: "open", id: "tea", variants: false } : { kind: "unknown", code: args.code },
  });
}

const lastList = (shop: ReturnType<typeof fakeShop>) => shop.queries.filter((q) => q.name === "productList").at(-1)!.args;

const manager: StaffSession = { mode: true, ownPc: false, active: { id: "u1", role: "manager", permissions: ["products.manage", "inventory.manage"] }, linkedPartnerId: null };
const cashier: StaffSession = { mode: true, ownPc: false, active: { id: "u2", role: "cashier", permissions: [] }, linkedPartnerId: null };

async function openMenu(tableName: string, rowStart: string) {
  const row = allByRole("row", undefined, getByRole("grid", tableName)).find((r) => r.textContent?.includes(rowStart))!;
  await act(async () => {
    row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 10, clientY: 10 }));
  });
}

describe("product list", { timeout: 60_000 }, () => {
  it("asks for each filter, shows the stock counts and colours stock that is not fine", async () => {
    const { shop } = await renderRoutes({ at: "/products", shop: listShop(), session: manager });
    await until(() => expect(rows("Products")).toHaveLength(3), FIRST_DRAW_MS);
    expect(lastList(shop)).toMatchObject({ search: "", kind: null, stock: null, sort: "name", owner: null, archived: false });
    const tea = rows("Products")[0];
    expect(tea.slice(1, 8)).toEqual(["Ceylon Tea", "T1", "Drinks", "", expect.stringContaining("150.00"), "4.00", "Pcs"]);
    expect(document.querySelector('[data-tone="low"]')?.className).toContain("text-danger");
    expect(document.querySelector('[data-tone="ok"]')?.className).not.toContain("text-danger");
    expect(document.body.textContent).toContain("12,345.00");

    await click(getByRole("radio", "Services"));
    await until(() => expect(lastList(shop).kind).toBe("service"));
    await click(getByRole("radio", "Low (1)"));
    await until(() => expect(lastList(shop).stock).toBe("low"));
    type(field("Sort by"), "rate");
    await until(() => expect(lastList(shop).sort).toBe("rate"));
    type(field("Owner"), "pt1");
    await until(() => expect(lastList(shop).owner).toBe("pt1"));
    await click(getByRole("switch", "Show archived"));
    await until(() => expect(lastList(shop).archived).toBe(true));
    type(field("Search products"), "tea");
    await until(() => expect(lastList(shop).search).toBe("tea"));
  });

  it("keeps the grid view for the next start and draws cards with initials", async () => {
    await renderRoutes({ at: "/products", shop: listShop(), session: manager });
    await until(() => expect(rows("Products")).toHaveLength(3), FIRST_DRAW_MS);
    await click(getByRole("radio", "Grid"));
    await until(() => expect(getByRole("list", "Products")).toBeTruthy());
    expect(pageStorage.getItem(VIEW_KEY)).toBe("grid");
    const card = button("Ceylon Tea");
    expect(card.textContent).toContain("CT");
    expect(card.textContent).toContain("Low stock");
    expect(button("Screen fix").textContent).toContain("no category");
    await act(async () => {
      card.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 10, clientY: 10 }));
    });
    await click(getByRole("menuitem", "Adjust stock"));
    await until(() => expect(queryByRole("dialog", "Adjust Stock")).toBeTruthy());
  });

  it("adjusts a plain product in the quick dialog and sends a serial product to the adjust page", async () => {
    await act(() => pageStorage.setItem(VIEW_KEY, "list").catch(() => undefined));
    const { shop, path, router } = await renderRoutes({ at: "/products", shop: listShop(), session: manager });
    await until(() => expect(rows("Products")).toHaveLength(3), FIRST_DRAW_MS);
    await openMenu("Products", "Ceylon Tea");
    await click(getByRole("menuitem", "Adjust stock"));
    await until(() => expect(queryByRole("dialog", "Adjust Stock")).toBeTruthy());
    const dialog = getByRole("dialog", "Adjust Stock");
    await click(getByRole("radio", "Stock out", dialog));
    type(field("Quantity", dialog), "5");
    await click(button("Save", dialog));
    await until(() => expect(dialog.textContent).toContain("There is not enough stock for this."));
    expect(shop.commands.filter((c) => c.name === "productQuickAdjust")).toEqual([]);
    type(field("Quantity", dialog), "1.5");
    type(field("Note", dialog), "broken");
    await click(button("Save", dialog));
    await until(() => expect(shop.commands.filter((c) => c.name === "productQuickAdjust")).toHaveLength(1));
    expect(shop.commands.find((c) => c.name === "productQuickAdjust")!.args).toEqual({ productId: "tea", qty: -1500, unitCost: null, partnerId: null, note: "broken" });

    await until(() => expect(queryByRole("dialog", "Adjust Stock")).toBeNull());
    await openMenu("Products", "Phone X");
    expect(queryByRole("menuitem", "Serial numbers")).toBeTruthy();
    await click(getByRole("menuitem", "Adjust stock"));
    await until(() => expect(path()).toBe("/inventory/adjust"));
    expect(router.state.location.searchStr).toBe("?product=phone");
  });

  it("opens a scanned product and puts an unknown code in the search box", async () => {
    const { path } = await renderRoutes({ at: "/products", shop: listShop(), session: manager });
    await until(() => expect(rows("Products")).toHaveLength(3), FIRST_DRAW_MS);
    await act(() => deliverScan("LOST9"));
    await until(() => expect(field("Search products").value).toBe("LOST9"));
    await act(() => deliverScan("8901"));
    await until(() => expect(path()).toBe("/products/tea/edit"));
  });

  it("offers neither a new product nor stock work to a cashier", async () => {
    await renderRoutes({ at: "/products", shop: listShop(), session: cashier });
    await until(() => expect(rows("Products")).toHaveLength(3), FIRST_DRAW_MS);
    expect(queryByRole("button", "New Product")).toBeNull();
    await openMenu("Products", "Phone X");
    expect(queryByRole("menuitem", "Adjust stock")).toBeNull();
    expect(queryByRole("menuitem", "Edit")).toBeNull();
  });
});

const record = (more: Partial<ProductRecord> = {}): ProductRecord => ({
  id: "tea",
  orgId: "shop",
  createdAt: 0,
  updatedAt: 0,
  name: "Ceylon Tea",
  code: null,
  barcode: "8901",
  unit: "Pcs",
  saleRate: 15000,
  buyRate: 12000,
  inventoryEnabled: true,
  allowFraction: true,
  minStock: 0,
  openingQty: units(10),
  openingCost: 12000,
  openingDate: "2026-03-01",
  categoryId: null,
  supplierId: null,
  description: null,
  imageUri: null,
  brand: null,
  model: null,
  specs: null,
  warrantyValue: 0,
  warrantyUnit: "months",
  trackSerials: false,
  batchMode: "off",
  trackMadeOn: false,
  parentProductId: null,
  variantSize: null,
  variantColour: null,
  kind: "item",
  commissionBp: 0,
  partnerId: null,
  archivedAt: null,
  version: 1,
  ...more,
});

const BASE_FIELDS = ["image", "name", "code", "category", "unit", "description", "saleRate", "buyRate", "taxes", "barcode", "inventory"];

function formShop(data: ProductFormData, more: Record<string, unknown> = {}) {
  return fakeShop({
    productForm: data,
    productListHeader: { ...HEADER, flags: { archived: false, partners: false }, partners: [] },
    labelFilters: { categories: [{ id: "c1", name: "Drinks" }], suppliers: [] },
    taxList: [],
    productStock: { onHand: units(4), avgCost: 12000, value: 48000, minStock: 0, unit: "Pcs", partnerId: null, allowNegative: false },
    productByBarcode: (args: Record<string, unknown>) => (args.code === "777" ? { id: "soap", name: "Soap" } : null),
    ...more,
  } as never);
}

describe("product form", { timeout: 60_000 }, () => {
  it("saves a new product with the margin shown, and keeps what was typed when refused", async () => {
    const shop = formShop({ product: null, taxes: [], fields: BASE_FIELDS, openingLocked: false, variantCount: 0 }, { productSave: refuse("product.duplicate_name") });
    const { path, commands } = await renderRoutes({ at: "/products/new?barcode=LOST9", shop, session: manager });
    await until(() => expect(field("Name")).toBeTruthy(), FIRST_DRAW_MS);
    expect(field("Barcode").value).toBe("LOST9");
    type(field("Name"), " Green Tea ");
    type(field("Unit"), "Pcs");
    type(field("Sale rate"), "150");
    type(field("Buy rate"), "120");
    await until(() => expect(document.body.textContent).toContain("Profit 30.00 · Margin 20.00%"));
    type(field("Opening stock"), "4");
    type(field("Opening rate"), "120");
    expect(document.body.textContent).toContain("480.00");

    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Name"))).toBe("A product with this name already exists."));
    expect(field("Name").value).toBe(" Green Tea ");
    expect(path()).toBe("/products/new");

    shop.answer("productSave", { id: "p9" });
    await click(button("Save"));
    await until(() => expect(path()).toBe("/products/p9/edit"));
    const sent = commands().filter((c) => c.name === "productSave").at(-1)!.args as { id: null; input: Record<string, unknown> };
    expect(sent.id).toBeNull();
    expect(sent.input).toMatchObject({ name: "Green Tea", unit: "Pcs", barcode: "LOST9", saleRate: 15000, buyRate: 12000, openingQty: 4000, openingCost: 12000, inventoryEnabled: true });
    expect(sent.input).not.toHaveProperty("partnerId");
  });

  it("locks the opening stock once stock has moved, sends none of it, and names who uses a barcode", async () => {
    const shop = formShop({ product: record(), taxes: [], fields: BASE_FIELDS, openingLocked: true, variantCount: 0 }, { productSave: { id: "tea" } });
    const { commands } = await renderRoutes({ at: "/products/tea/edit", shop, session: manager });
    await until(() => expect(field("Name").value).toBe("Ceylon Tea"), FIRST_DRAW_MS);
    expect(field("Opening stock").disabled).toBe(true);
    expect(field("Opening rate").disabled).toBe(true);
    await until(() => expect(document.body.textContent).toContain("4.00 Pcs · Low stock"));

    type(field("Barcode"), "777");
    await act(async () => {
      field("Barcode").dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    });
    await until(() => expect(fieldMessage(field("Barcode"))).toBe("Used by Soap"));

    type(field("Barcode"), "8902");
    await click(button("Save"));
    await until(() => expect(commands().some((c) => c.name === "productSave")).toBe(true));
    const sent = commands().find((c) => c.name === "productSave")!.args as { id: string; input: Record<string, unknown> };
    expect(sent.id).toBe("tea");
    expect(sent.input.barcode).toBe("8902");
    for (const key of ["openingQty", "openingCost", "openingDate", "openingBatch"]) expect(sent.input).not.toHaveProperty(key);
  });

  it("shows a cashier the product read-only, without save or archive", async () => {
    await renderRoutes({ at: "/products/tea", shop: formShop({ product: record(), taxes: [], fields: BASE_FIELDS, openingLocked: false, variantCount: 0 }), session: cashier });
    await until(() => expect(field("Name").value).toBe("Ceylon Tea"), FIRST_DRAW_MS);
    expect(field("Name").matches(":disabled")).toBe(true);
    expect(queryByRole("button", "Save")).toBeNull();
    expect(queryByRole("button", "Archive")).toBeNull();
  });

  it("archives with stock tracking stopped when asked", async () => {
    const shop = formShop({ product: record(), taxes: [], fields: BASE_FIELDS, openingLocked: true, variantCount: 0 }, { productArchive: null, productList: { rows: [], more: false } });
    const { path, commands } = await renderRoutes({ at: "/products/tea/edit", shop, session: manager });
    await until(() => expect(field("Name").value).toBe("Ceylon Tea"), FIRST_DRAW_MS);
    await click(button("Archive"));
    const dialog = getByRole("alertdialog", "Archive product");
    await click(getByRole("checkbox", "Also stop tracking stock", dialog));
    await click(button("Archive", dialog));
    await until(() => expect(path()).toBe("/products"));
    expect(commands().filter((c) => c.name === "productArchive").map((c) => c.args)).toEqual([{ id: "tea", disableInventory: true }]);
  });

  it("makes sizes and colours from typed lists on the variants tab, and shows the worker's refusal", async () => {
    const shop = formShop(
      { product: record(), taxes: [], fields: [...BASE_FIELDS, "variants"], openingLocked: true, variantCount: 0 },
      { variantList: [], variantMake: refuse("product.variant_options_required") },
    );
    const { commands } = await renderRoutes({ at: "/products/tea/variants", shop, session: manager });
    await until(() => expect(field("Sizes")).toBeTruthy(), FIRST_DRAW_MS);
    await click(button("Make"));
    await until(() => expect(getByRole("alert").textContent).toBe("Add at least one size or colour."));
    shop.answer("variantMake", { made: 4 });
    type(field("Sizes"), "S, M");
    type(field("Colours"), "Red,\nBlue, ");
    await click(button("Make"));
    await until(() => expect(commands().filter((c) => c.name === "variantMake")).toHaveLength(2));
    expect(commands().filter((c) => c.name === "variantMake").at(-1)!.args).toEqual({ productId: "tea", sizes: ["S", "M"], colours: ["Red", "Blue"] });
  });
});
