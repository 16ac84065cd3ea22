// Runs the shared cases of tests/vectors/time_ranges.json against the page's time ranges.
// The worker's tests run the same file, so the two copies agree.
import { describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/time_ranges.json";
import { DomainError } from "./domainError";
import {
  anchorOf,
  daysBetween,
  dueDate,
  lastPeriods,
  periodKey,
  periodSeries,
  periodWindow,
  previousWindow,
  rangeOf,
  shiftRange,
  type TimeRange,
} from "./timeRange";

interface Case {
  id: string;
  args: any[];
  result?: unknown;
  error?: { code: string; message: string };
}

// A range argument is written as the arguments of rangeOf.
const range = (spec: any[]): TimeRange => rangeOf(spec[0], spec[1], spec[2]);

const runners: Record<string, (...args: any[]) => unknown> = {
  rangeOf: (kind, anchor, custom) => rangeOf(kind, anchor, custom),
  shiftRange: (spec, n) => shiftRange(range(spec), n),
  previousWindow: (spec) => previousWindow(range(spec)),
  anchorOf: (spec) => anchorOf(range(spec)),
  dueDate,
  daysBetween,
  periodKey,
  periodWindow,
  lastPeriods,
  periodSeries,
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
        const e = thrown as DomainError;
        expect({ code: e.code, message: e.message }).toEqual(c.error);
      } else {
        expect(run()).toEqual(c.result);
      }
    });
  });
}

describe("a range recomputed from its anchor", () => {
  // Every kind, anchored on every day of a leap year and its neighbours: the anchor of a
  // range must give the same range back.
  it("is the same range", () => {
    const kinds = ["financial", "yearly", "quarterly", "monthly", "weekly", "today", "yesterday", "last7", "last30", "lastMonth"] as const;
    let day = "2023-12-01";
    for (let i = 0; i < 500; i++) {
      for (const kind of kinds) {
        const r = rangeOf(kind, day);
        expect(rangeOf(kind, anchorOf(r)!)).toEqual(r);
        expect(shiftRange(shiftRange(r, 1), -1)).toEqual(r);
      }
      day = shiftRange(rangeOf("today", day), 1).from!;
    }
  });
});
