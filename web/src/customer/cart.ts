// The cart register: what the till or the document editor is selling right now, published for
// the customer display, and the finished sales they announce. One per page, memory only.
import type { Money } from "../data/money";
import type { Quantity } from "../data/qty";

export interface CartLine {
  key: string;
  description: string;
  qty: Quantity; // thousandths
  rate: Money;
  productId?: string | null;
  listRate?: Money;
}

export interface CartLineTotals {
  net?: Money;
  amount?: Money;
  discount?: Money;
}

export interface CartTotals {
  lines: CartLineTotals[];
  subtotal: Money;
  discountTotal: Money;
  taxByTax: Record<string, Money>;
  shipping: Money;
  adjustment: Money;
  total: Money;
}

/** A cart as a page publishes it; lines in the order they were entered. */
export interface PublishedCart {
  state: { lines: CartLine[]; docTaxIds: string[] };
  totals: CartTotals | null;
  totalsError?: unknown;
  taxes: { id: string; name: string }[];
  paid: Money | null;
}

export interface FinishedSale {
  total: string;
  change: string | null;
}

type Listener<T> = (value: T) => void;

let current: PublishedCart | null = null;
const cartListeners = new Set<Listener<PublishedCart | null>>();
const saleListeners = new Set<Listener<FinishedSale>>();

const sameList = <T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean = Object.is) =>
  a === b || (a.length === b.length && a.every((x, i) => same(x, b[i])));

const sameTotals = (a: CartTotals | null, b: CartTotals | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.subtotal === b.subtotal &&
    a.discountTotal === b.discountTotal &&
    a.shipping === b.shipping &&
    a.adjustment === b.adjustment &&
    a.total === b.total &&
    (a.taxByTax === b.taxByTax || JSON.stringify(a.taxByTax) === JSON.stringify(b.taxByTax)) &&
    sameList(a.lines, b.lines));

/** Whether two published carts show the same bill. Lines and line totals are compared as
 * objects: a publisher hands a new object for a line that changed (the draft's lines are
 * never changed in place). */
export function sameCart(a: PublishedCart | null, b: PublishedCart | null): boolean {
  if (a === b) return true;
  if (a === null || b === null) return false;
  return (
    a.paid === b.paid &&
    Object.is(a.totalsError, b.totalsError) &&
    sameList(a.state.lines, b.state.lines) &&
    sameList(a.state.docTaxIds, b.state.docTaxIds) &&
    sameTotals(a.totals, b.totals) &&
    sameList(a.taxes, b.taxes, (x, y) => x.id === y.id && x.name === y.name)
  );
}

/** Publishes the cart a page shows. A page may publish on every drawing: a cart that shows
 * the same bill as the current one is taken in without telling anyone, so a key typed
 * elsewhere on the page builds no bill. */
export function publishCart(cart: PublishedCart | null): void {
  const same = sameCart(current, cart);
  current = cart;
  if (same) return;
  for (const l of [...cartListeners]) l(cart);
}

export function currentCart(): PublishedCart | null {
  return current;
}

export function onCartChange(listener: Listener<PublishedCart | null>): () => void {
  cartListeners.add(listener);
  return () => cartListeners.delete(listener);
}

export function announceSale(total: string, change: string | null): void {
  for (const l of [...saleListeners]) l({ total, change });
}

export function onSale(listener: Listener<FinishedSale>): () => void {
  saleListeners.add(listener);
  return () => saleListeners.delete(listener);
}
