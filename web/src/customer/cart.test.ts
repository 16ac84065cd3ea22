import { afterEach, describe, expect, it } from "vitest";
import { onCartChange, publishCart, sameCart, type CartLine, type PublishedCart } from "./cart";

const tea: CartLine = { key: "k1", description: "Tea", qty: 1000, rate: 10000 };
const sugar: CartLine = { key: "k2", description: "Sugar", qty: 2000, rate: 2500 };
const lineTotals = [{ net: 10000, amount: 10000, discount: 0 }, { net: 5000, amount: 5000, discount: 0 }];

// A cart as a page builds it on each drawing: new outer objects around the same lines.
function drawn(over: Partial<PublishedCart> = {}, totalsOver: Record<string, unknown> = {}): PublishedCart {
  return {
    state: { lines: [tea, sugar], docTaxIds: ["t1"] },
    totals: { lines: [...lineTotals], subtotal: 15000, discountTotal: 0, taxByTax: { t1: 300 }, shipping: 0, adjustment: 0, total: 15300, ...totalsOver },
    taxes: [{ id: "t1", name: "VAT" }],
    paid: null,
    ...over,
  };
}

afterEach(() => publishCart(null));

describe("sameCart", () => {
  it("takes a cart drawn again around the same lines as the same bill", () => {
    expect(sameCart(drawn(), drawn())).toBe(true);
    expect(sameCart(null, null)).toBe(true);
  });

  it.each<[string, PublishedCart | null]>([
    ["no cart", null],
    ["a line changed (a new object)", drawn({ state: { lines: [tea, { ...sugar }], docTaxIds: ["t1"] } })],
    ["a line more", drawn({ state: { lines: [tea, sugar, { ...sugar, key: "k3" }], docTaxIds: ["t1"] } })],
    ["the lines in another order", drawn({ state: { lines: [sugar, tea], docTaxIds: ["t1"] } })],
    ["another tax on the document", drawn({ state: { lines: [tea, sugar], docTaxIds: ["t2"] } })],
    ["a line's totals changed", drawn({}, { lines: [lineTotals[0], { net: 4000, amount: 5000, discount: 1000 }] })],
    ["another total", drawn({}, { total: 15400 })],
    ["another discount", drawn({}, { discountTotal: 100 })],
    ["another shipping", drawn({}, { shipping: 100 })],
    ["another adjustment", drawn({}, { adjustment: -1 })],
    ["another tax amount", drawn({}, { taxByTax: { t1: 301 } })],
    ["unreadable totals", drawn({ totals: null, totalsError: "overflow" })],
    ["cash tendered", drawn({ paid: 20000 })],
    ["a tax renamed", drawn({ taxes: [{ id: "t1", name: "GST" }] })],
  ])("tells %s from the bill", (_, other) => {
    expect(sameCart(drawn(), other)).toBe(false);
    expect(sameCart(other, drawn())).toBe(false);
  });
});

describe("publishCart", () => {
  it("tells the listeners of a changed bill only, and keeps the newest cart", () => {
    const heard: (PublishedCart | null)[] = [];
    const off = onCartChange((c) => heard.push(c));
    const first = drawn();
    publishCart(first);
    publishCart(drawn());
    publishCart(drawn());
    const paid = drawn({ paid: 20000 });
    publishCart(paid);
    publishCart(null);
    publishCart(null);
    off();
    expect(heard).toEqual([first, paid, null]);
  });
});
