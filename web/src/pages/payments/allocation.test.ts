import { describe, expect, it } from "vitest";
import { allocationSums, spreadAmount, totalPaidNow, type AllocatedDocument } from "./allocation";

const inv = (balance: number): AllocatedDocument => ({ balance, offset: false });
const ret = (balance: number): AllocatedDocument => ({ balance, offset: true });

describe("spreading a typed amount", () => {
  it.each([
    ["oldest first, the last one partly", 450, [inv(100), inv(300), inv(200)], [100, 300, 50], 0],
    ["nothing open: all advance", 500, [], [], 500],
    ["more than is open: the rest is advance", 700, [inv(100), inv(300)], [100, 300], 300],
    ["a return offsets a purchase", 700, [ret(300), inv(1000)], [300, 1000], 0],
    ["an offset never takes more than the purchases leave", 0, [ret(300), inv(200)], [200, 200], 0],
    ["a document already paid takes nothing", 100, [inv(0), inv(300)], [0, 100], 0],
  ])("%s", (_, amount, docs, amounts, advance) => {
    const spread = spreadAmount(amount, docs);
    expect(spread).toEqual({ amounts, advance });
    // Whatever the spread, the voucher pays exactly what was typed.
    expect(totalPaidNow(spread.amounts, docs, spread.advance)).toBe(amount);
  });

  it("sums offsets apart from the documents they reduce", () => {
    expect(allocationSums([300, 200], [ret(300), inv(1000)])).toEqual({ ordinary: 200, offsets: 300 });
  });
});
