// Runs the cases of tests/vectors/document_totals.json against the page's copy of the
// totals. The worker's tests run the same file, whose results the worker wrote, so the
// live totals on screen equal the stored ones.
import { describe, expect, it } from "vitest";
import golden from "../../../../../tests/vectors/document_totals.json";
import { DomainError } from "../../../data/domainError";
import { computeDocumentTotals, spreadOverallDiscount, type TotalsInput } from "./documentTotals";

interface Case {
  id: string;
  input: TotalsInput;
  result?: unknown;
  error?: { code: string; message: string };
}

const cases = (golden as unknown as { cases: Case[] }).cases;

describe("computeDocumentTotals", () => {
  it.each(cases.map((c) => [c.id, c] as const))("%s", (_id, c) => {
    let outcome: unknown;
    try {
      outcome = { result: computeDocumentTotals(c.input) };
    } catch (error) {
      if (!(error instanceof DomainError)) throw error;
      outcome = { error: { code: error.code, message: error.message } };
    }
    expect(outcome).toEqual(c.error ? { error: c.error } : { result: c.result });
  });
});

// The spread places the units left over without sorting the lines; this is the plain
// statement of the rule it must keep: exact shares, then one more unit for the largest
// remainders, equal remainders in line order.
function spreadByRule(discount: number, amounts: number[]): number[] {
  const sum = amounts.reduce((a, b) => a + BigInt(b), 0n);
  if (discount === 0 || sum === 0n) return amounts.map(() => 0);
  const parts = amounts.map((amount, i) => {
    const product = BigInt(discount) * BigInt(amount);
    return { i, floor: product / sum, remainder: product % sum };
  });
  let left = BigInt(discount) - parts.reduce((a, p) => a + p.floor, 0n);
  const shares = parts.map((p) => Number(p.floor));
  const order = [...parts].sort((a, b) => (a.remainder > b.remainder ? -1 : a.remainder < b.remainder ? 1 : a.i - b.i));
  for (const p of order) {
    if (left <= 0n) break;
    shares[p.i] += 1;
    left -= 1n;
  }
  return shares.map((share) => (share === 0 ? 0 : share));
}

describe("spreadOverallDiscount", () => {
  let seed = 7;
  const random = (below: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % below;
  };
  const cases: [string, number, number[]][] = [
    ["equal remainders go to the first lines", 2, [1, 1, 1]],
    ["one unit over many equal lines", 1, Array.from({ length: 200 }, () => 5)],
    ["every line whole", 30, [10, 20, 30]],
    ["a negative line", 7, [10, -3, 25, 4]],
    ["lines at nought", 5, [0, 3, 0, 3, 0]],
    ["beyond 2^53, through BigInt", 9007199254, [9007199254740, 3, 12345678901]],
    ...Array.from({ length: 40 }, (_, k): [string, number, number[]] => {
      const amounts = Array.from({ length: 1 + random(60) }, () => random(k % 2 ? 7 : 100000));
      const sum = amounts.reduce((a, b) => a + b, 0);
      return [`random ${k}`, random(sum + 1), amounts];
    }),
  ];
  it.each(cases)("%s", (_id, discount, amounts) => {
    const shares = spreadOverallDiscount(discount, amounts);
    expect(shares).toEqual(spreadByRule(discount, amounts));
  });
});
