import { describe, expect, it } from "vitest";
import { columnMinRem, nextSort, pageRows, sortRows, wantsMore } from "./tableSort";

describe("table sorting", () => {
  const rows = [
    { id: 1, amount: 10, item: "a10" },
    { id: 2, amount: 9, item: "A2" },
    { id: 3, amount: 100, item: "b1" },
  ];
  const value = (r: (typeof rows)[number], id: string) => r[id as "amount" | "item"];

  it("orders numbers numerically and texts with digit runs by value, ignoring case", () => {
    expect(sortRows(rows, { id: "amount", desc: false }, value).map((r) => r.id)).toEqual([2, 1, 3]);
    expect(sortRows(rows, { id: "item", desc: false }, value).map((r) => r.id)).toEqual([2, 1, 3]);
    expect(sortRows(rows, { id: "amount", desc: true }, value).map((r) => r.id)).toEqual([3, 1, 2]);
  });

  it("cycles ascending, descending, none; another column starts ascending", () => {
    let s = nextSort(null, "amount");
    expect(s).toEqual({ id: "amount", desc: false });
    s = nextSort(s, "amount");
    expect(s).toEqual({ id: "amount", desc: true });
    expect(nextSort(s, "amount")).toBeNull();
    expect(nextSort(s, "item")).toEqual({ id: "item", desc: false });
    expect(sortRows(rows, null, value)).toBe(rows);
  });
});

describe("table sizes and paging", () => {
  it("sizes columns from their header, capped at 22 rem", () => {
    expect(columnMinRem("Amount", true, false, 0)).toBeCloseTo(6 * 0.58 + 2.1 + 1.4);
    expect(columnMinRem("Qty", false, true, 12)).toBeCloseTo(12 * 0.62 + 2.1);
    expect(columnMinRem("x".repeat(60), false, false, 0)).toBe(22);
  });

  it("moves a Page Down by the rows that fit between header and footer", () => {
    // A table 10 rows high whose header and footer take two rows.
    expect(pageRows(8 * 36, 36)).toBe(8);
    expect(pageRows(10, 36)).toBe(1);
  });

  it("asks for the next page once per page, never while loading", () => {
    expect(wantsMore(45, 50, false, null)).toBe(true);
    expect(wantsMore(45, 50, false, 50)).toBe(false);
    expect(wantsMore(45, 50, true, null)).toBe(false);
    expect(wantsMore(20, 50, false, null)).toBe(false);
    expect(wantsMore(0, 0, false, null)).toBe(false);
  });
});
