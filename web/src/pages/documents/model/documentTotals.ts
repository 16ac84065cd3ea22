// The totals of a document, computed exactly as the worker computes them: every amount
// stored on a document, its lines and its line taxes. The editor runs it on each change
// for the live totals; the worker's copy stores them. Both run the cases of
// tests/vectors/document_totals.json, so a total shown while editing is the total saved.
// Amounts are minor units, quantities thousandths, rates basis points; products beyond
// 2^53 are formed with BigInt, never with floating point.
import { DomainError } from "../../../data/domainError";
import { EXACT_QUOTIENT, SAFE_MAX, applyBp, assertMoney, mulDiv, type Money } from "../../../data/money";
import { qtyAmount, type Quantity } from "../../../data/qty";
import { numberText } from "../../../data/valuesText";

export type Discount =
  | { kind: "percent"; bp: number }
  | { kind: "amount"; minor: number };

export interface TotalsLine {
  rate: Money;
  qty: Quantity;
  taxIds?: string[];
  taxRates?: Record<string, number>;
  discount?: Discount | null;
}

export interface TotalsTax {
  id: string;
  rateBp: number;
  inclusive: boolean;
  withholding: boolean;
}

export interface TotalsInput {
  lines: TotalsLine[];
  taxes: TotalsTax[];
  discountLevel: "item" | "overall";
  overallDiscount?: Discount | null;
  shipping?: Money | null;
  adjustment?: Money | null;
}

export interface LineTotals {
  amount: Money;
  discount: Money;
  taxable: Money;
  tax: Money;
  net: Money;
  taxByTax: Record<string, Money>;
}

export interface DocumentTotals {
  lines: LineTotals[];
  subtotal: Money;
  discountTotal: Money;
  taxableTotal: Money;
  taxByTax: Record<string, Money>;
  taxTotal: Money;
  inclusiveTaxTotal: Money;
  exclusiveTaxTotal: Money;
  withholdingTotal: Money;
  shipping: Money;
  adjustment: Money;
  total: Money;
}

// Sums are refused, not rounded, once they leave the range of an amount. Two amounts
// within ±SAFE_MAX add exactly whenever their sum is within it too.
function add(a: Money, b: Money): Money {
  const sum = a + b;
  if (sum < -SAFE_MAX || sum > SAFE_MAX) {
    throw new DomainError("money.not_integer", "Result out of range");
  }
  return sum === 0 ? 0 : sum;
}

function text(value: unknown): string {
  return numberText(value);
}

function checkNumber(value: unknown): number {
  if (typeof value !== "number") {
    throw new DomainError("document.invalid_input", `Not a number: ${JSON.stringify(value)}`);
  }
  return value;
}

/** The discount on `base`: 0 without one, a percent of it, or an amount not above it. */
export function lineDiscountAmount(discount: Discount | null | undefined, base: Money): Money {
  if (!discount) return 0;
  if (discount.kind === "percent") {
    const bp = checkNumber(discount.bp);
    if (bp < 0 || bp > 10000) {
      throw new DomainError("document.discount_exceeds", "Discount percent must be between 0 and 100");
    }
    return applyBp(base, bp);
  }
  if (discount.kind !== "amount") {
    throw new DomainError(
      "document.invalid_input",
      `Unknown discount kind: ${JSON.stringify((discount as { kind: unknown }).kind)}`,
    );
  }
  const minor = checkNumber(discount.minor);
  if (!Number.isInteger(minor) || minor < 0) {
    throw new DomainError("document.invalid_amount", `Discount must be a non-negative integer: ${text(minor)}`);
  }
  if (minor > base) {
    throw new DomainError("document.discount_exceeds", "Discount is larger than the amount it applies to");
  }
  return minor;
}

/** Shares of `discount` over the line amounts by largest remainder; they sum to it. */
export function spreadOverallDiscount(discount: Money, amounts: readonly Money[]): Money[] {
  const count = amounts.length;
  const shares: Money[] = [];
  let sum = 0;
  let largest = 0;
  for (let i = 0; i < count; i++) {
    const amount = amounts[i];
    sum = add(sum, amount);
    largest = Math.max(largest, Math.abs(amount));
    shares.push(0);
  }
  if (discount === 0 || sum === 0) return shares;

  if (Math.abs(discount) * largest <= SAFE_MAX) {
    // Every product stays within 2^53, so plain numbers are exact: the remainder is taken
    // first and the division that follows is exact, truncating as BigInt's does.
    const remainders = new Float64Array(count);
    let left = discount;
    for (let i = 0; i < count; i++) {
      const product = discount * amounts[i];
      let floor: number;
      let remainder: number;
      if (Math.abs(product) <= EXACT_QUOTIENT) {
        floor = Math.trunc(product / sum);
        remainder = product - floor * sum;
      } else {
        remainder = product % sum;
        floor = (product - remainder) / sum;
      }
      remainders[i] = remainder;
      shares[i] = floor === 0 ? 0 : floor;
      left -= floor;
    }
    placeByLargestRemainder(shares, remainders, left);
    return shares;
  }

  const d = BigInt(discount);
  const s = BigInt(sum);
  const remainders: bigint[] = [];
  let left = d;
  amounts.forEach((amount, i) => {
    const product = d * BigInt(amount);
    const floor = product / s; // BigInt division truncates, as the worker's does
    remainders.push(product - floor * s);
    shares[i] = Number(floor);
    left -= floor;
  });
  for (const i of byLargestRemainder(remainders)) {
    if (left <= 0n) break;
    shares[i] += 1;
    left -= 1n;
  }
  return shares.map((share) => (share === 0 ? 0 : share));
}

/**
 * Adds 1 to the shares of the `left` largest remainders, equal remainders taken in index
 * order: the lines a stable sort by remainder would put first, found without sorting the
 * lines. The `left`-th largest remainder is the threshold; every larger one gets its unit,
 * then the equal ones in index order while units are left.
 */
function placeByLargestRemainder(shares: number[], remainders: Float64Array, left: number): void {
  const count = remainders.length;
  if (left <= 0 || count === 0) return;
  if (left >= count) {
    for (let i = 0; i < count; i++) shares[i] += 1;
    return;
  }
  const threshold = kthSmallest(remainders.slice(), count - left);
  let larger = 0;
  for (let i = 0; i < count; i++) if (remainders[i] > threshold) larger++;
  let equalUnits = left - larger;
  for (let i = 0; i < count; i++) {
    const remainder = remainders[i];
    if (remainder > threshold) {
      shares[i] += 1;
    } else if (remainder === threshold && equalUnits > 0) {
      shares[i] += 1;
      equalUnits--;
    }
  }
}

/**
 * The `k`-th smallest value of `values` (0 is the smallest), found by selection in linear
 * time on average; `values` is reordered.
 */
function kthSmallest(values: Float64Array, k: number): number {
  let low = 0;
  let high = values.length - 1;
  while (low < high) {
    const pivot = values[(low + high) >>> 1];
    let i = low;
    let j = high;
    while (i <= j) {
      while (values[i] < pivot) i++;
      while (values[j] > pivot) j--;
      if (i <= j) {
        const swap = values[i];
        values[i] = values[j];
        values[j] = swap;
        i++;
        j--;
      }
    }
    if (k <= j) high = j;
    else if (k >= i) low = i;
    else return values[k];
  }
  return values[k];
}

/** The line indexes, largest remainder first; equal remainders keep index order. */
function byLargestRemainder(remainders: readonly bigint[]): number[] {
  const order = remainders.map((_, i) => i);
  // Array.prototype.sort is stable.
  order.sort((a, b) => (remainders[a] > remainders[b] ? -1 : remainders[a] < remainders[b] ? 1 : 0));
  return order;
}

/** The position of the tax `id` in the document's taxes; the first one of that id. */
function findTax(taxes: readonly TotalsTax[], id: string): number {
  for (let k = 0; k < taxes.length; k++) if (taxes[k].id === id) return k;
  throw new DomainError("document.unknown_tax", `Unknown tax: ${id}`);
}

function isSafeWhole(value: number): boolean {
  return Number.isSafeInteger(value);
}

const NO_TAXES: readonly string[] = [];

export function computeDocumentTotals(input: TotalsInput): DocumentTotals {
  const inputLines = input.lines;
  const taxes = input.taxes;
  const count = inputLines.length;
  let subtotal = 0;
  const amounts: Money[] = [];
  for (let i = 0; i < count; i++) {
    const line = inputLines[i];
    const rate = checkNumber(line.rate ?? 0);
    assertMoney(rate);
    const amount = qtyAmount(rate, checkNumber(line.qty ?? 0));
    amounts.push(amount);
    subtotal = add(subtotal, amount);
  }

  let discounts: Money[];
  if (input.discountLevel === "item") {
    discounts = [];
    for (let i = 0; i < count; i++) discounts.push(lineDiscountAmount(inputLines[i].discount, amounts[i]));
  } else {
    discounts = spreadOverallDiscount(lineDiscountAmount(input.overallDiscount, subtotal), amounts);
  }

  // The document's sum of each tax, by its position in `taxes`, and the order in which
  // the lines first named them: the order of the keys of the answer's taxByTax.
  const taxSums: Money[] = [];
  for (let k = 0; k < taxes.length; k++) taxSums.push(0);
  const taxOrder: number[] = [];
  const taxNamed = new Uint8Array(taxes.length);
  let discountTotal = 0;
  let taxableTotal = 0;
  let inclusiveTaxTotal = 0;
  let exclusiveTaxTotal = 0;
  let withholdingTotal = 0;
  let nets = 0;
  const lines: LineTotals[] = [];
  // One line's taxes (positions in `taxes`) and their rates, reused from line to line.
  const lineTaxes: number[] = [];
  const lineRates: number[] = [];
  for (let i = 0; i < count; i++) {
    const line = inputLines[i];
    const amount = amounts[i];
    const discount = discounts[i];
    discountTotal = add(discountTotal, discount);
    const f = add(amount, -discount);

    let resolved = 0;
    let inclusiveRates = 0;
    let lastInclusive = -1;
    const ids = line.taxIds ?? NO_TAXES;
    const overrides = line.taxRates;
    for (let k = 0; k < ids.length; k++) {
      const id = ids[k];
      const position = findTax(taxes, id);
      const tax = taxes[position];
      let rate = tax.rateBp;
      if (overrides && Object.hasOwn(overrides, id)) {
        const override = checkNumber(overrides[id]);
        if (!Number.isInteger(override) || override < 0 || override > 10000) {
          throw new DomainError("document.invalid_tax_rate", `A tax rate is between 0 and 100 percent: ${text(override)}`);
        }
        rate = override;
      }
      lineTaxes[resolved] = position;
      lineRates[resolved] = rate;
      resolved++;
      if (tax.inclusive && !tax.withholding) {
        inclusiveRates += rate;
        lastInclusive = k;
      }
    }

    const g = inclusiveRates === 0 ? 0 : mulDiv(f, inclusiveRates, 10000 + inclusiveRates);
    const taxable = add(f, -g);
    const taxByTax: Record<string, Money> = {};
    let rest = g;
    let exclusive = 0;
    let withheld = 0;
    for (let k = 0; k < resolved; k++) {
      const position = lineTaxes[k];
      const tax = taxes[position];
      const rate = lineRates[k];
      let t: Money;
      if (tax.withholding) {
        t = applyBp(taxable, rate);
        withheld = add(withheld, t);
      } else if (tax.inclusive) {
        // Inclusive taxes all at 0 contain nothing; there is nothing to divide.
        t = k === lastInclusive ? rest : inclusiveRates === 0 ? 0 : mulDiv(g, rate, inclusiveRates);
        rest = add(rest, -t);
      } else {
        t = applyBp(taxable, rate);
        exclusive = add(exclusive, t);
      }
      // A line may name a tax twice; its share then adds up under the one key.
      let named = false;
      for (let j = 0; j < k && !named; j++) named = lineTaxes[j] === position;
      taxByTax[tax.id] = named ? add(taxByTax[tax.id], t) : t;
      if (!named && taxNamed[position] === 0) {
        taxNamed[position] = 1;
        taxOrder.push(position);
      }
      taxSums[position] = add(taxSums[position], t);
    }
    const net = add(add(f, exclusive), -withheld);
    lines.push({ amount, discount, taxable, tax: add(g, exclusive), net, taxByTax });
    inclusiveTaxTotal = add(inclusiveTaxTotal, g);
    exclusiveTaxTotal = add(exclusiveTaxTotal, exclusive);
    withholdingTotal = add(withholdingTotal, withheld);
    taxableTotal = add(taxableTotal, taxable);
    nets = add(nets, net);
  }
  const taxByTax: Record<string, Money> = {};
  for (const position of taxOrder) taxByTax[taxes[position].id] = taxSums[position];

  const shipping = checkNumber(input.shipping ?? 0);
  if (!isSafeWhole(shipping) || shipping < 0) {
    throw new DomainError("document.invalid_amount", `Shipping must be a non-negative integer: ${text(shipping)}`);
  }
  const adjustment = checkNumber(input.adjustment ?? 0);
  if (!isSafeWhole(adjustment)) {
    throw new DomainError("document.invalid_amount", `Adjustment must be a whole number of cents: ${text(adjustment)}`);
  }
  // Three amounts within range: a rounded sum still has the sign of the exact one.
  if (nets + shipping + adjustment < 0) {
    throw new DomainError("document.adjustment_too_large", "The adjustment makes the total negative");
  }
  const total = add(add(nets, shipping), adjustment);
  return {
    lines,
    subtotal,
    discountTotal,
    taxableTotal,
    taxByTax,
    taxTotal: add(inclusiveTaxTotal, exclusiveTaxTotal),
    inclusiveTaxTotal,
    exclusiveTaxTotal,
    withholdingTotal,
    shipping: shipping === 0 ? 0 : shipping,
    adjustment: adjustment === 0 ? 0 : adjustment,
    total,
  };
}
