// Runs the cases of tests/vectors/document_totals.json against the page's copy of the
// totals. The worker's tests run the same file, whose results the worker wrote, so the
// live totals on screen equal the stored ones.
import { describe, expect, it } from "vitest";
import golden from "../../../../../tests/vectors/document_totals.json";
import { DomainError } from "../../../data/domainError";
import { computeDocumentTotals, type TotalsInput } from "./documentTotals";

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
