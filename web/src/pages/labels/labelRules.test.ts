import { describe, expect, it } from "vitest";
import { afterPrint, failureText, isSheet, pagesNote, shownWarranty, startAt, typedWarranty, warrantyInUnit } from "./labelRules";
import type { LabelDesign, LabelPages, LabelRow, LabelSettings, QueueItem } from "./queries";
import { labelRow as row } from "./testing/labelRow";

const NO_PRINTER = "The chosen printer is not on this PC. Choose another in Label design, More options.";

describe("what a failed print says", () => {
  it.each([
    ["the host's missing printer", { code: "print.no_printer" }, NO_PRINTER],
    ["the missing printer as a thrown message", new Error("print.no_printer"), NO_PRINTER],
    ["the worker's limit with its figure", { code: "labels.too_many" }, "That is more than 20,000 labels. Print in parts."],
    ["another key in a thrown message", new Error("paper.bad_size"), "Something went wrong. Please try again."],
    ["a message that is no key", new Error("socket closed"), "Could not print the labels"],
    ["something that is no error", "boom", "Could not print the labels"],
    ["null", null, "Could not print the labels"],
  ])("%s", (_name, failure, text) => {
    expect(failureText(failure)).toBe(text);
  });
});

describe("sheets and rolls", () => {
  const design = (preset: string, kind = "roll") => ({ preset, custom: { kind } }) as unknown as LabelDesign;
  it.each([
    ["a sheet preset", design("s3x7"), true],
    ["a roll preset", design("r50x30"), false],
    ["a custom sheet", design("custom", "sheet"), true],
    ["a custom roll", design("custom", "roll"), false],
    ["no design yet", null, false],
  ])("%s", (_name, d, sheet) => {
    expect(isSheet(d)).toBe(sheet);
  });

  const pages = (n: number) => ({ pages: n }) as LabelPages;
  it.each([
    [pages(1), true, ", 1 sheet"],
    [pages(3), true, ", 3 sheets"],
    [pages(3), false, " on the roll"],
    [null, true, ""],
  ])("pages %j on a sheet %s read %j", (p, sheet, text) => {
    expect(pagesNote(p, sheet)).toBe(text);
  });

  it.each([
    ["5", 5],
    ["2.7", 2],
    ["0", 1],
    ["-3", 1],
    ["", 1],
    ["x", 1],
  ])("start typed %j is slot %i", (typed, slot) => {
    expect(startAt(typed)).toBe(slot);
  });
});


describe("the job a print leaves in the history", () => {
  const design = { preset: "s3x7" } as unknown as LabelDesign;
  const built = { size: "A4 3 x 7", labels: 42 } as LabelPages;
  const old = (at: number) => ({ at, size: "old", total: 1, items: [] });
  const settings = (history: LabelSettings["history"]) => ({ design: { preset: "r50x30" }, history, lastPrintedAt: 5, printer: "Zebra" }) as unknown as LabelSettings;

  it("comes first with the design printed, the purchase kept only where there is one", () => {
    const queue: QueueItem[] = [
      { row: row("a"), copies: 2, purchase: "p1" },
      { row: row("b"), copies: 1 },
    ];
    const next = afterPrint(settings([old(1)]), design, queue, built, 1000);
    expect(next.design).toBe(design);
    expect(next.printer).toBe("Zebra");
    expect(next.lastPrintedAt).toBe(1000);
    expect(next.history).toEqual([
      {
        at: 1000,
        size: "A4 3 x 7",
        total: 42,
        items: [
          { id: "a", name: "Product a", copies: 2, purchase: "p1" },
          { id: "b", name: "Product b", copies: 1 },
        ],
      },
      old(1),
    ]);
  });

  it("keeps the last 20 jobs, each with its first 30 items", () => {
    const queue = Array.from({ length: 35 }, (_, i) => ({ row: row(String(i)), copies: 1 }));
    const history = Array.from({ length: 20 }, (_, i) => old(i));
    const next = afterPrint(settings(history), design, queue, built, 1000);
    expect(next.history.map((j) => j.at)).toEqual([1000, ...history.slice(0, 19).map((j) => j.at)]);
    expect(next.history[0].items.map((i) => i.id)).toEqual(queue.slice(0, 30).map((q) => q.row.id));
  });
});

describe("a queue item's warranty", () => {
  const item = (warrantyValue: number, warrantyUnit: string, warranty?: { value: number; unit: string }): QueueItem => ({
    row: row("a", { warrantyValue, warrantyUnit: warrantyUnit as LabelRow["warrantyUnit"] }),
    copies: 1,
    ...(warranty ? { warranty } : {}),
  });
  it.each([
    ["the product's", item(2, "years"), { value: 2, unit: "years" }],
    ["an unknown unit read as months", item(6, "weeks"), { value: 6, unit: "months" }],
    ["the one changed here", item(2, "years", { value: 30, unit: "days" }), { value: 30, unit: "days" }],
  ])("shows %s", (_name, queued, shown) => {
    expect(shownWarranty(queued)).toEqual(shown);
  });

  it.each([
    ["18", { value: 12, unit: "months" }, { value: 18, unit: "months" }],
    ["500", { value: 12, unit: "months" }, { value: 120, unit: "months" }],
    ["11", { value: 1, unit: "years" }, { value: 10, unit: "years" }],
    ["-4", { value: 12, unit: "days" }, { value: 0, unit: "days" }],
    ["7.9", { value: 12, unit: "days" }, { value: 7, unit: "days" }],
    ["", { value: 12, unit: "months" }, { value: 0, unit: "months" }],
    ["x", { value: 12, unit: "months" }, null],
  ])("typed %j over %j gives %j", (typed, shown, next) => {
    expect(typedWarranty(shown, typed)).toEqual(next);
  });

  it.each([
    [{ value: 36, unit: "months" }, "years", { value: 10, unit: "years" }],
    [{ value: 3, unit: "years" }, "days", { value: 3, unit: "days" }],
    [{ value: 3650, unit: "days" }, "months", { value: 120, unit: "months" }],
  ])("%j in %s is %j", (shown, unit, next) => {
    expect(warrantyInUnit(shown, unit)).toEqual(next);
  });
});
