// Quantities: signed integers of thousandths of a unit (1000 is one piece, 1500 one and a
// half), valid from -SAFE_MAX to SAFE_MAX. The worker has the same functions with the
// same rules.
import { DomainError } from "./domainError";
import { mulDiv, type Money } from "./money";
import { decimalUnits, numberText } from "./valuesText";

export type Quantity = number;

const QTY_TEXT = /^(\d+)(?:\.(\d{1,3}))?$/;

/** Reads a quantity as a person types it: "2", "1.5", "0.001". No sign, no group marks. */
export function parseQty(text: string): Quantity {
  const match = QTY_TEXT.exec(text.trim());
  if (!match) {
    throw new DomainError(
      "qty.invalid",
      `Invalid quantity: ${JSON.stringify(text)}`,
    );
  }
  const units = decimalUnits(match[1], match[2] ?? "", 3);
  if (units === null) {
    throw new DomainError("qty.invalid", "Quantity too large");
  }
  return units;
}

/** The text of a quantity, always with a point and two or three decimals: 1.50, 1.234. */
export function formatQty(value: Quantity): string {
  if (!Number.isSafeInteger(value)) {
    throw new DomainError(
      "qty.invalid",
      `Not an integer: ${numberText(value)}`,
    );
  }
  const a = Math.abs(value);
  const thousandths = a % 1000;
  let fraction = String(thousandths).padStart(3, "0");
  // Only one trailing zero is dropped: there are always two or three decimals.
  if (fraction.endsWith("0")) fraction = fraction.slice(0, 2);
  return `${value < 0 ? "-" : ""}${(a - thousandths) / 1000}.${fraction}`;
}

/** The amount of a line: unit price × quantity ÷ 1000, rounded once as mulDiv rounds. */
export function qtyAmount(price: Money, qty: Quantity): Money {
  return mulDiv(price, qty, 1000);
}
