// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, fieldMessage, getByRole, press, queryByRole, refuse, renderRoutes, rows, settle, type, until } from "../../../testing/pageKit";
import type { PartyHub, PartyRecord, PartyRow } from "./queries";

const record = (id: string, name: string, more: Partial<PartyRecord> = {}): PartyRecord => ({
  id,
  kind: "client",
  name,
  taxId: null,
  email: null,
  phone: null,
  address: null,
  contactName: null,
  shippingAddress: null,
  businessDetail: null,
  categoryId: null,
  openingBalance: 0,
  creditLimit: 0,
  archivedAt: null,
  createdAt: 1767225600000,
  updatedAt: 1767225600000,
  version: 1,
  ...more,
});
const row = (id: string, name: string, balance: number, more: Partial<PartyRecord> = {}): PartyRow => ({
  ...record(id, name, more),
  balance,
  unpaid: 1,
  documents: 3,
  cursor: { pos: 0, id },
});

const ROWS = [row("c1", "Acme", 25000, { phone: "0771234567" }), row("c2", "Old Acme", -500, { archivedAt: 1767225600000 })];

function listShop(hasArchived: boolean) {
  return fakeShop({
    appSettings: { clientCategories: false, payStart: "amount" },
    partyHasArchived: hasArchived,
    partyPage: (args: Record<string, unknown>) => ({
      rows: ROWS.filter((r) => (args.archived || !r.archivedAt) && r.name.toLowerCase().includes(String(args.search).toLowerCase())),
      more: false,
    }),
  });
}

const lastPage = (shop: ReturnType<typeof fakeShop>) => shop.queries.filter((q) => q.name === "partyPage").at(-1)!.args;

describe("party list", { timeout: 20_000 }, () => {
  it("asks for the chosen order, and for the archived ones only when the switch is turned on", async () => {
    const { shop } = await renderRoutes({ at: "/clients", shop: listShop(true) });
    await until(() => expect(rows("Clients")).toHaveLength(1));
    expect(rows("Clients")[0]).toEqual(["Acme", "", "0771234567", "1 / 3", expect.stringContaining("250.00")]);
    expect(lastPage(shop)).toMatchObject({ kind: "client", sort: "orgName", archived: false, search: "" });

    type(field("Sort by"), "total");
    await until(() => expect(lastPage(shop).sort).toBe("total"));
    await click(button("Balance"));
    await until(() => expect(lastPage(shop).sort).toBe("balance"));
    expect(getByRole("columnheader", "Balance").getAttribute("aria-sort")).toBe("descending");

    await click(field("Show archived"));
    await until(() => expect(rows("Clients")).toHaveLength(2));
    expect(lastPage(shop).archived).toBe(true);
    expect(rows("Clients")[1][0]).toContain("Archived");
  });

  it("hides the archived switch when nothing is archived, and words an empty search", async () => {
    await renderRoutes({ at: "/suppliers", shop: listShop(false) });
    await until(() => expect(getByRole("combobox", "Sort by")).toBeTruthy());
    expect(queryByRole("switch", "Show archived")).toBeNull();
    expect([...(field("Sort by") as HTMLSelectElement).options].map((o) => o.text)).toContain("By Unpaid Purchases");
    type(field("Search suppliers"), "zzz");
    await until(() => expect(document.body.textContent).toContain("No suppliers match your search."));
  });
});

describe("party export", { timeout: 20_000 }, () => {
  it("writes the list as searched and sorted, and saves it under the worker's file name", async () => {
    const host = fakeHost({ file_save_as: "/home/shop/Client-List.xls" });
    const shop = listShop(false);
    shop.answer("partyExport", { fileName: "Client-List-20261215.xls", excel: "<table></table>" });
    await renderRoutes({ at: "/clients?sort=balance", shop });
    await until(() => expect(rows("Clients")).toHaveLength(1));
    type(field("Search clients"), "acm");
    await until(() => expect(lastPage(shop).search).toBe("acm"));
    press("Enter", {}, button("Export"));
    await click(getByRole("menuitem", "Export to Excel", getByRole("menu", "Export")));
    await until(() => expect(host.calls.some((c) => c.command === "file_save_as")).toBe(true));
    expect(shop.queries.find((q) => q.name === "partyExport")!.args).toEqual({ kind: "client", search: "acm", archived: false, sort: "balance" });
    expect(host.calls.find((c) => c.command === "file_save_as")!.args).toMatchObject({ "x-name": "Client-List-20261215.xls", "x-filter-ext": "xls" });
  });
});

const HUB = (party: PartyRecord): PartyHub => ({
  party,
  figures: { balance: party.openingBalance, unpaid: 0, total: 0 },
  bills: [],
  payments: [],
  whatsapp: { phone: party.phone, text: "summary" },
});

describe("party form", { timeout: 20_000 }, () => {
  it("sends the opening balance signed by its side and opens the new client's page", async () => {
    const { path, commands } = await renderRoutes({
      at: "/clients/new",
      shop: fakeShop({
        appSettings: {},
        partyForm: { party: null, categories: [] },
        partyCreate: (args: Record<string, unknown>) => record("c9", String(args.name), { openingBalance: Number(args.openingBalance) }),
        partyHub: HUB(record("c9", "Acme", { openingBalance: -150000 })),
      }),
    });
    await until(() => expect(field("Name")).toBeTruthy());
    type(field("Name"), " Acme ");
    await click(getByRole("radio", "To Give"));
    expect(document.body.textContent).toContain("You have TO GIVE Money from this Client.");
    type(field("Opening balance"), "1500");
    type(field("Credit limit"), "250");
    await click(button("Save"));
    await until(() => expect(path()).toBe("/clients/c9/hub"));
    expect(commands()).toEqual([{ name: "partyCreate", args: { kind: "client", name: "Acme", openingBalance: -150000, creditLimit: 25000 } }]);
    await until(() => expect(document.body.textContent).toContain("Advance received"));
  });

  it("shows a refusal under its field and keeps what was typed", async () => {
    const { path, commands } = await renderRoutes({
      at: "/suppliers/s1/edit",
      shop: fakeShop({
        appSettings: {},
        partyForm: { party: record("s1", "Lanka Traders", { kind: "supplier", openingBalance: 100000 }), categories: [] },
        partyUpdate: refuse("party.invalid_phone"),
      }),
    });
    await until(() => expect(field("Name").value).toBe("Lanka Traders"));
    expect(queryByRole("textbox", "Credit limit")).toBeNull();
    expect(getByRole("radio", "To Give").getAttribute("aria-checked")).toBe("true");
    type(field("Phone"), "12345");
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Phone"))).toBe("Enter a valid phone number."));
    expect(field("Phone").value).toBe("12345");
    expect(path()).toBe("/suppliers/s1/edit");
    expect(commands()[0].args).toMatchObject({ id: "s1", patch: { name: "Lanka Traders", phone: "12345", openingBalance: 100000 } });
  });

  it("sends nothing while the opening amount cannot be read", async () => {
    const { commands } = await renderRoutes({
      at: "/clients/new",
      shop: fakeShop({ appSettings: {}, partyForm: { party: null, categories: [] } }),
    });
    await until(() => expect(field("Name")).toBeTruthy());
    type(field("Name"), "Acme");
    type(field("Opening balance"), "1,234.567");
    await click(button("Save"));
    await settle(50);
    expect(commands()).toEqual([]);
    expect(fieldMessage(field("Opening balance"))).toBeTruthy();
    expect(field("Opening balance").value).toBe("1234.567");
  });
});

describe("party page", { timeout: 20_000 }, () => {
  it("archives an active client only once asked, and restores an archived one", async () => {
    let archived = false;
    const { commands } = await renderRoutes({
      at: "/clients/c1/hub",
      shop: fakeShop({
        appSettings: {},
        partyHub: () => HUB(record("c1", "Acme", { openingBalance: 2500, archivedAt: archived ? 1796083200000 : null })),
        partyArchive: () => ((archived = true), null),
        partyRestore: () => ((archived = false), null),
      }),
    });
    await until(() => expect(document.body.textContent).toContain("Still to receive"));
    expect(button("New Invoice")).toBeTruthy();
    await click(button("Archive"));
    const ask = getByRole("alertdialog", "Archive client");
    expect(ask.textContent).toContain("This client will be hidden from lists and pickers. Invoices and payments stay.");
    expect(commands()).toEqual([]);
    await click(button("Archive", ask));
    await until(() => expect(button("Restore")).toBeTruthy());
    expect(queryByRole("button", "New Invoice")).toBeNull();
    await click(button("Restore"));
    await until(() => expect(button("New Invoice")).toBeTruthy());
    expect(commands().map((c) => c.name)).toEqual(["partyArchive", "partyRestore"]);
  });

  it("adds a category on the spot and chooses it", async () => {
    let categories = [{ id: "k1", name: "Retail" }];
    const { commands } = await renderRoutes({
      at: "/clients/new",
      shop: fakeShop({
        appSettings: { clientCategories: true },
        partyForm: () => ({ party: null, categories }),
        categoryCreate: (args: Record<string, unknown>) => {
          categories = [...categories, { id: "k2", name: String(args.name) }];
          return { id: "k2", name: args.name };
        },
      }),
    });
    await until(() => expect(field("Category")).toBeTruthy());
    await click(button("Add Category"));
    type(field("Category name"), "Wholesale");
    await click(button("Add"));
    await until(() => expect(field("Category").value).toBe("k2"));
    expect(commands()).toEqual([{ name: "categoryCreate", args: { name: "Wholesale", kind: "client" } }]);
  });
});

const STATEMENT_DOC = {
  title: "Acme - Transaction History/Ledger",
  subtitle: "All Time",
  landscape: false,
  columns: [
    { key: "particular", label: "Particular", align: "left" as const },
    { key: "debit", label: "Sales", align: "right" as const },
    { key: "credit", label: "Payments Received", align: "right" as const, tone: "in" },
    { key: "balance", label: "Balance Receivables", align: "right" as const },
  ],
  rows: [
    { kind: "row" as const, cells: ["Opening Balance", "", "", "10.00"] },
    { kind: "total" as const, cells: ["Total", "80.00", "20.00", ""] },
    { kind: "summary" as const, cells: ["Balance", "", "", "70.00"] },
  ],
  footer: [],
};

// An entry as the worker pages it: its cells and the cursor of the page after it.
const entry = (id: string, source: 0 | 1, cells: string[]) => ({
  date: "2026-01-10", source: source === 0 ? "document" : "payment", docType: null, paymentKind: null, reference: id,
  documentId: null, paymentId: null, methodName: null, note: null, advance: false, debit: 0, credit: 0, balance: 0,
  cells, cursor: { date: "2026-01-10", source, created: 1, id },
});
const STATEMENT_HEAD = {
  statement: { party: { id: "c1", name: "Acme", kind: "client" }, opening: 1000, debitTotal: 8000, creditTotal: 2000, closing: 7000 },
  doc: STATEMENT_DOC,
};

// Two pages: two entries, then one after the second's cursor.
function statementShop(more: Record<string, unknown> = {}) {
  return fakeShop({
    appSettings: {},
    partyHub: (args: Record<string, unknown>) => HUB(record(String(args.id), "Acme")),
    partyStatement: (args: Record<string, unknown>) => {
      const after = args.after as { id: string } | null | undefined;
      if (!after) {
        return {
          ...STATEMENT_HEAD,
          rows: [entry("INV-1", 0, ["10-01-2026 INV-1", "50.00", "", "60.00"]), entry("RV-1", 1, ["10-01-2026 RV-1", "", "20.00", "40.00"])],
          more: true,
        };
      }
      if (after.id === "RV-1") return { ...STATEMENT_HEAD, rows: [entry("INV-2", 0, ["11-01-2026 INV-2", "30.00", "", "70.00"])], more: false };
      return { ...STATEMENT_HEAD, rows: [], more: false };
    },
    ...more,
  });
}

describe("party statement", { timeout: 20_000 }, () => {
  it("shows the opening row, the entries page after page, and the period's totals", async () => {
    const { shop } = await renderRoutes({ at: "/clients/c1", shop: statementShop() });
    await until(() => expect(rows("Acme - Transaction History/Ledger")).toHaveLength(5));
    expect(rows("Acme - Transaction History/Ledger")).toEqual([
      ["Opening Balance", "", "", "10.00"],
      ["10-01-2026 INV-1", "50.00", "", "60.00"],
      ["10-01-2026 RV-1", "", "20.00", "40.00"],
      ["11-01-2026 INV-2", "30.00", "", "70.00"],
      ["TotalBalance", "80.00", "20.00", "70.00"],
    ]);
    const asked = shop.queries.filter((q) => q.name === "partyStatement").map((q) => (q.args as { after: unknown }).after);
    expect(asked).toEqual([null, { date: "2026-01-10", source: 1, created: 1, id: "RV-1" }]);
  });

  it("asks for the chosen period and opens the next party on it", async () => {
    const { shop } = await renderRoutes({ at: "/clients/c1", shop: statementShop() });
    await until(() => expect(rows("Acme - Transaction History/Ledger").length).toBeGreaterThan(1));
    const asked = () => shop.queries.filter((q) => q.name === "partyStatement").at(-1)!.args as { range: { from: string | null; to: string | null } };
    expect(asked().range).toEqual({ from: null, to: null });

    type(field("Time"), "yearly");
    await until(() => expect(asked().range.from).toMatch(/^\d{4}-01-01$/));
    const year = Number(asked().range.from!.slice(0, 4));
    await click(button("Previous period"));
    await until(() => expect(asked().range).toEqual({ from: `${year - 1}-01-01`, to: `${year - 1}-12-31` }));

    // Another party opens on the period last used.
    const next = await renderRoutes({ at: "/clients/c2", shop: statementShop() });
    await until(() => expect(next.shop.queries.some((q) => q.name === "partyStatement")).toBe(true));
    expect(next.shop.queries.find((q) => q.name === "partyStatement")!.args).toMatchObject({
      id: "c2",
      range: { from: `${year - 1}-01-01`, to: `${year - 1}-12-31` },
    });
  });
});

describe("party insight", { timeout: 20_000 }, () => {
  const INSIGHT = {
    insight: {
      party: { id: "c1", name: "Acme", kind: "client" as const, creditLimit: 0, createdAt: 0, categoryName: null },
      grossSales: 0, returns: 0, writeOffs: 0, lifetimeSales: 0, firstDate: null, lastDate: null, averageMonthly: 0,
      recentMonthly: 0, monthsSinceLastSale: 0, averageDaysToPay: 0, topProducts: [],
      pendingOrders: { count: 0, amount: 0, buckets: [0, 0, 0] }, pendingEstimates: { count: 0, amount: 0 },
      dues: { upcoming: 0, overdue: 0, longOverdue: 0 }, balance: 0,
    },
    trend: { periods: [{ key: "2026-01", from: "2026-01-01", to: "2026-01-31", balance: 0 }], creditLimit: 0 },
    labels: ["Jan 2026"],
    figures: [
      { key: "credit", title: "Available Credit", value: "Not set", lines: [], texts: ["No credit limit set"], status: "none" },
      { key: "activityTitle", title: "Customer Activity", value: null, lines: [], texts: [], status: null },
    ],
  };

  it("sets the credit limit, refusing an unreadable amount and saving an empty one as 0", async () => {
    const { commands, shop } = await renderRoutes({
      at: "/clients/c1/insight",
      shop: statementShop({ partyInsight: () => INSIGHT, partyCreditLimit: () => null }),
    });
    await until(() => expect(button("Set Credit Limit")).toBeTruthy());
    expect(document.body.textContent).toContain("No transactions to show");
    await click(button("Set Credit Limit"));
    const dialog = getByRole("dialog", "Set Credit Limit");
    type(field("Credit Limit", dialog), "12.3.4");
    await click(button("Save", dialog));
    await settle(50);
    expect(commands()).toEqual([]);
    expect(fieldMessage(field("Credit Limit", dialog))).toBeTruthy();
    type(field("Credit Limit", dialog), "");
    await click(button("Save", dialog));
    await until(() => expect(commands()).toEqual([{ name: "partyCreditLimit", args: { id: "c1", creditLimit: 0 } }]));

    await click(getByRole("radio", "Quarterly"));
    await until(() =>
      expect(shop.queries.filter((q) => q.name === "partyInsight").at(-1)!.args).toMatchObject({ trend: { by: "quarter", count: 4 } }),
    );
  });
});
