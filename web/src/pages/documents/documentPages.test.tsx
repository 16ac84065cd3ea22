// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, getByRole, press, queryByRole, renderRoutes, rows, until } from "../../../testing/pageKit";
import type { DocRow } from "./queries";

const row = (over: Partial<DocRow>): DocRow => ({
  id: "d1", number: "INV-1", type: "invoice", status: "issued", partyId: "c1", partyName: "Kamal Stores",
  issueDate: "2026-03-04", dueDate: null, total: 10000, paid: 0, balance: 10000, paymentStatus: "unpaid",
  isPos: false, overdue: false, progress: "open", manualStatus: null, extra: false, orderLines: null, cursor: {}, ...over,
});

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds, and
// the first render loads them all.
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
    await until(() => expect(rows("Invoices").some((r) => r.some((c) => c.includes("March")))).toBe(true), 15000);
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

const detail = (status: "issued" | "draft") => ({
  doc: {
    id: "d1", type: "invoice", status, number: status === "issued" ? "INV-1" : null, partyId: "c1",
    issueDate: "2026-03-04", dueDate: null, subtotal: 10000, discountTotal: 0, shipping: 0, adjustment: 0,
    total: 10000, note: null, voidReason: null, manualStatus: null, lines: [],
  },
  party: { name: "Kamal Stores" },
  balance: status === "issued" ? { paid: 0, balance: 10000, status: "unpaid" } : null,
  payments: [], progress: null, taxes: [], taxByTax: {}, ownership: null, repair: null, cctv: null,
});

describe("the address's one-shot bill action", { timeout: 20_000 }, () => {
  it.each([
    ["an issued invoice opens the Send dialog once", "issued" as const, true],
    ["a draft only loses the key", "draft" as const, false],
  ])("%s", async (_, status, opens) => {
    const shown = await renderRoutes({
      at: "/invoices/d1?do=send",
      shop: fakeShop({
        docDetail: detail(status),
        billHtml: { html: "<html><head></head><body>INV-1</body></html>", fileTitle: "Invoice INV-1", fileBase: "INV-1" },
        desktopPrinters: { invoicePrinter: null, invoicePaper: "A4", receiptPrinter: null, receiptRoll: "T80", copies: 1, printAfterSave: false },
      }),
    });
    await until(() => expect(shown.router.state.location.searchStr).toBe(""), 15000);
    expect(shown.path()).toBe("/invoices/d1");
    if (opens) {
      await until(() => getByRole("dialog", "Send"));
      const dialog = getByRole("dialog", "Send");
      await until(() => expect(dialog.textContent).toContain("Invoice INV-1"));
      // Send offers the saves and the chat, but no Print.
      expect(queryByRole("button", "Print", dialog)).toBeNull();
      expect(button("Save PDF", dialog).disabled).toBe(false);
    } else {
      // The page clears the address in the same step that would open the dialog, so with the
      // address cleared (waited for above) a dialog would already be open.
      expect(queryByRole("dialog", "Send")).toBeNull();
      expect(shown.shop.queries.some((c) => c.name === "billHtml")).toBe(false);
    }
  });
});

describe("the ownership of an invoice's units", { timeout: 20_000 }, () => {
  const line = (id: string, lineNo: number, description: string) => ({
    id, lineNo, description, qty: 2000, unit: "pcs", rate: 1000, discount: 0, amount: 2000, taxes: [],
  });
  const sold = (figures: boolean) => {
    const d = detail("issued");
    d.doc.lines = [line("l1", 1, "Gem"), line("l2", 2, "Ore")] as never[];
    return {
      ...d,
      ownership: {
        lines: {
          l1: [
            { ownerId: null, name: "Shop", slot: -1, qty: 1000 },
            { ownerId: "p2", name: "Nimal", slot: 1, qty: 1000 },
          ],
          l2: [{ ownerId: null, name: "Shop", slot: -1, qty: 2000 }],
        },
        figures: figures
          ? {
              sales: 4000, cost: 1500, profit: 2500, marginBp: 6250, costMissing: 2,
              shares: [{ ownerId: null, name: "Shop", amount: 2000 }, { ownerId: "p2", name: "Nimal", amount: 500 }],
              partnerStock: [{ partnerId: "p2", name: "Nimal", value: 12000 }],
            }
          : null,
      },
    };
  };

  it.each([
    ["with its figures", true],
    ["without them for someone who may not see costs", false],
  ])("shows the owner column %s", async (_, figures) => {
    await renderRoutes({ at: "/invoices/d1", shop: fakeShop({ docDetail: sold(figures) }) });
    await until(() => getByRole("table", "Items"));
    expect(getByRole("columnheader", "Owner")).toBeTruthy();
    // Two owners of a line show their quantities; one owner only its name.
    const [gem, ore] = rows("Items");
    expect(gem[2]).toMatch(/^Shop 1(\.00)?\s*Nimal 1(\.00)?$/);
    expect(ore[2]).toBe("Shop");
    const card = queryByRole("region", "Profit and partner stock");
    if (!figures) {
      expect(card).toBeNull();
      return;
    }
    const text = card!.textContent ?? "";
    for (const part of ["Sales value", "Total cost", "Full net profit", "62.5%", "Nimal", "Cost missing for 2 items", "Nimal stock value (cost)"]) {
      expect(text).toContain(part);
    }
  });
});

describe("a cancel that other records hold", { timeout: 30_000 }, () => {
  it("names them and reverses a credit note's adjustment from the list", async () => {
    const labels = ["Payment of Rs 50.00 on 05-03-2026", "Credit note allocation of Rs 20.00"];
    const shop = fakeShop({
      docDetail: detail("issued"),
      docCancel: {
        outcome: "blocked",
        labels,
        dependents: [
          { kind: "payment", id: "p1", label: labels[0] },
          { kind: "credit_allocation", id: "a1", label: labels[1] },
        ],
      },
      creditAllocationReverse: null,
    });
    const { commands } = await renderRoutes({ at: "/invoices/d1", shop });
    await until(() => button("More"));
    press("Enter", {}, button("More"));
    await until(() => getByRole("menu", "More"));
    await click(getByRole("menuitem", "Delete"));
    await click(button("Delete", getByRole("alertdialog")));
    const dialog = () => getByRole("alertdialog", "Message");
    await until(() => expect(dialog().textContent).toContain(labels[1]));
    // A payment is reversed where it was taken; only the adjustment has its button here.
    expect(queryByRole("button", `Reverse ${labels[0]}`)).toBeNull();
    await click(button(`Reverse ${labels[1]}`));
    await until(() => expect(commands().at(-1)).toEqual({ name: "creditAllocationReverse", args: { id: "a1" } }));
    await until(() => expect(dialog().textContent).not.toContain(labels[1]));
    expect(dialog().textContent).toContain(labels[0]);
  });
});

describe("a repair job's invoice issued from its page", { timeout: 20_000 }, () => {
  it("asks Mark as Delivered and moves the job when the answer is yes", async () => {
    const shown = await renderRoutes({
      at: "/invoices/d1",
      shop: fakeShop({
        docDetail: { ...detail("draft"), repair: { id: "rj1", number: "RJ1", delivered: false } },
        docIssue: "INV-1",
        repairStatus: null,
      }),
    });
    await until(() => expect(button("Issue invoice")).toBeTruthy(), 15000);
    await click(button("Issue invoice"));
    await until(() => getByRole("alertdialog", "Mark as Delivered?"));
    expect(getByRole("alertdialog", "Mark as Delivered?").textContent).toContain("RJ1");
    await click(button("Yes, Delivered"));
    await until(() => expect(shown.shop.commands.find((c) => c.name === "repairStatus")?.args).toEqual({ id: "rj1", status: "delivered" }));
    await until(() => expect(document.body.textContent).toContain("Marked as Delivered"));
  });
});
