// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { StaffSession } from "../../shell/access";
import { accessibleName, allByRole, button, click, fakeShop, field, fieldMessage, getByRole, press, renderRoutes, rows, type, until } from "../../../testing/pageKit";
import type { ExpensePartnerPageData, ExpenseRow } from "./queries";

const row = (id: string, expenseDate: string, shownAmount: number, lines: [string, string, number][], extra: Partial<ExpenseRow> = {}): ExpenseRow => ({
  id,
  number: id.toUpperCase(),
  expenseDate,
  note: null,
  total: shownAmount,
  lineCount: lines.length,
  lines: lines.map(([categoryId, categoryName, amount]) => ({ categoryId, categoryName, amount })),
  partnerName: null,
  partnerWay: null,
  shownAmount,
  cursor: null,
  ...extra,
});

const OPTIONS = { types: [{ id: "fuel", name: "Fuel" }, { id: "rent", name: "Rent" }], partners: [{ id: "p1", name: "Pat" }] };

describe("expense pages", { timeout: 20_000 }, () => {
  it("lists expenses under their months, shows the lines on Ctrl+E and the count and total once narrowed", async () => {
    const list = {
      rows: [
        row("exp2", "2026-06-03", 1500, [["fuel", "Fuel", 500], ["rent", "Rent", 1000]], { partnerName: "Pat", partnerWay: "charged_to" }),
        row("exp1", "2026-05-20", 700, [["fuel", "Fuel", 700]]),
      ],
      more: false,
    };
    const { shop } = await renderRoutes({
      at: "/expenses",
      shop: fakeShop({
        expenseList: list,
        expenseFilterOptions: OPTIONS,
        expenseListSummary: { months: { "2026-06": 1500, "2026-05": 700 }, sum: { count: 2, total: 2200 } },
      }),
    });
    await until(() => expect(rows("Expenses")).toHaveLength(4));
    expect(rows("Expenses").map((r) => r.slice(0, 6))).toEqual([
      ["June 2026", "", "", "", "", "15.00"],
      ["03-06-2026", "EXP2", "Fuel, Rent", "", "Charged to Pat", "15.00"],
      ["May 2026", "", "", "", "", "7.00"],
      ["20-05-2026", "EXP1", "Fuel", "", "", "7.00"],
    ]);
    expect(document.body.textContent).not.toContain("Total");
    press("e", { ctrlKey: true });
    await until(() => expect(rows("Expenses")).toHaveLength(7));
    expect(rows("Expenses")[2].slice(2, 3)).toEqual(["Fuel"]);

    type(field("Search expenses"), "é");
    await until(() => expect(shop.queries.some((q) => q.name === "expenseList" && (q.args as { search?: string }).search === "é")).toBe(true));
    await until(() => expect(document.body.textContent).toContain("Expenses2Total22.00"));
  });

  it("checks the entry row in order, adds what was typed but not added, and saves the lines by name", async () => {
    const { shop } = await renderRoutes({
      at: "/expenses/new",
      shop: fakeShop({
        expenseForm: { expense: null, nextNumber: "EXP7", types: OPTIONS.types, partners: OPTIONS.partners },
        expenseSave: { id: "e9", number: "EXP7", lines: [] },
        expenseDetail: null,
      }),
    });
    await until(() => expect(document.body.textContent).toContain("EXP7"));
    type(field("Amount"), "5");
    await click(button("Add"));
    expect(fieldMessage(field("Expense type"))).toBe("Choose an expense type.");
    type(field("Expense type"), "fu");
    expect(allByRole("option").map((o) => o.textContent)).toEqual(["Fuel"]);
    await click(button("Fuel"));
    expect(field("Expense type").value).toBe("Fuel");
    expect(allByRole("option")).toEqual([]);
    type(field("Amount"), "");
    await click(button("Add"));
    expect(fieldMessage(field("Amount"))).toBe("Enter an expense amount above 0.");
    type(field("Amount"), "500");
    press("Enter", {}, field("Amount"));
    // The line and the total under it.
    await until(() => expect(rows("Expense lines")).toHaveLength(2));
    type(field("Expense type"), "Parking");
    expect(document.body.textContent).toContain("New type");
    type(field("Amount"), "3");
    await click(button("Save"));
    await until(() => expect(shop.commands.some((c) => c.name === "expenseSave")).toBe(true));
    expect(shop.commands.find((c) => c.name === "expenseSave")?.args).toMatchObject({
      id: null,
      lines: [
        { categoryId: "fuel", categoryName: "Fuel", amount: 50000 },
        { categoryId: null, categoryName: "Parking", amount: 300 },
      ],
      partner: null,
    });
  });

  it("offers on Add Entry only the kinds the user may record", async () => {
    const page: ExpensePartnerPageData = {
      partner: { id: "p1", name: "Pat", archived: false },
      account: {
        lines: [
          { on: "2026-06-02", kind: "expense_charged", ref: "EXP3", text: "van", dueToPartner: 0, owedByPartner: 3000, sourceId: "e3", slipUri: "slip://1" },
        ],
        opening: 0,
        sales: 0,
        shopShare: 0,
        costs: 0,
        expenses: 3000,
        paid: 0,
        received: 0,
        openingEntries: 0,
        balance: -3000,
        unpaidByCustomers: 0,
      },
      types: OPTIONS.types,
      methods: [{ id: "cash", name: "Cash" }],
      defaultMethodId: "cash",
    };
    const clerk: StaffSession = { mode: true, ownPc: false, active: { id: "s1", role: "cashier", permissions: ["expenses.manage"] }, linkedPartnerId: null };
    await renderRoutes({ at: "/expenses/partners/p1", shop: fakeShop({ expensePartnerPage: page }), session: clerk });
    await until(() => expect(button("Add Entry")).toBeTruthy());
    expect(document.body.textContent).toContain("To receive from Pat Rs 30.00");
    expect(getByRole("table", "June 2026").textContent).toContain("Charged to partner");
    await click(button("Add Entry"));
    const dialog = getByRole("dialog", "Add Entry");
    expect(allByRole("radio", undefined, dialog).map(accessibleName)).toEqual(["Paid by partner", "Charged to partner"]);
  });
});
