// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { fakeShop, renderRoutes, rows, until } from "../../../testing/pageKit";
import type { DocRow } from "./queries";

const row = (over: Partial<DocRow>): DocRow => ({
  id: "d1", number: "INV-1", type: "invoice", status: "issued", partyId: "c1", partyName: "Kamal Stores",
  issueDate: "2026-03-04", dueDate: null, total: 10000, paid: 0, balance: 10000, paymentStatus: "unpaid",
  isPos: false, overdue: false, progress: "open", manualStatus: null, extra: false, orderLines: null, cursor: {}, ...over,
});

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds.
describe("invoice list", { timeout: 20_000 }, () => {
  it("puts month headings with their totals before the rows and shows a return as a minus", async () => {
    const list = [
      row({}),
      row({ id: "r1", number: "SR-1", type: "sales_return", extra: true, issueDate: "2026-03-02", total: 2500, balance: 2500 }),
      row({ id: "d2", number: "INV-0", issueDate: "2026-02-20", status: "void", total: 700, balance: 700 }),
    ];
    await renderRoutes({
      at: "/invoices",
      shop: fakeShop({
        docList: { rows: list, more: false },
        docListGroups: (args: { inputs: unknown }) => ({
          keys: ["2026-03", "2026-03", "2026-02"],
          totals: { "2026-03": 7500, "2026-02": 0 },
          inputs: args.inputs,
        }),
      }),
    });
    await until(() => expect(rows("Invoices").some((r) => r.some((c) => c.includes("March")))).toBe(true));
    const text = rows("Invoices").map((r) => r.join(" | "));
    const march = text.findIndex((t) => t.includes("March"));
    expect(text[march]).toContain("75.00");
    expect(text[march + 1]).toContain("INV-1");
    expect(text[march + 2]).toContain("(-) 25.00");
    expect(text[march + 2]).toContain("Not Refunded");
    expect(text[march + 3]).toContain("February");
    expect(text[march + 4]).toContain("Cancelled");
  });
});
