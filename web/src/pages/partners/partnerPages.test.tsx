// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  button,
  click,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  queryByRole,
  refuse,
  renderRoutes,
  rows,
  type,
  until,
} from "../../../testing/pageKit";
import {
  balanceAfter,
  balanceCell,
  balanceSentence,
  particular,
  ruleText,
  runningLines,
  saleLines,
  settleDefaults,
  sourcePath,
} from "./partnerAccount";
import type { AccountLine, PartnerPageData, PartnerRow } from "./queries";

const line = (kind: AccountLine["kind"], on: string, due: number, owed: number, extra: Partial<AccountLine> = {}): AccountLine => ({
  on,
  kind,
  ref: null,
  text: "",
  dueToPartner: due,
  owedByPartner: owed,
  sourceId: `${kind}-${on}`,
  slipUri: null,
  ...extra,
});

describe("partner account words", () => {
  it("tells the rule, the balance and a line as the statement does", () => {
    const cases: [string, string, string][] = [
      ["full", ruleText({ kind: "full", bp: 0 }), "Whole sale amount is theirs"],
      ["commission", ruleText({ kind: "commission", bp: 1000 }), "Shop commission 10%"],
      ["profit share", ruleText({ kind: "profit_share", bp: 1250 }), "Shop profit share 12.5%"],
      ["shop owes", balanceSentence("Nimal", 123456), "To pay Nimal Rs 1,234.56"],
      ["partner owes", balanceSentence("Nimal", -500), "To receive from Nimal Rs 5.00"],
      ["settled", balanceSentence("Nimal", 0), "Settled"],
      ["list owes", balanceCell(-500), "To receive Rs 5.00"],
      ["list settled", balanceCell(0), "Settled"],
      ["particular", particular(line("sale", "2026-12-01", 1, 0, { ref: "INV1", text: "Gem, Ring" })), "Sale INV1 (Gem, Ring)"],
      ["particular bare", particular(line("paid_to_partner", "2026-12-01", 0, 1)), "Paid to Partner"],
    ];
    for (const [id, got, want] of cases) expect(got, id).toBe(want);
  });

  it("orders the tabs' lines, runs the balance from the opening and leads each line to its source", () => {
    const lines = [
      line("opening", "2026-11-01", 10000, 0),
      line("stock_cost", "2026-11-02", 0, 4000, { ref: "PUR1", sourceId: "p1" }),
      line("sale", "2026-11-03", 3000, 0, { ref: "INV1", sourceId: "d1" }),
      line("sale_return", "2026-11-04", 0, 1000, { ref: "SR1", sourceId: "r1" }),
      line("stock_back", "2026-11-05", 500, 0, { sourceId: "move-1" }),
      line("paid_to_partner", "2026-11-06", 0, 2000),
    ];
    expect(saleLines(lines).map((l) => l.sourceId)).toEqual(["r1", "d1"]);
    expect(runningLines(lines, 100).map((l) => l.running)).toEqual([10100, 6100, 9100, 8100, 8600, 6600]);
    expect(lines.map(sourcePath)).toEqual([null, "/purchases/p1", "/invoices/d1", "/sales-returns/r1", null, null]);
  });

  it("settles toward zero by default, and paying lowers the balance while receiving raises it", () => {
    expect(settleDefaults(2500)).toEqual({ way: "paid_to_partner", amount: 2500 });
    expect(settleDefaults(0)).toEqual({ way: "paid_to_partner", amount: 0 });
    expect(settleDefaults(-700)).toEqual({ way: "received_from_partner", amount: 700 });
    expect(balanceAfter(2500, "paid_to_partner", 1000)).toBe(1500);
    expect(balanceAfter(-700, "received_from_partner", 700)).toBe(0);
    expect(balanceAfter(-700, "paid_to_partner", 700)).toBe(-1400);
  });
});

const row = (name: string, extra: Partial<PartnerRow> = {}): PartnerRow => ({
  partnerId: name.toLowerCase(),
  name,
  phone: null,
  stockQty: 0,
  stockValue: 0,
  balance: 0,
  lastOn: null,
  archived: false,
  ...extra,
});

const PAGE: PartnerPageData = {
  partner: { id: "n1", name: "Nimal", phone: "0771234567", note: null, rule: { kind: "commission", bp: 1000 }, archivedAt: null, version: 1 },
  account: {
    lines: [line("stock_cost", "2026-11-02", 0, 9000, { ref: "PUR1", sourceId: "p1", text: "Gem" }), line("sale", "2026-11-03", 4500, 0, { ref: "INV1", sourceId: "d1", text: "Gem" })],
    opening: 0,
    sales: 5000,
    shopShare: 500,
    costs: 9000,
    expenses: 0,
    paid: 0,
    received: 0,
    openingEntries: 0,
    balance: -4500,
    unpaidByCustomers: 1500,
  },
  stock: [{ productId: "g1", name: "Gem", qty: 2000, value: 6000 }],
  methods: [
    { id: "cash", name: "Cash" },
    { id: "bank", name: "Bank" },
  ],
  defaultMethodId: "cash",
  whatsapp: { phone: "0771234567", text: "statement" },
};

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds.
describe("partner pages", { timeout: 20_000 }, () => {
  it("lists partners with their stock and balance, and offers archived ones only when there are some", async () => {
    const list = { rows: [row("Amal", { stockQty: 1500, stockValue: 4500, balance: 2000 }), row("Nimal", { balance: -300 })], hasArchived: false };
    const { shop } = await renderRoutes({ at: "/partners", shop: fakeShop({ partnerList: list }) });
    await until(() => expect(rows("Partners")).toHaveLength(2));
    expect(rows("Partners")).toEqual([
      ["Amal", "", "1.50", "45.00", "To pay Rs 20.00"],
      ["Nimal", "", "No stock", "0.00", "To receive Rs 3.00"],
    ]);
    expect(queryByRole("checkbox", "Show archived")).toBeNull();

    shop.answer("partnerList", { rows: [...list.rows, row("Old", { archived: true })], hasArchived: true });
    type(field("Search partners"), "a");
    await until(() => expect(getByRole("checkbox", "Show archived")).toBeTruthy());
    await click(getByRole("checkbox", "Show archived"));
    await until(() => expect(shop.queries.at(-1)?.args).toEqual({ search: "a", archived: true }));
  });

  it("opens the settle dialog on the side that settles the account and keeps what was typed when refused", async () => {
    const { shop } = await renderRoutes({
      at: "/partners/n1",
      shop: fakeShop({ partnerPage: PAGE, partnerSettle: refuse("payment.invalid_amount") }),
    });
    await until(() => expect(button("Settle")).toBeTruthy());
    expect(document.body.textContent).toContain("To receive from Nimal Rs 45.00");
    expect(document.body.textContent).toContain("Shop commission 10%");
    expect(document.body.textContent).toContain("Customers have not paid yet: Rs 15.00");
    expect(rows("Sales").map((r) => r.slice(0, 3))).toEqual([["03-11-2026", "Sale", "INV1"]]);

    await click(button("Settle"));
    const dialog = getByRole("dialog", "Settle");
    expect(getByRole("radio", "Receive from Nimal", dialog).getAttribute("aria-checked")).toBe("true");
    expect(field("Amount", dialog).value).toBe("Rs 45.00");
    expect(field("Payment mode", dialog).value).toBe("cash");
    expect(dialog.textContent).not.toContain("After this");
    type(field("Amount", dialog), "0");
    expect(dialog.textContent).toContain("After this: To receive from Nimal Rs 45.00");
    type(field("Note", dialog), "counter");
    await click(button("Save", dialog));
    await until(() => expect(fieldMessage(field("Amount", dialog))).toBe("Enter an amount above 0."));
    expect(field("Note", dialog).value).toBe("counter");
    expect(shop.commands.at(-1)).toMatchObject({
      name: "partnerSettle",
      args: { partnerId: "n1", amount: 0, way: "received_from_partner", methodId: "cash", note: "counter" },
    });
  });

  it("refuses an empty share on the form before saving, and shows the worker's name refusal under the name", async () => {
    const { shop } = await renderRoutes({
      at: "/partners",
      shop: fakeShop({ partnerList: { rows: [], hasArchived: false }, partnerSave: refuse("partner.name_taken") }),
    });
    await until(() => expect(document.body.textContent).toContain("You haven't added any partners till now."));
    await click(button("Add New Partner"));
    const dialog = getByRole("dialog", "Add Partner");
    type(field("Partner Name", dialog), "Nimal");
    await click(getByRole("radio", "Shop commission %", dialog));
    await click(button("Save", dialog));
    expect(fieldMessage(field("Shop share (%)", dialog))).toBe("Enter a share from 0 to 100 percent.");
    expect(shop.commands.filter((c) => c.name === "partnerSave")).toEqual([]);

    type(field("Shop share (%)", dialog), "12.5");
    await click(button("Save", dialog));
    await until(() => expect(fieldMessage(field("Partner Name", dialog))).toBe("A partner with this name already exists."));
    expect(field("Partner Name", dialog).value).toBe("Nimal");
    expect(shop.commands.at(-1)).toMatchObject({
      name: "partnerSave",
      args: { existingId: null, partner: { name: "Nimal", rule: { kind: "commission", bp: 1250 } }, opening: { amount: 0, way: "due_to_partner" }, previous: null },
    });
  });

  it("offers voiding only on settlements, asks with the entry's amount and date, and voids that entry", async () => {
    const paid = line("paid_to_partner", "2026-11-05", 0, 2000, { sourceId: "e1", text: "cash" });
    const data = { ...PAGE, account: { ...PAGE.account, lines: [...PAGE.account.lines, paid], balance: -6500 } };
    const { shop } = await renderRoutes({ at: "/partners/n1?tab=account", shop: fakeShop({ partnerPage: data, partnerVoidEntry: null }) });
    await until(() => expect(rows("Account")).toHaveLength(3));
    expect(rows("Account").map((r) => r.slice(0, 5))).toEqual([
      ["02-11-2026", "Stock Cost PUR1 (Gem)", "", "90.00", "(-) 90.00"],
      ["03-11-2026", "Sale INV1 (Gem)", "45.00", "", "(-) 45.00"],
      ["05-11-2026", "Paid to Partner (cash)", "", "20.00", "(-) 65.00"],
    ]);
    expect(queryByRole("button", "Void this entry of 03-11-2026")).toBeNull();
    await click(button("Void this entry of 05-11-2026"));
    const ask = getByRole("alertdialog", "Void this entry");
    expect(ask.textContent).toContain("Void the payment to Nimal of Rs 20.00 on 05-11-2026? The balance changes back.");
    await click(button("Void", ask));
    await until(() => expect(shop.commands.at(-1)).toEqual({ name: "partnerVoidEntry", args: { id: "e1" } }));
  });

  it("edits a partner from what is stored and sends the opening as loaded, keeping its first date", async () => {
    const opening = { amount: 25000, way: "owed_by_partner" as const, on: "2026-01-10" };
    const { shop } = await renderRoutes({
      at: "/partners/n1",
      shop: fakeShop({ partnerPage: PAGE, partnerForm: { partner: PAGE.partner, opening }, partnerSave: "n1" }),
    });
    await until(() => expect(button("Edit partner")).toBeTruthy());
    await click(button("Edit partner"));
    const dialog = getByRole("dialog", "Edit Partner");
    await until(() => expect(field("Partner Name", dialog).value).toBe("Nimal"));
    expect(field("Shop share (%)", dialog).value).toBe("10%");
    expect(getByRole("radio", "To receive from them", dialog).getAttribute("aria-checked")).toBe("true");
    expect(field("Opening balance", dialog).value).toBe("Rs 250.00");
    type(field("Opening balance", dialog), "300");
    await click(button("Save", dialog));
    await until(() => expect(queryByRole("dialog", "Edit Partner")).toBeNull());
    expect(shop.commands.at(-1)).toEqual({
      name: "partnerSave",
      args: {
        existingId: "n1",
        partner: { name: "Nimal", phone: "0771234567", note: "", rule: { kind: "commission", bp: 1000 } },
        opening: { amount: 30000, way: "owed_by_partner", on: "2026-01-10" },
        previous: opening,
      },
    });
  });
});
