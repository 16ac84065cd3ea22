// Test support: runs the groups of one shared case file of tests/vectors/ against the
// page's functions. A case holds "id", "args" and either "result" or "error"
// ({code, message}); the worker's tests run the same files, so the two copies agree.
import { describe, expect, it } from "vitest";
import { DomainError } from "./domainError";

export interface VectorCase {
  id: string;
  args: any[];
  result?: unknown;
  error?: { code: string; message: string };
  only?: "ts";
}

export function runVectorGroups(
  file: unknown,
  runners: Record<string, (...args: any[]) => unknown>,
): void {
  const groups = file as Record<string, VectorCase[]>;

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
          const e = thrown as DomainError;
          expect({ code: e.code, message: e.message }).toEqual(c.error);
        } else {
          // toEqual tells -0 from 0, so a negative nought fails here.
          expect(run()).toEqual(c.result);
        }
      });
    });
  }
}
