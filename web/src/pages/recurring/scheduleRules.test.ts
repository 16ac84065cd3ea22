import { describe, expect, it } from "vitest";
import {
  countProblem,
  describeSchedule,
  extendedCount,
  occurrences,
  startChoices,
  withDay,
  withUnit,
  type Schedule,
} from "./scheduleRules";

const weekly: Schedule = { unit: "week", day: 1, start: "2026-01-12", end: { kind: "date", date: "2026-12-31" } };

describe("schedule dates", () => {
  it.each([
    ["month", 31, "2026-01-15", ["2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30"]],
    ["month", 31, "2028-01-15", ["2028-01-31", "2028-02-29", "2028-03-31", "2028-04-30"]],
    ["month", -3, "2026-02-01", ["2026-02-26", "2026-03-29", "2026-04-28", "2026-05-29"]],
    ["month", 10, "2026-01-15", ["2026-02-10", "2026-03-10", "2026-04-10", "2026-05-10"]],
    ["week", 1, "2026-01-07", ["2026-01-12", "2026-01-19", "2026-01-26", "2026-02-02"]],
    ["week", 3, "2026-01-07", ["2026-01-07", "2026-01-14", "2026-01-21", "2026-01-28"]],
  ] as const)("%s on %i from %s", (unit, day, from, expected) => {
    expect(occurrences(unit, day, from, 4)).toEqual(expected);
  });
});

describe("changing the schedule", () => {
  it("a new unit takes the start's weekday or its day of month capped at 28, from the coming dates", () => {
    const monthly = withUnit({ ...weekly, start: "2026-01-30" }, "month", "2026-02-03");
    expect(monthly).toMatchObject({ unit: "month", day: 28, start: "2026-02-28" });
    expect(withUnit(monthly, "week", "2026-03-01")).toMatchObject({ unit: "week", day: 6, start: "2026-03-07" });
  });

  it("a new day starts at its first coming date; an older start stays offered", () => {
    expect(withDay(weekly, 5, "2026-01-12").start).toBe("2026-01-16");
    expect(startChoices({ ...weekly, start: "2025-06-02" }, "2026-01-13", 2)).toEqual([
      "2025-06-02",
      "2026-01-19",
      "2026-01-26",
    ]);
  });
});

describe("ends", () => {
  it.each([
    [12, null],
    [400, null],
    [401, "Enter 400 invoices or fewer"],
    [0, "Enter value greater than 0"],
    [null, "Enter value greater than 0"],
    [2.5, "Enter value greater than 0"],
  ])("%s invoices", (count, problem) => {
    expect(countProblem(count)).toBe(problem);
  });

  it("an extension by invoices counts on from the dates the schedule has, up to 99 at once", () => {
    const counted: Schedule = { ...weekly, end: { kind: "count", count: 12 } };
    expect(extendedCount(counted, 5)).toEqual({ kind: "count", count: 17 });
    expect(extendedCount(counted, 100)).toBeNull();
    expect(extendedCount(counted, 0)).toBeNull();
    // Every Monday from 12 January to 28 December 2026 is 51 dates.
    expect(extendedCount(weekly, 5)).toEqual({ kind: "count", count: 56 });
  });

  it("reads as a sentence", () => {
    expect(describeSchedule({ unit: "month", day: -2, start: "2026-01-30", end: { kind: "count", count: 1 } })).toMatch(
      /^Monthly on the 2nd last date from .+ for 1 invoice$/,
    );
    expect(describeSchedule(weekly)).toMatch(/^Every Monday from .+ until .+/);
  });
});
