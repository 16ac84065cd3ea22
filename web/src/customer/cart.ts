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

export function publishCart(cart: PublishedCart | null): void {
  current = cart;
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
