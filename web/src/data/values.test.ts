// Runs the shared cases of tests/vectors/values.json against the page's money, quantity
// and date functions. The worker's tests run the same file, so the two copies agree.
import { describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/values.json";
import { parseIsoDate } from "./dates";
import { applyBp, assertMoney, formatMoney, mulDiv, parseMoney } from "./money";
import { formatQty, parseQty, qtyAmount } from "./qty";
import { runVectorGroups } from "./vectorCases";

const runners: Record<string, (...args: any[]) => unknown> = {
  parseMoney,
  formatMoney,
  assertMoney: (value: number) => {
    assertMoney(value);
    return null;
  },
  mulDiv,
  applyBp,
  qtyAmount,
  parseQty,
  formatQty,
  parseIsoDate,
};

runVectorGroups(vectors, runners);

// Numbers that a JSON file cannot hold.
describe("numbers outside JSON", () => {
  it.each([
    ["NaN", NaN],
    ["Infinity", Infinity],
    ["-Infinity", -Infinity],
  ])("%s is not money and not a quantity", (text, value) => {
    expect(() => assertMoney(value)).toThrow(`Not an integer: ${text}`);
    expect(() => mulDiv(1, 1, value)).toThrow(`Not an integer: ${text}`);
    expect(() => formatQty(value)).toThrow(`Not an integer: ${text}`);
  });

  it("treats a negative nought as nought", () => {
    expect(formatMoney(-0)).toBe("Rs 0.00");
    expect(mulDiv(-0, 5, 3)).toBe(0);
    expect(formatQty(-0)).toBe("0.00");
  });
});
