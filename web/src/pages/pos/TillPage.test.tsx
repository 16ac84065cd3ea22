// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { fakeShop, field, getByRole, press, renderRoutes, settle, type, until, type Answers } from "../../../testing/pageKit";
import { onCartChange, publishCart, type PublishedCart } from "../../customer/cart";
import type { EditorProduct, GridProduct } from "../../data/operations.generated";
import { setTerminal } from "../../shell/displayPrefs";
import { deliverScan } from "../../shell/kit/scanner";

const TEA: EditorProduct = {
  id: "tea",
  name: "Ceylon Tea 400 g",
  code: null,
  barcode: "4790001",
  unit: "Pcs",
  saleRate: 125000,
  buyRate: 90000,
  commissionBp: 0,
  kind: "item",
  inventoryEnabled: false,
  trackSerials: false,
  batchMode: "off",
  trackMadeOn: false,
  variantParent: false,
  ownerPartnerId: null,
  onHand: 0,
};

const card = (p: EditorProduct): GridProduct =>
  ({
    ...p,
    unit: "Pcs",
    buyRate: 90000,
    allowFraction: false,
    parentProductId: null,
    partnerId: null,
    categoryId: null,
    categoryName: null,
    minStock: 0,
  }) as unknown as GridProduct;

const answers: Answers = {
  posSetup: { walkInId: "walk-in", number: "INV-7", taxes: [], categories: [], anyProduct: true, posMode: true },
  posNumber: "INV-7",
  posProducts: { rows: [card(TEA)], more: false },
  posCartStock: {},
  posCartTracking: {},
  desktopPrinters: null,
  editorScan: ({ code }: { code: string }) => (code === TEA.barcode ? { kind: "add", product: TEA } : { kind: "unknown", code }),
};

const cartRows = () => document.querySelectorAll('[aria-label="Cart"] > li[aria-label]');

async function openTill() {
  const heard: (PublishedCart | null)[] = [];
  const off = onCartChange((c) => heard.push(c));
  const { shop } = await renderRoutes({ at: "/invoices/quick", shop: fakeShop(answers) });
  await until(() => getByRole("list", "Cart"), 15_000);
  return { shop, heard, off };
}

afterEach(() => {
  act(() => setTerminal("pc"));
  publishCart(null);
});

describe("the till", { timeout: 30_000 }, () => {
  it("on a touch till, a scanner's keys typed into the search box publish no bill; its line publishes one", async () => {
    act(() => setTerminal("touch"));
    const { heard, off } = await openTill();
    await settle(50);
    const before = heard.length;
    expect(heard.at(-1)?.state.lines).toEqual([]);

    // A scanner types into the focused search box, then the scan is taken out of it again.
    const box = field("Search products");
    for (let i = 1; i <= TEA.barcode!.length; i++) type(box, TEA.barcode!.slice(0, i));
    type(box, "");
    await settle(50);
    expect(heard.length).toBe(before);

    await act(() => deliverScan(TEA.barcode!));
    await until(() => expect(cartRows()).toHaveLength(1));
    // The stock and tracking of the new line come after it and change no bill.
    await settle(100);
    const bills = heard.slice(before);
    expect(bills).toHaveLength(1);
    expect(bills[0]?.state.lines.map((l) => [l.description, l.qty, l.rate])).toEqual([["Ceylon Tea 400 g", 1000, 125000]]);
    expect(bills[0]?.totals?.total).toBe(125000);
    off();
  });

  it("searches what is typed after a pause; Escape empties the box, Enter on a code adds it and empties the box", async () => {
    const { shop, heard, off } = await openTill();
    const box = field("Search products");
    type(box, "cey");
    expect(box.value).toBe("cey");
    await until(() => expect(shop.queries.some((q) => q.name === "posProducts" && (q.args as { search?: string }).search === "cey")).toBe(true));

    press("Escape", {}, box);
    await until(() => expect(box.value).toBe(""));
    expect(cartRows()).toHaveLength(0);

    type(box, TEA.barcode!);
    press("Enter", {}, box);
    await until(() => expect(cartRows()).toHaveLength(1));
    expect(box.value).toBe("");
    // A keyboard till shows no customer display: nothing is published.
    expect(heard).toEqual([]);
    off();
  });
});
