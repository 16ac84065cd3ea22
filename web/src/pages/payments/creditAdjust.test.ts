import { describe, expect, it } from "vitest";
import { ABOVE_CREDIT, adjustRefusal, NOTHING_CHOSEN, spreadCredit } from "./creditAdjust";

describe("spreadCredit", () => {
  it.each([
    { name: "oldest first, each up to its balance", amount: 500, opens: [300, 150, 200], want: [300, 150, 50] },
    { name: "less than the first", amount: 120, opens: [300, 150], want: [120, 0] },
    { name: "more than all of them", amount: 900, opens: [300, 150], want: [300, 150] },
    { name: "nothing", amount: 0, opens: [300], want: [0] },
    { name: "a negative typed amount spreads nothing", amount: -5, opens: [300], want: [0] },
  ])("$name", ({ amount, opens, want }) => {
    expect(spreadCredit(amount, opens)).toEqual(want);
  });
});

describe("adjustRefusal", () => {
  const rows = [
    { number: "INV1", open: 30000 },
    { number: "INV2", open: 20000 },
  ];
  it.each([
    { name: "fits", amounts: [30000, 20000], balance: 50000, want: null },
    { name: "a row above its invoice", amounts: [30001, 0], balance: 50000, want: { row: 0, text: "INV1 has only 300.00 left to pay." } },
    { name: "nothing chosen", amounts: [0, 0], balance: 50000, want: { row: null, text: NOTHING_CHOSEN } },
    { name: "more than the credit", amounts: [30000, 20000], balance: 49999, want: { row: null, text: ABOVE_CREDIT } },
  ])("$name", ({ amounts, balance, want }) => {
    expect(adjustRefusal(rows, amounts, balance)).toEqual(want);
  });
});
