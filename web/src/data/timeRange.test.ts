// Runs the shared cases of tests/vectors/time_ranges.json against the page's time ranges.
// The worker's tests run the same file, so the two copies agree.
import { describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/time_ranges.json";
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
import { runVectorGroups } from "./vectorCases";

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

runVectorGroups(vectors, runners);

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
