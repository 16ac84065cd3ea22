// The totals of a document, computed exactly as the worker computes them: every amount
// stored on a document, its lines and its line taxes. The editor runs it on each change
// for the live totals; the worker's copy stores them. Both run the cases of
// tests/vectors/document_totals.json, so a total shown while editing is the total saved.
// Amounts are minor units, quantities thousandths, rates basis points; products beyond
// 2^53 are formed with BigInt, never with floating point.
import { DomainError } from "../../../data/domainError";
import { SAFE_MAX, applyBp, assertMoney, mulDiv, type Money } from "../../../data/money";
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
  const shares = amounts.map(() => 0);
  let sum = 0;
  for (const amount of amounts) sum = add(sum, amount);
  if (discount === 0 || sum === 0) return shares;

  let largest = 0;
  for (const amount of amounts) largest = Math.max(largest, Math.abs(amount));
  if (Math.abs(discount) * largest <= SAFE_MAX) {
    // Every product stays within 2^53, so plain numbers are exact: the remainder is taken
    // first and the division that follows is exact, truncating as BigInt's does.
    const remainders: number[] = new Array<number>(amounts.length);
    let left = discount;
    for (let i = 0; i < amounts.length; i++) {
      const product = discount * amounts[i];
      const remainder = product % sum;
      const floor = (product - remainder) / sum;
      remainders[i] = remainder;
      shares[i] = floor;
      left -= floor;
    }
    placeByLargestRemainder(shares, remainders, left);
    return shares.map((share) => (share === 0 ? 0 : share));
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
function placeByLargestRemainder(shares: number[], remainders: readonly number[], left: number): void {
  const count = remainders.length;
  if (left <= 0 || count === 0) return;
  if (left >= count) {
    for (let i = 0; i < count; i++) shares[i] += 1;
    return;
  }
  const ascending = Float64Array.from(remainders).sort();
  const threshold = ascending[count - left];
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

/** The line indexes, largest remainder first; equal remainders keep index order. */
function byLargestRemainder(remainders: readonly bigint[]): number[] {
  const order = remainders.map((_, i) => i);
  // Array.prototype.sort is stable.
  order.sort((a, b) => (remainders[a] > remainders[b] ? -1 : remainders[a] < remainders[b] ? 1 : 0));
  return order;
}

function findTax(taxes: readonly TotalsTax[], id: string): TotalsTax {
  let tax: TotalsTax | undefined;
  for (let k = 0; k < taxes.length && !tax; k++) if (taxes[k].id === id) tax = taxes[k];
  if (!tax) throw new DomainError("document.unknown_tax", `Unknown tax: ${id}`);
  return tax;
}

function isSafeWhole(value: number): boolean {
  return Number.isSafeInteger(value);
}

export function computeDocumentTotals(input: TotalsInput): DocumentTotals {
  const count = input.lines.length;
  const lines: LineTotals[] = [];
  let subtotal = 0;
  const amounts: Money[] = [];
  for (const line of input.lines) {
    const rate = checkNumber(line.rate ?? 0);
    assertMoney(rate);
    const amount = qtyAmount(rate, checkNumber(line.qty ?? 0));
    amounts.push(amount);
    lines.push({ amount, discount: 0, taxable: 0, tax: 0, net: 0, taxByTax: {} });
    subtotal = add(subtotal, amount);
  }

  if (input.discountLevel === "item") {
    input.lines.forEach((line, i) => {
      lines[i].discount = lineDiscountAmount(line.discount, amounts[i]);
    });
  } else {
    const overall = lineDiscountAmount(input.overallDiscount, subtotal);
    spreadOverallDiscount(overall, amounts).forEach((share, i) => {
      lines[i].discount = share;
    });
  }

  const taxByTax: Record<string, Money> = {};
  let discountTotal = 0;
  let taxableTotal = 0;
  let inclusiveTaxTotal = 0;
  let exclusiveTaxTotal = 0;
  let withholdingTotal = 0;
  let nets = 0;
  // One line's taxes and their rates, reused from line to line.
  const lineTaxes: TotalsTax[] = [];
  const lineRates: number[] = [];
  for (let i = 0; i < count; i++) {
    const line = input.lines[i];
    const out = lines[i];
    discountTotal = add(discountTotal, out.discount);
    const f = add(out.amount, -out.discount);

    let resolved = 0;
    let inclusiveRates = 0;
    let lastInclusive = -1;
    const ids = line.taxIds ?? [];
    for (let k = 0; k < ids.length; k++) {
      const id = ids[k];
      const tax = findTax(input.taxes, id);
      let rate = tax.rateBp;
      if (line.taxRates && Object.hasOwn(line.taxRates, id)) {
        const override = checkNumber(line.taxRates[id]);
        if (!Number.isInteger(override) || override < 0 || override > 10000) {
          throw new DomainError("document.invalid_tax_rate", `A tax rate is between 0 and 100 percent: ${text(override)}`);
        }
        rate = override;
      }
      lineTaxes[resolved] = tax;
      lineRates[resolved] = rate;
      resolved++;
      if (tax.inclusive && !tax.withholding) {
        inclusiveRates += rate;
        lastInclusive = k;
      }
    }

    const g = inclusiveRates === 0 ? 0 : mulDiv(f, inclusiveRates, 10000 + inclusiveRates);
    out.taxable = add(f, -g);
    let rest = g;
    let exclusive = 0;
    let withheld = 0;
    for (let k = 0; k < resolved; k++) {
      const tax = lineTaxes[k];
      const rate = lineRates[k];
      let t: Money;
      if (tax.withholding) {
        t = applyBp(out.taxable, rate);
        withheld = add(withheld, t);
      } else if (tax.inclusive) {
        // Inclusive taxes all at 0 contain nothing; there is nothing to divide.
        t = k === lastInclusive ? rest : inclusiveRates === 0 ? 0 : mulDiv(g, rate, inclusiveRates);
        rest = add(rest, -t);
      } else {
        t = applyBp(out.taxable, rate);
        exclusive = add(exclusive, t);
      }
      out.taxByTax[tax.id] = add(out.taxByTax[tax.id] ?? 0, t);
      taxByTax[tax.id] = add(taxByTax[tax.id] ?? 0, t);
    }
    out.tax = add(g, exclusive);
    out.net = add(add(f, exclusive), -withheld);
    inclusiveTaxTotal = add(inclusiveTaxTotal, g);
    exclusiveTaxTotal = add(exclusiveTaxTotal, exclusive);
    withholdingTotal = add(withholdingTotal, withheld);
    taxableTotal = add(taxableTotal, out.taxable);
    nets = add(nets, out.net);
  }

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
