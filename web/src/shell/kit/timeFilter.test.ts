import { afterEach, describe, expect, it } from "vitest";
import { applyDisplayFormat } from "../../data/displayFormat";
import type { RangeKind } from "../../data/timeRange";
import {
  chooseCustom,
  chooseKind,
  rangeLabel,
  selectionRange,
  shiftSelection,
  startSelection,
  type TimeSelection,
} from "./timeFilter";

type Step = ["kind", RangeKind, string] | ["custom", string, string] | ["shift", number];

function run(start: TimeSelection, steps: Step[]): TimeSelection {
  return steps.reduce((s, step) => {
    if (step[0] === "kind") return chooseKind(s, step[1], step[2]);
    if (step[0] === "custom") return chooseCustom(s, step[1], step[2]);
    return shiftSelection(s, step[1]);
  }, start);
}

afterEach(() => applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY"));

describe("a time filter's state", () => {
  const today = "2025-03-12";
  it.each<[string, TimeSelection, Step[], string | null, string | null, string]>([
    ["starts on every day", startSelection(today), [], null, null, ""],
    ["starts on a given kind", startSelection(today, { kind: "yearly" }), [], "2025-01-01", "2025-12-31", "2025"],
    ["starts on a given custom range", startSelection(today, { kind: "monthly", custom: { from: "2025-03-10", to: "2025-03-16" } }), [], "2025-03-10", "2025-03-16", "10-03-2025 - 16-03-2025"],
    ["a leap February", startSelection(today), [["kind", "monthly", "2024-02-10"]], "2024-02-01", "2024-02-29", "Feb 2024"],
    ["last month from January, one back", startSelection(today), [["kind", "lastMonth", "2025-01-15"], ["shift", -1]], "2024-11-01", "2024-11-30", "Nov 2024"],
    ["a quarter, one on", startSelection(today), [["kind", "quarterly", "2024-11-15"], ["shift", 1]], "2025-01-01", "2025-03-31", "Jan 2025 - Mar 2025"],
    ["a quarter over the year's end, back", startSelection(today), [["kind", "quarterly", "2025-01-05"], ["shift", -1]], "2024-10-01", "2024-12-31", "Oct 2024 - Dec 2024"],
    ["a week anchored on a Sunday", startSelection(today), [["kind", "weekly", "2025-03-16"]], "2025-03-10", "2025-03-16", "10-03 - 16-03"],
    ["a week, two back then one on", startSelection(today), [["kind", "weekly", "2025-03-10"], ["shift", -1], ["shift", -1], ["shift", 1]], "2025-03-03", "2025-03-09", "03-03 - 09-03"],
    ["the financial year, one back", startSelection(today), [["kind", "financial", today], ["shift", -1]], "2024-01-01", "2024-12-31", "FY 2024"],
    ["yesterday, one back twice", startSelection(today), [["kind", "yesterday", "2025-03-01"], ["shift", -1], ["shift", -1]], "2025-02-26", "2025-02-26", "26-02-2025"],
    ["last 30 days, one back", startSelection(today), [["kind", "last30", "2025-03-31"], ["shift", -1]], "2025-01-31", "2025-03-01", "31-01 - 01-03"],
    ["custom days put in order", startSelection(today), [["custom", "2025-03-16", "2025-03-10"]], "2025-03-10", "2025-03-16", "10-03-2025 - 16-03-2025"],
    ["a custom range does not shift", startSelection(today), [["custom", "2025-03-10", "2025-03-16"], ["shift", 1]], "2025-03-10", "2025-03-16", "10-03-2025 - 16-03-2025"],
    ["every day does not shift", startSelection(today), [["shift", -3]], null, null, ""],
    ["a kind chosen after shifting anchors on today again", startSelection(today), [["kind", "monthly", today], ["shift", -5], ["kind", "today", today]], today, today, "12-03-2025"],
    ["custom chosen without days names every day", startSelection(today), [["kind", "custom", today]], null, null, ""],
  ])("%s", (_name, start, steps, from, to, label) => {
    const r = selectionRange(run(start, steps));
    expect([r.from, r.to, rangeLabel(r)]).toEqual([from, to, label]);
  });

  it("keeps the anchor when custom days are chosen, so going back to a kind is not needed to recompute it", () => {
    const shifted = run(startSelection(today), [["kind", "monthly", today], ["shift", -2]]);
    expect(chooseCustom(shifted, "2025-01-02", "2025-01-03").on).toBe(shifted.on);
    expect(shifted.on).toBe("2025-01-01");
  });

  it("writes labels in the shop's date order", () => {
    applyDisplayFormat("symbol", "comma3", "MM-DD-YYYY");
    expect(rangeLabel(selectionRange(run(startSelection(today), [["kind", "last7", "2025-03-16"]])))).toBe("03-10 - 03-16");
    expect(rangeLabel(selectionRange(chooseCustom(startSelection(today), "2025-03-10", "2025-04-01")))).toBe("03-10-2025 - 04-01-2025");
  });

  it("refuses a custom range with a day that does not exist", () => {
    expect(() => selectionRange(chooseCustom(startSelection(today), "2025-02-30", "2025-03-01"))).toThrow(
      expect.objectContaining({ code: "date.invalid" }),
    );
  });
});
