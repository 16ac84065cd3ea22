// Turns the published cart into the bill the customer sees: the newest 200 lines, amounts as
// money text in the shop's display format, the savings against a product's list price, and
// the tendered amount with its change.
import { formatMoneyText } from "../data/displayFormat";
import { mulDiv, type Money } from "../data/money";
import type { CartLine, PublishedCart } from "./cart";
import { LINES_MAX, NAME_MAX, type DisplayLine, type SnapshotBody } from "./protocol";

/** Thousandths as a decimal text without trailing noughts: 1500 → "1.5", 2000 → "2". */
export function qtyText(qty: number): string {
  const sign = qty < 0 ? "-" : "";
  const a = Math.abs(qty);
  const whole = Math.floor(a / 1000);
  const frac = String(a % 1000).padStart(3, "0").replace(/0+$/, "");
  return `${sign}${whole}${frac ? `.${frac}` : ""}`;
}

function savings(line: CartLine, amount: Money | undefined, discount: Money): Pick<DisplayLine, "saved" | "listUnit" | "netUnit"> {
  const none = { saved: null, listUnit: null, netUnit: null };
  if (line.qty <= 0) return none;
  const a = amount ?? mulDiv(line.qty, line.rate, 1000);
  const list = line.productId && line.listRate !== undefined && line.listRate > line.rate ? line.listRate : line.rate;
  const charged = a - discount;
  const saved = mulDiv(line.qty, list, 1000) - charged;
  if (saved <= 0) return none;
  return {
    saved: formatMoneyText(saved),
    listUnit: formatMoneyText(list),
    netUnit: formatMoneyText(mulDiv(charged, 1000, line.qty)),
  };
}

export function emptySnapshot(): SnapshotBody {
  const zero = formatMoneyText(0);
  return {
    lines: [], hidden: 0, itemCount: 0, subtotal: zero, discount: null, taxes: [], shipping: null,
    adjustment: null, total: zero, paid: null, change: null, unreadable: false,
  };
}

export function buildSnapshot(cart: PublishedCart | null): SnapshotBody {
  if (!cart) return emptySnapshot();
  const totals = cart.totalsError !== undefined && cart.totalsError !== null ? null : cart.totals;
  const unreadable = totals === null;
  const all = cart.state.lines;
  const first = Math.max(0, all.length - LINES_MAX);
  const lines: DisplayLine[] = all.slice(first).map((line, i) => {
    const t = totals?.lines[first + i];
    return {
      id: line.key,
      name: line.description.split(/\r?\n/, 1)[0].slice(0, NAME_MAX),
      qty: qtyText(line.qty),
      unit: formatMoneyText(line.rate),
      total: unreadable ? "-" : formatMoneyText(t?.net ?? 0),
      ...(unreadable ? { saved: null, listUnit: null, netUnit: null } : savings(line, t?.amount, t?.discount ?? 0)),
    };
  });
  const itemCount = all.reduce((sum, l) => sum + l.qty, 0) / 1000;
  const tendered = cart.paid !== null && cart.paid > 0 ? cart.paid : null;
  return {
    lines,
    hidden: first,
    itemCount,
    subtotal: totals ? formatMoneyText(totals.subtotal) : "-",
    discount: totals && totals.discountTotal > 0 ? formatMoneyText(totals.discountTotal) : null,
    taxes: totals
      ? cart.taxes.filter((t) => cart.state.docTaxIds.includes(t.id))
        .map((t) => ({ label: t.name, amount: formatMoneyText(totals.taxByTax[t.id] ?? 0) }))
      : [],
    shipping: totals && totals.shipping > 0 ? formatMoneyText(totals.shipping) : null,
    adjustment: totals && totals.adjustment !== 0 ? formatMoneyText(totals.adjustment) : null,
    total: totals ? formatMoneyText(totals.total) : "-",
    paid: totals && tendered !== null ? formatMoneyText(tendered) : null,
    change: totals && tendered !== null && tendered > totals.total ? formatMoneyText(tendered - totals.total) : null,
    unreadable,
  };
}
