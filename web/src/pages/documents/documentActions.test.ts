import { describe, expect, it } from "vitest";
import { documentActions, type DocSummary } from "./documentActions";
import { DETAIL_KINDS, statusChip } from "./documentKinds";
import { listStart } from "./listStart";
import { LIST_TABS } from "./documentKinds";

const kind = (base: string) => DETAIL_KINDS.find((k) => k.basePath === base)!;
const doc = (over: Partial<DocSummary>): DocSummary => ({
  id: "d1", type: "invoice", status: "issued", number: "INV-1", partyId: "p", partyName: "Ann",
  issueDate: "2026-01-02", total: 1000, balance: 1000, dueDate: null, progress: "open", manualStatus: null, ...over,
});
const everyone = () => true;
const BILL = ["Preview", "Send", "Share", "Send on WhatsApp", "Print"];
const cashier = (p: string) => ["sales.create", "payments.record"].includes(p);
const labels = (entries: { label: string; disabled?: boolean }[]) => entries.map((e) => (e.disabled ? `(${e.label})` : e.label));

describe("document actions", () => {
  it.each([
    ["unpaid invoice: delete but no cancel", doc({}), "/invoices", "row", everyone,
      ["Edit", "View", ...BILL, "Mark as Received", "Make Delivery Note", "Create Duplicate", "Make Sales Return", "Delete"]],
    ["invoice with money received: cancel too", doc({ balance: 400 }), "/invoices", "row", everyone,
      ["Edit", "View", ...BILL, "Mark as Received", "Make Delivery Note", "Create Duplicate", "Make Sales Return", "Delete", "Cancel Invoice"]],
    ["paid invoice on its page: no receive, view or bill actions", doc({ balance: 0 }), "/invoices", "detail", everyone,
      ["Edit", "Make Delivery Note", "Create Duplicate", "Make Sales Return", "Delete", "Cancel Invoice"]],
    ["paid invoice in a row: receive disabled", doc({ balance: 0 }), "/invoices", "row", everyone,
      ["Edit", "View", ...BILL, "(Mark as Received)", "Make Delivery Note", "Create Duplicate", "Make Sales Return", "Delete", "Cancel Invoice"]],
    ["void", doc({ status: "void" }), "/invoices", "row", everyone, ["View", ...BILL, "Delete"]],
    ["draft invoice: preview only", doc({ status: "draft" }), "/invoices", "row", everyone, ["Edit", "View", "Preview", "Create Duplicate", "Delete"]],
    ["draft invoice on its page keeps preview", doc({ status: "draft" }), "/invoices", "detail", everyone, ["Edit", "Preview", "Create Duplicate", "Delete"]],
    ["draft return", doc({ status: "draft", type: "sales_return" }), "/sales-returns", "row", everyone, ["Edit", "View", "Preview", "Delete"]],
    ["draft delivery note", doc({ status: "draft", type: "delivery_note" }), "/delivery-notes", "row", everyone, ["Edit", "View", "Delete"]],
    ["invoiced estimate", doc({ type: "estimate", progress: "invoiced" }), "/estimates", "row", everyone,
      ["Edit", "View", ...BILL, "Make Invoice", "(Mark as Expired)", "(Mark as Invoiced)", "Create Duplicate", "Delete"]],
    ["lapsed estimate", doc({ type: "estimate", dueDate: "2026-01-01" }), "/estimates", "row", everyone,
      ["Edit", "View", ...BILL, "Make Invoice", "(Mark as Expired)", "Mark as Invoiced", "Create Duplicate", "Delete"]],
    ["order completed by invoices", doc({ type: "sale_order", progress: "completed" }), "/sale-orders", "row", everyone,
      ["Edit", "View", ...BILL, "Make Invoice", "(Mark as Pending)", "Create Duplicate", "Cancel Order", "Delete"]],
    ["order fulfilled by hand", doc({ type: "purchase_order", progress: "fulfilled", manualStatus: "fulfilled" }), "/purchase-orders", "row", everyone,
      ["Edit", "View", ...BILL, "Make Purchase Record", "Mark as Pending", "Create Duplicate", "Cancel Order", "Delete"]],
    ["purchase", doc({ type: "purchase" }), "/purchases", "row", everyone,
      ["Edit", "View", ...BILL, "Mark as paid", "Create Duplicate", "Make Purchase Return", "Print labels", "Delete"]],
    ["cashier: no void rights on sales", doc({ balance: 400 }), "/invoices", "row", cashier,
      ["View", ...BILL, "Mark as Received", "Make Delivery Note", "Create Duplicate", "Make Sales Return"]],
    ["cashier on a purchase: no delete", doc({ type: "purchase" }), "/purchases", "row", cashier, ["View", ...BILL, "Mark as paid"]],
  ] as const)("%s", (_, d, base, placement, can, expected) => {
    expect(labels(documentActions(d, kind(base), placement, can, "2026-01-10"))).toEqual(expected);
  });
});

describe("status chips", () => {
  const facts = { type: "invoice", status: "issued" as const, paymentStatus: "unpaid" as const, overdue: false, dueDate: null, progress: "open", today: "2026-01-10" };
  it.each([
    ["void in a list", { status: "void" as const }, true, "Cancelled"],
    ["void on its page", { status: "void" as const }, false, "Void"],
    ["partly paid purchase", { type: "purchase", paymentStatus: "partial" as const }, true, "Partially Paid"],
    ["refunded return", { type: "sales_return", paymentStatus: "paid" as const }, true, "Refunded"],
    ["lapsed open estimate", { type: "estimate", dueDate: "2026-01-09" }, true, "Expired"],
    ["estimate without a due date", { type: "estimate" }, true, "Valid"],
    ["order fulfilled by hand", { type: "sale_order", progress: "fulfilled" }, true, "Manually Completed"],
  ])("%s", (_, over, inList, label) => {
    expect(statusChip({ ...facts, ...over }, inList).label).toBe(label);
  });
});

describe("list start from the address", () => {
  const tab = (id: string) => LIST_TABS.find((t) => t.id === id)!;
  it.each([
    ["due 9 days falls back to 7", "invoices", "?filter=due&days=9", { filter: "due", dueDays: 7 }],
    ["due 3 days", "invoices", "?filter=due&days=3", { filter: "due", dueDays: 3 }],
    ["estimates offer no overdue", "estimates", "?filter=overdue", { filter: "all" }],
    ["a party narrows to clients", "invoices", "?party=p_1&filter=overdue", { filter: "clients", partyId: "p_1" }],
    ["a party twice is ignored", "invoices", "?party=a&party=b", { filter: "all", partyId: null }],
    ["from after to is ignored", "invoices", "?from=2026-02-01&to=2026-01-01", { window: null }],
    ["a day that does not exist is ignored", "invoices", "?from=2026-02-30&to=2026-03-01", { window: null }],
    ["a valid range", "invoices", "?from=2026-01-01&to=2026-01-31", { window: { from: "2026-01-01", to: "2026-01-31" } }],
  ])("%s", (_, id, search, expected) => {
    expect(listStart(tab(id), search)).toMatchObject(expected);
  });
});
