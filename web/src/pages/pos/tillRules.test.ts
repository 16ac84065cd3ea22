import { describe, expect, it } from "vitest";
import {
  actionOf,
  activeAfterRemoval,
  CASH_SHORT,
  changeDue,
  checkoutPayment,
  FIX_BOXES,
  moveActive,
  NO_LINES,
  PAID_START,
  saleRefusal,
  scanStep,
  serialsWithin,
  setPaidByHand,
  settlePaid,
  stepLine,
  stripLabels,
  typeCash,
  type PaidState,
} from "./tillRules";

describe("the paid switch and the cash received", () => {
  type Step = ["cash", number | null] | ["hand", boolean] | ["total", number];
  const run = (total0: number, steps: Step[]) => {
    let total = total0;
    let state: PaidState = PAID_START;
    for (const [what, value] of steps) {
      if (what === "cash") state = typeCash(state, value as number | null, total);
      else if (what === "hand") state = setPaidByHand(state, value as boolean);
      else {
        total = value as number;
        state = settlePaid(state, total, false);
      }
    }
    return state;
  };

  it.each([
    ["cash covering the total turns paid on", 85000, [["cash", 100000]], true],
    ["cash equal to the total turns paid on", 85000, [["cash", 85000]], true],
    ["cash below the total leaves paid off", 85000, [["cash", 80000]], false],
    ["clearing the cash turns it off again", 85000, [["cash", 100000], ["cash", null]], false],
    ["cash dropping below the total turns it off again", 85000, [["cash", 100000], ["cash", 50000]], false],
    ["the total rising past the cash turns it off again", 85000, [["cash", 100000], ["total", 120000]], false],
    ["the total dropping to 0 turns it off again", 85000, [["cash", 100000], ["total", 0]], false],
    ["cash on a total of 0 does not turn paid on", 0, [["cash", 100000]], false],
    ["paid by hand stays on with the cash cleared", 85000, [["hand", true], ["cash", 100000], ["cash", null]], true],
    ["paid by hand stays on when the cash falls short", 85000, [["hand", true], ["cash", 50000]], true],
    ["turned off by hand it stays off while the cash covers", 85000, [["cash", 100000], ["hand", false], ["total", 90000]], false],
    ["a total change alone never turns paid on", 85000, [["cash", 50000], ["total", 40000]], false],
  ] as [string, number, Step[], boolean][])("%s", (_name, total, steps, paid) => {
    expect(run(total, steps).paid).toBe(paid);
  });

  it.each([
    [100000, 85000, 15000],
    [85000, 85000, 0],
    [80000, 85000, null],
    [null, 85000, null],
    [0, 0, null],
  ])("cash %s on %s gives change %s", (cash, total, change) => {
    expect(changeDue(cash, total)).toBe(change);
  });
});

describe("what stops a sale and what the checkout is told", () => {
  const base = { kind: "invoice" as const, lines: 1, invalid: false, totalsError: null, total: 85000, paid: PAID_START };
  it.each([
    ["no lines", { lines: 0 }, { text: NO_LINES }],
    ["a box marked red", { invalid: true }, { text: FIX_BOXES }],
    ["totals that cannot be computed", { totalsError: "document.total_too_large" }, { totalsError: "document.total_too_large" }],
    ["paid with the cash short", { paid: { paid: true, byCash: false, cash: 80000 } }, { text: CASH_SHORT }],
    ["paid with no cash typed", { paid: { paid: true, byCash: false, cash: null } }, null],
    ["cash short but not paid", { paid: { paid: false, byCash: false, cash: 80000 } }, null],
    ["an estimate never checks the cash", { kind: "estimate", paid: { paid: true, byCash: false, cash: 80000 } }, null],
  ] as const)("%s", (_name, change, expected) => {
    expect(saleRefusal({ ...base, ...change } as Parameters<typeof saleRefusal>[0])).toEqual(expected);
  });

  it.each([
    ["cash covering is sent as tendered", "invoice", { paid: true, byCash: true, cash: 100000 }, 85000, { paid: true, tendered: 100000 }],
    ["paid with no cash sends no tendered", "invoice", { paid: true, byCash: false, cash: null }, 85000, { paid: true }],
    ["unpaid sends no tendered", "invoice", { paid: false, byCash: false, cash: 100000 }, 85000, { paid: false }],
    ["a total of 0 sends no tendered", "invoice", { paid: true, byCash: false, cash: 100 }, 0, { paid: true }],
    ["an estimate is never paid", "estimate", { paid: true, byCash: false, cash: 100000 }, 85000, { paid: false }],
  ] as const)("%s", (_name, kind, paid, total, expected) => {
    expect(checkoutPayment(kind, paid, total)).toEqual(expected);
  });
});

describe("what a code's answer leads to", () => {
  // From the scanner every answer is acted on; from the search box a code that names nothing
  // is searched for as text, and an ambiguous one stays as typed.
  it.each([
    ["empty", "none", "search"],
    ["unknown", "askNew", "search"],
    ["variants", "variants", "variants"],
    ["refuse", "refuse", "refuse"],
    ["ambiguous", "refuse", "none"],
    ["unit", "unit", "unit"],
    ["add", "add", "add"],
  ] as const)("%s: %s from the scanner, %s from the search box", (kind, scanner, searchBox) => {
    expect(scanStep("scanner", kind)).toBe(scanner);
    expect(scanStep("searchBox", kind)).toBe(searchBox);
  });
});

describe("the quantity and line keys", () => {
  const cart = [
    { key: "a", qty: 1500 },
    { key: "b", qty: 500 },
    { key: "c", qty: 2000 },
  ];
  it.each([
    ["+ on 1.5 makes 2.5", "a", 1, { key: "a", qty: 2500, active: "a" }],
    ["− on 0.5 removes the line and selects the next", "b", -1, { key: "b", qty: null, active: "c" }],
    ["− on 2 makes 1", "c", -1, { key: "c", qty: 1000, active: "c" }],
    ["no active line steps the last line", null, 1, { key: "c", qty: 3000, active: "c" }],
    ["an active line no longer in the cart steps the last", "gone", -1, { key: "c", qty: 1000, active: "c" }],
  ] as const)("%s", (_name, active, step, expected) => {
    expect(stepLine(cart, active, step)).toEqual(expected);
  });

  it("removing the only line leaves no active line", () => {
    expect(stepLine([{ key: "x", qty: 1000 }], "x", -1)).toEqual({ key: "x", qty: null, active: null });
    expect(stepLine([{ key: "y", qty: 500 }, { key: "x", qty: 1000 }], "x", -1)?.active).toBe("y");
    expect(stepLine([], null, 1)).toBeNull();
    expect(activeAfterRemoval([{ key: "x" }], "x")).toBeNull();
  });

  it.each([
    ["a", "b"],
    ["b", "c"],
    ["c", "b"],
    ["gone", "a"],
  ] as const)("removing %s makes %s active", (key, expected) => {
    expect(activeAfterRemoval(cart, key)).toBe(expected);
  });

  it.each([
    ["3 serials on 2 units keep the first 2", ["s1", "s2", "s3"], ["A", "B", "C"], 2000, { serialIds: ["s1", "s2"], serialNames: ["A", "B"] }],
    ["2.5 units keep 2 serials", ["s1", "s2", "s3"], undefined, 2500, { serialIds: ["s1", "s2"], serialNames: undefined }],
    ["under one unit keeps none", ["s1"], ["A"], 500, { serialIds: [], serialNames: [] }],
    ["serials that fit stay", ["s1", "s2"], ["A", "B"], 2000, null],
    ["more units than serials stay", ["s1"], ["A"], 3000, null],
    ["a line without serials", undefined, undefined, 1000, null],
  ] as const)("serials: %s", (_name, serialIds, serialNames, qty, expected) => {
    const line = { serialIds: serialIds && [...serialIds], serialNames: serialNames && [...serialNames] };
    expect(serialsWithin(line, qty)).toEqual(expected);
  });

  it.each([
    [null, 1, "a"],
    [null, -1, "c"],
    ["a", -1, "a"],
    ["a", 1, "b"],
    ["c", 1, "c"],
  ] as const)("the arrows from %s by %s land on %s", (active, step, expected) => {
    expect(moveActive(cart, active, step)).toBe(expected);
  });
});

describe("the key strip", () => {
  it.each([
    ["F2", "search", "search"],
    ["F3", "client", "client"],
    ["F4", "discount", "discount"],
    ["F6", "paid", null],
    ["F7", "date", "date"],
    ["F9", "full", "full"],
    ["F12", "save", "save"],
    ["Ctrl+Enter", "save", "save"],
    ["Ctrl+Delete", "clear", "clear"],
    ["+", "more", "more"],
    ["Shift++", "more", "more"],
    ["-", "less", "less"],
    ["Delete", "remove", "remove"],
    ["ArrowUp", "up", "up"],
    ["ArrowDown", "down", "down"],
    ["Ctrl+P", "print", null],
    ["Escape", "escape", "escape"],
    ["F5", null, null],
  ])("%s: %s on an invoice till, %s on an estimate till", (combo, invoice, estimate) => {
    expect(actionOf("invoice", combo)).toBe(invoice);
    expect(actionOf("estimate", combo)).toBe(estimate);
  });

  it("shows each key once, without paying and printing on an estimate till", () => {
    expect(stripLabels("invoice")).toContain("F6 Paid");
    expect(stripLabels("estimate")).not.toContain("F6 Paid");
    expect(stripLabels("estimate")).not.toContain("Ctrl+P Last receipt");
    expect(stripLabels("invoice").filter((l) => l === "+ / − Qty")).toHaveLength(1);
  });
});
