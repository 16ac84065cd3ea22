import { describe, expect, it } from "vitest";
import type { CartLine, PublishedCart } from "./cart";
import { buildSnapshot, emptySnapshot, qtyText } from "./snapshot";
import { parseSnapshot } from "./protocol";

function cart(lines: CartLine[], over: Partial<PublishedCart> = {}, totalsOver: Record<string, unknown> = {}): PublishedCart {
  const nets = lines.map((l) => ({ amount: Math.round((l.qty * l.rate) / 1000), discount: 0, net: Math.round((l.qty * l.rate) / 1000) }));
  const subtotal = nets.reduce((s, n) => s + n.net, 0);
  return {
    state: { lines, docTaxIds: ["t2"] },
    totals: { lines: nets, subtotal, discountTotal: 0, taxByTax: { t2: 1800 }, shipping: 0, adjustment: 0, total: subtotal + 1800, ...totalsOver },
    taxes: [{ id: "t1", name: "NBT" }, { id: "t2", name: "VAT" }],
    paid: null,
    ...over,
  };
}

const tea = (over: Partial<CartLine> = {}): CartLine => ({ key: "k", description: "Tea", qty: 1000, rate: 10000, ...over });

describe("buildSnapshot", () => {
  it("keeps the newest 200 of 250 lines, counts the items over all of them", () => {
    const lines = Array.from({ length: 250 }, (_, i) => tea({ key: `k${i}`, qty: 2000 }));
    const got = buildSnapshot(cart(lines));
    expect(got.lines).toHaveLength(200);
    expect(got.hidden).toBe(50);
    expect(got.lines[0].id).toBe("k50");
    expect(got.itemCount).toBe(500);
    expect(parseSnapshot({ v: 1, session: "s", seq: 1, beat: 0, ...got })).toBeDefined();
  });

  it("shows the saving against a product's list price", () => {
    const got = buildSnapshot(cart([tea({ productId: "p", listRate: 12000, qty: 2000 })]));
    expect(got.lines[0]).toMatchObject({ saved: "Rs 40.00", listUnit: "Rs 120.00", netUnit: "Rs 100.00", total: "Rs 200.00", qty: "2" });
  });

  it.each([
    ["a rate above the list price", tea({ productId: "p", listRate: 9000 })],
    ["a list price on a line that is no product", tea({ listRate: 12000 })],
    ["a quantity of nought", tea({ productId: "p", listRate: 12000, qty: 0 })],
  ])("shows no saving for %s", (_, l) => {
    expect(buildSnapshot(cart([l])).lines[0]).toMatchObject({ saved: null, listUnit: null, netUnit: null });
  });

  it("counts a line discount as a saving and charges the discounted unit", () => {
    const c = cart([tea({ qty: 3000 })]);
    c.totals!.lines[0] = { amount: 30000, discount: 1000, net: 29000 };
    expect(c.totals && buildSnapshot(c).lines[0]).toMatchObject({ saved: "Rs 10.00", listUnit: "Rs 100.00", netUnit: "Rs 96.67" });
  });

  it("a discounted line at a negative rate gives signed units the customer page accepts", () => {
    const c = cart([tea({ rate: -10000 })]);
    c.totals!.lines[0] = { amount: -10000, discount: 500, net: -10500 };
    const got = buildSnapshot(c);
    expect(got.lines[0]).toMatchObject({ saved: "Rs 5.00", listUnit: "-Rs 100.00", netUnit: "-Rs 105.00" });
    expect(parseSnapshot({ v: 1, session: "s", seq: 1, beat: 0, ...got })?.lines[0].netUnit).toBe("-Rs 105.00");
  });

  it("unreadable totals give dashes, no taxes and no savings", () => {
    const got = buildSnapshot(cart([tea({ productId: "p", listRate: 12000 })], { totalsError: new Error("x"), paid: 50000 }));
    expect(got).toMatchObject({ unreadable: true, subtotal: "-", total: "-", taxes: [], paid: null, change: null, discount: null });
    expect(got.lines[0]).toMatchObject({ total: "-", saved: null });
  });

  it("lists the document's taxes in the shop's order, with discount, shipping and adjustment only when they count", () => {
    const got = buildSnapshot(cart([tea()], {}, { discountTotal: 500, shipping: 0, adjustment: -100 }));
    expect(got.taxes).toEqual([{ label: "VAT", amount: "Rs 18.00" }]);
    expect(got).toMatchObject({ discount: "Rs 5.00", shipping: null, adjustment: "-Rs 1.00" });
  });

  it.each([
    [50000, "Rs 500.00", "Rs 70.00"],
    [40000, "Rs 400.00", null],
    [0, null, null],
  ])("tendering %s on 430.00", (paid, wantPaid, wantChange) => {
    const got = buildSnapshot(cart([tea({ rate: 41200 })], { paid }));
    expect(got.total).toBe("Rs 430.00");
    expect(got).toMatchObject({ paid: wantPaid, change: wantChange });
  });

  it("takes the first line of a description and writes the quantity without trailing noughts", () => {
    const got = buildSnapshot(cart([tea({ description: "Tea\nsecond line", qty: 1500 })]));
    expect(got.lines[0]).toMatchObject({ name: "Tea", qty: "1.5" });
    expect([qtyText(2000), qtyText(1250), qtyText(1), qtyText(-500)]).toEqual(["2", "1.25", "0.001", "-0.5"]);
  });

  it("with no cart, the empty snapshot", () => {
    expect(buildSnapshot(null)).toEqual(emptySnapshot());
    expect(emptySnapshot()).toMatchObject({ lines: [], total: "Rs 0.00", subtotal: "Rs 0.00", unreadable: false });
  });
});
