// Money: amounts are signed integers of minor units (123456 is 1,234.56), valid from
// -SAFE_MAX to SAFE_MAX. Every division of an amount goes through mulDiv, which is exact
// and rounds half away from nought. The worker has the same functions with the same rules.
import { DomainError } from "./domainError";
import { SAFE_MAX, decimalUnits, numberText } from "./valuesText";

export { SAFE_MAX };

export type Money = number;

// Until the shop's display formats are read, amounts are shown with these.
const CURRENCY_MARK = "Rs";
const GROUP_MARK = ",";
const DECIMAL_MARK = ".";

const MONEY_TEXT = /^(-?)(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{1,2}))?$/;

/** Refuses anything but an integer within -SAFE_MAX..SAFE_MAX with "money.not_integer". */
export function assertMoney(value: number): void {
  if (!Number.isSafeInteger(value)) {
    throw new DomainError(
      "money.not_integer",
      `Not an integer: ${numberText(value)}`,
    );
  }
}

/**
 * Reads an amount as a person types it: "1,234.5", "-0.01", "1000". Group commas are
 * optional but must be in threes; at most two decimals.
 */
export function parseMoney(text: string): Money {
  const match = MONEY_TEXT.exec(text.trim());
  if (!match) {
    throw new DomainError(
      "money.invalid",
      `Invalid amount: ${JSON.stringify(text)}`,
    );
  }
  const units = decimalUnits(match[2], match[3] ?? "", 2);
  if (units === null) {
    throw new DomainError("money.invalid", "Amount too large");
  }
  return match[1] === "-" && units !== 0 ? -units : units;
}

/** The display text of an amount: -Rs 1,234.56. */
export function formatMoney(value: Money): string {
  assertMoney(value);
  const a = Math.abs(value);
  const cents = a % 100;
  const whole = String((a - cents) / 100).replace(
    /\B(?=(\d{3})+$)/g,
    GROUP_MARK,
  );
  const sign = value < 0 ? "-" : "";
  return `${sign}${CURRENCY_MARK} ${whole}${DECIMAL_MARK}${String(cents).padStart(2, "0")}`;
}

// Products up to 2^52 divide in plain doubles without a correction step (see mulDiv).
export const EXACT_QUOTIENT = 2 ** 52;

/** a × b ÷ c, the product formed exactly, rounded half away from nought. */
export function mulDiv(a: number, b: number, c: number): Money {
  // The common case, small enough to be inlined where it is called: whole numbers, a
  // product of at most 2^52 that is not negative and a positive divisor. Below 2^52 a
  // floating division floors to the exact quotient and the remainder formed from it is
  // exact, so no remainder of two doubles is taken.
  const product = a * b;
  if (product >= 0 && product <= EXACT_QUOTIENT && c > 0 && Number.isSafeInteger(a) &&
      Number.isSafeInteger(b) && Number.isSafeInteger(c)) {
    const quotient = Math.floor(product / c);
    // + 0 turns a quotient of -0 (from a product of -0) into 0.
    return 2 * (product - quotient * c) >= c ? quotient + 1 : quotient + 0;
  }
  return mulDivChecked(a, b, c);
}

function mulDivChecked(a: number, b: number, c: number): Money {
  assertMoney(a);
  assertMoney(b);
  assertMoney(c);
  if (c === 0) throw new DomainError("money.division_by_0");
  const negative = (a < 0 !== b < 0) !== c < 0;
  const divisor = Math.abs(c);

  let quotient: number;
  const product = Math.abs(a * b);
  if (product <= EXACT_QUOTIENT) {
    quotient = Math.floor(product / divisor);
    if (2 * (product - quotient * divisor) >= divisor) quotient += 1;
  } else if (product <= SAFE_MAX) {
    // Both safe integers and the product within range: every step below is exact.
    const remainder = product % divisor;
    quotient = (product - remainder) / divisor;
    if (2 * remainder >= divisor) quotient += 1;
  } else {
    const wide = BigInt(Math.abs(a)) * BigInt(Math.abs(b));
    const bigDivisor = BigInt(divisor);
    let bigQuotient = wide / bigDivisor;
    if (2n * (wide % bigDivisor) >= bigDivisor) bigQuotient += 1n;
    if (bigQuotient > BigInt(SAFE_MAX)) throw outOfRange();
    quotient = Number(bigQuotient);
  }
  if (quotient > SAFE_MAX) throw outOfRange();
  if (quotient === 0) return 0;
  return negative ? -quotient : quotient;
}

/**
 * The share of an amount at a rate in basis points (10000 is 100 %). The rate is not
 * range-checked here; callers check it against their own limits.
 */
export function applyBp(amount: Money, bp: number): Money {
  return mulDiv(amount, bp, 10000);
}

function outOfRange(): DomainError {
  return new DomainError("money.not_integer", "Result out of range");
}
