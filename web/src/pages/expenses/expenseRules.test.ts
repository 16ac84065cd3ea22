import { describe, expect, it } from "vitest";
import {
  accountMonths,
  choosePartner,
  chooseWay,
  entryFault,
  entryKinds,
  isNewType,
  listEntries,
  partnerText,
  standings,
  typeSuggestions,
  typesText,
} from "./expenseRules";
import type { ExpenseRow } from "./queries";

const line = (categoryId: string, categoryName: string, amount: number) => ({ categoryId, categoryName, amount });
const row = (id: string, expenseDate: string, lines = [line("f", "Fuel", 5)]): ExpenseRow => ({
  id,
  number: id,
  expenseDate,
  note: null,
  total: 5,
  lineCount: lines.length,
  lines,
  partnerName: null,
  partnerWay: null,
  shownAmount: 5,
  cursor: null,
});

describe("the expense list", () => {
  const rows = [row("a", "2026-06-30", [line("f", "Fuel", 5), line("r", "Rent", 7)]), row("b", "2026-06-01"), row("c", "2026-05-31")];
  const shape = (o: Parameters<typeof listEntries>[1]) =>
    listEntries(rows, o).map((e) => ("header" in e ? `# ${e.header.label} ${e.header.total}` : "row" in e ? e.row.id : `  ${e.line.categoryName}`));

  it.each([
    ["by date, collapsed", { byDate: true, expanded: false, categoryId: "", months: { "2026-06": 17 } }, ["# June 2026 17", "a", "b", "# May 2026 null", "c"]],
    ["by amount, expanded", { byDate: false, expanded: true, categoryId: "", months: {} }, ["a", "  Fuel", "  Rent", "b", "  Fuel", "c", "  Fuel"]],
    ["expanded with a type filter", { byDate: false, expanded: true, categoryId: "r", months: {} }, ["a", "  Rent", "b", "c"]],
  ])("%s", (_, o, expected) => expect(shape(o)).toEqual(expected));

  it.each([
    [[line("f", "Fuel", 1)], "Fuel"],
    [[line("f", "Fuel", 1), line("f", "Fuel", 2), line("r", "Rent", 1)], "Fuel, Rent"],
    [[line("f", "Fuel", 1), line("r", "Rent", 1), line("t", "Tea", 1), line("w", "Water", 1)], "Fuel, Rent 2 more"],
  ])("type names %#", (lines, text) => expect(typesText(lines)).toBe(text));

  it("names the partner's way", () => {
    expect(partnerText("paid_by", "Pat")).toBe("Paid by Pat");
    expect(partnerText("charged_to", "Pat")).toBe("Charged to Pat");
    expect(partnerText(null, null)).toBe("");
  });

  it("clears the partner for the way without one, and that way for a partner", () => {
    expect(chooseWay({ partnerId: "p", way: "" }, "none")).toEqual({ partnerId: "", way: "none" });
    expect(chooseWay({ partnerId: "p", way: "" }, "paid_by")).toEqual({ partnerId: "p", way: "paid_by" });
    expect(choosePartner({ partnerId: "", way: "none" }, "p")).toEqual({ partnerId: "p", way: "" });
    expect(choosePartner({ partnerId: "", way: "charged_to" }, "p")).toEqual({ partnerId: "p", way: "charged_to" });
  });
});

describe("the entry row", () => {
  const types = Array.from({ length: 10 }, (_, i) => ({ id: String(i), name: `Fuel ${i}` })).concat([{ id: "c", name: "Café" }]);
  it("offers up to eight matching types and marks a new one", () => {
    expect(typeSuggestions(types, "fuel")).toHaveLength(8);
    expect(typeSuggestions(types, "CAFÉ").map((t) => t.id)).toEqual(["c"]);
    expect(isNewType(types, " café ")).toBe(false);
    expect(isNewType(types, "Tea")).toBe(true);
    expect(isNewType(types, "  ")).toBe(false);
  });

  it.each([
    ["no type", { type: " ", amount: null, amountInvalid: false, note: "" }, "type"],
    ["no type before a bad amount", { type: "", amount: null, amountInvalid: true, note: "" }, "type"],
    ["no amount", { type: "Fuel", amount: null, amountInvalid: false, note: "" }, "amount"],
    ["an unreadable amount", { type: "Fuel", amount: 5, amountInvalid: true, note: "" }, "amount"],
    ["an amount of 0", { type: "Fuel", amount: 0, amountInvalid: false, note: "" }, "amount"],
    ["good", { type: "Fuel", amount: 5, amountInvalid: false, note: "" }, null],
  ])("%s", (_, entry, field) => expect(entryFault(entry)?.field ?? null).toBe(field));
});

describe("the expense partners", () => {
  it.each([
    [["expenses.manage"], ["paid_by", "charged_to"]],
    [["partners.manage"], ["paid_to", "received_from"]],
    [["expenses.manage", "partners.manage"], ["paid_by", "charged_to", "paid_to", "received_from"]],
  ])("Add Entry with %j offers %j", (held, kinds) => {
    expect(entryKinds((p) => held.includes(p)).map((k) => k.kind)).toEqual(kinds);
  });

  it("groups the account by month, newest first, with each month's net", () => {
    const l = (on: string, due: number, owed: number) => ({ on, dueToPartner: due, owedByPartner: owed });
    const months = accountMonths([l("2026-05-02", 100, 0), l("2026-06-01", 0, 30), l("2026-06-09", 5, 0)]);
    expect(months.map((m) => [m.label, m.net, m.lines.map((x) => x.on)])).toEqual([
      ["June 2026", -25, ["2026-06-09", "2026-06-01"]],
      ["May 2026", 100, ["2026-05-02"]],
    ]);
  });

  it("counts the partners by standing and totals each side", () => {
    expect(standings([{ balance: 50 }, { balance: -20 }, { balance: 0 }, { balance: 5 }])).toEqual({
      counts: { all: 4, to_pay: 2, to_receive: 1, settled: 1 },
      toPay: 55,
      toReceive: 20,
    });
  });
});
