// Runs the shared cases of tests/vectors/values.json against the page's money, quantity
// and date functions. The worker's tests run the same file, so the two copies agree.
import { describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/values.json";
import { parseIsoDate } from "./dates";
import { DomainError } from "./domainError";
import { applyBp, assertMoney, formatMoney, mulDiv, parseMoney } from "./money";
import { formatQty, parseQty, qtyAmount } from "./qty";

interface Case {
  id: string;
  args: unknown[];
  result?: unknown;
  error?: { code: string; message: string };
  only?: "ts";
}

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

const groups = vectors as unknown as Record<string, Case[]>;

it("has a runner for every group of cases", () => {
  expect(Object.keys(groups).filter((name) => !(name in runners))).toEqual([]);
});

for (const [name, cases] of Object.entries(groups)) {
  describe(name, () => {
    it.each(cases.map((c) => [c.id, c] as const))("%s", (_id, c) => {
      const run = () => runners[name](...c.args);
      if (c.error) {
        let thrown: unknown;
        try {
          run();
        } catch (error) {
          thrown = error;
        }
        expect(thrown).toBeInstanceOf(DomainError);
        expect({
          code: (thrown as DomainError).code,
          message: (thrown as DomainError).message,
        }).toEqual(c.error);
      } else {
        // toEqual tells -0 from 0, so a negative nought fails here.
        expect(run()).toEqual(c.result);
      }
    });
  });
}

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
