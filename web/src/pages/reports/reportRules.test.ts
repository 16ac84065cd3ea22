import { describe, expect, it } from "vitest";
import { REPORTS, reportByRoute, reportName, uiText } from "./reportCatalogue";
import { addressRange, filterArgs, filterChips, groupSignature, resolveValues, rowLink, visibleRows } from "./reportFrameRules";
import { homeGroups, matchesSearch } from "./reportsHome";
import type { ReportDoc } from "./queries";

describe("report catalogue", () => {
  it("names every report from the message catalogue and finds it by route", () => {
    expect(REPORTS.map((r) => r.id)).toEqual(Array.from({ length: 43 }, (_, i) => 5001 + i));
    for (const r of REPORTS) expect(reportName(r), r.key).not.toBe(r.labelKey);
    expect(reportName(reportByRoute("/reports/aging/")!)).toBe("Invoice Aging");
    expect(reportByRoute("/reports/profit-loss")).toBeNull();
    expect(uiText("reports.names.nothing")).toBe("reports.names.nothing");
  });
});

describe("report list", () => {
  const titled = [
    { path: "/reports/sales-category", title: "Reports / Sales by Category - Top 5" },
    { path: "/reports/ledger", title: "Reports / Ledger" },
    { path: "/reports/extra-thing", title: "Reports / Extra Thing" },
  ];

  it("groups the menu's reports and the titled ones it lacks in catalogue order", () => {
    const groups = homeGroups(titled, () => true);
    expect(groups.map((g) => g.group)).toEqual(["sales", "purchase", "inventory", "profitLoss", "tax", "other"]);
    const sales = groups[0].entries.map((e) => e.label);
    expect(sales).toContain("Sales by Category - Top 5");
    expect(sales.filter((l) => l === "Ledger")).toHaveLength(1);
    expect(groups[3].entries.map((e) => e.route)).toContain("/reports/profit-loss");
    expect(groups.at(-1)!.entries.map((e) => e.label)).toContain("Extra Thing");
  });

  it("leaves out what the user may not open, and empty groups", () => {
    const groups = homeGroups(titled, (route) => route === "/reports/tax");
    expect(groups).toEqual([{ group: "tax", entries: [{ label: "Tax Report", route: "/reports/tax" }] }]);
  });

  it.each([
    ["sales  payments", "Sales Payments", true],
    ["PAYMENTS sales", "Sales Payments", true],
    ["sales report", "Sales Payments", false],
    ["", "Anything", true],
  ])("search %j in %j", (search, label, match) => expect(matchesSearch(label, search)).toBe(match));
});

describe("filter dialog values", () => {
  const answer = {
    spec: {
      groupBy: [
        { value: "month", label: "Monthly" },
        { value: "week", label: "Weekly" },
      ],
      metrics: [
        { value: "gross", label: "Gross" },
        { value: "value", label: "Value" },
      ],
    },
    defaults: { groupBy: "month", mergePos: true, metrics: ["gross", "value"] },
  };

  it.each([
    [{}, { groupBy: "month", mergePos: true, metrics: ["gross", "value"], compare: false }],
    [{ groupBy: "week", mergePos: false, metrics: ["value"], compare: true }, { groupBy: "week", mergePos: false, metrics: ["value"], compare: true }],
    [{ groupBy: "day", mergePos: "no", metrics: ["margin"], shownBy: "client" }, { groupBy: "month", mergePos: true, metrics: ["gross", "value"], compare: false }],
  ])("%j resolves as the worker resolves it", (saved, resolved) => expect(resolveValues(answer, saved)).toEqual(resolved));
});

describe("record filters", () => {
  it("become the query's filter keys and chips in the parts' order", () => {
    const filters = { method: { id: "m1", name: "Cash" }, party: { id: "s1", name: "Acme" } };
    expect(filterArgs(filters)).toEqual({ methodId: "m1", partyId: "s1" });
    expect(filterChips(filters, ["party", "method"], "supplier").map((c) => c.text)).toEqual(["Supplier: Acme", "Payment Method: Cash"]);
  });
});

describe("report table", () => {
  const doc: ReportDoc = {
    title: "T",
    subtitle: "",
    landscape: false,
    footer: [],
    columns: [{ key: "a", label: "A", align: "left" }],
    rows: [
      { kind: "group", cells: ["Mar"] },
      { kind: "child", cells: ["alice"], drill: { side: "sales", partyId: "p1", from: "2026-03-01", to: "2026-03-31" } },
      { kind: "group", cells: ["Apr"] },
      { kind: "child", cells: ["INV-1"], ref: "d1" },
      { kind: "row", cells: ["plain"] },
      { kind: "total", cells: ["Total"] },
    ],
  };

  it("shows children only under expanded groups and keeps the total apart", () => {
    expect(visibleRows(doc, new Set()).map((r) => r.row.cells[0])).toEqual(["Mar", "Apr", "plain"]);
    expect(visibleRows(doc, new Set([2])).map((r) => r.row.cells[0])).toEqual(["Mar", "Apr", "INV-1", "plain"]);
    expect(groupSignature(doc)).toBe("0:Mar|2:Apr");
  });

  it("opens a document by its side, or the list with the drill's filters", () => {
    expect(rowLink(doc.rows[3], "purchase")).toEqual({ to: "/purchases/d1" });
    expect(rowLink(doc.rows[1], "sales")).toEqual({ to: "/invoices", search: { party: "p1", from: "2026-03-01", to: "2026-03-31" } });
    expect(rowLink(doc.rows[4], "sales")).toBeNull();
  });
});

describe("a range in the address", () => {
  it.each([
    [{ from: "2026-03-01", to: "2026-03-10" }, { from: "2026-03-01", to: "2026-03-10" }],
    [{ from: "2026-03-10", to: "2026-03-10" }, { from: "2026-03-10", to: "2026-03-10" }],
    [{ from: "2026-03-10", to: "2026-03-01" }, null],
    [{ from: "2026-02-30", to: "2026-03-01" }, null],
    [{ from: ["2026-03-01", "2026-03-02"], to: "2026-03-10" }, null],
    [{ from: "2026-03-01" }, null],
  ])("%j", (search, range) => expect(addressRange(search)).toEqual(range));
});
