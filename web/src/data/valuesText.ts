// Text pieces shared by the money, quantity and date parsers and formatters. The worker
// has the same rules, and both copies run the cases of tests/vectors/values.json.

/** Largest magnitude of an amount or quantity: 2^53 - 1. */
export const SAFE_MAX = Number.MAX_SAFE_INTEGER;

const SAFE_MAX_BIG = BigInt(SAFE_MAX);

/**
 * A number as exact decimal text for error messages: integers beyond 2^53 with all their
 * digits (not "1e+21" or rounded digits), anything else as JavaScript writes it.
 */
export function numberText(value: unknown): string {
  return typeof value === "number" && Number.isInteger(value)
    ? BigInt(value).toString()
    : String(value);
}

/**
 * Reads `whole` (decimal digits, commas allowed) followed by `fraction` padded on the
 * right with zeros to `scale` digits as one integer; null when it exceeds SAFE_MAX.
 */
export function decimalUnits(
  whole: string,
  fraction: string,
  scale: number,
): number | null {
  const units = BigInt(whole.replaceAll(",", "") + fraction.padEnd(scale, "0"));
  return units > SAFE_MAX_BIG ? null : Number(units);
}
