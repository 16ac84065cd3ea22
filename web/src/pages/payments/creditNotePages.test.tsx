// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, fieldMessage, getByRole, queryByRole, refuse, renderRoutes, rows, type, until } from "../../../testing/pageKit";
import type { StaffSession } from "../../shell/access";
import type { CreditAdjustForm, CreditNoteRow } from "./queries";

const LONG = "Wickramasinghe Hardware and Electricals (Pvt) Ltd Colombo 07";

const FORM: CreditAdjustForm = {
  note: { id: "n1", number: "CRN1", partyId: "c1", partyName: LONG, issueDate: "2026-12-02", total: 50000, balance: 45000, sourceReturnId: "r1" },
  invoices: [
    { id: "i1", number: "INV-1", issueDate: "2026-11-01", total: 30000, paid: 0, open: 30000 },
    { id: "i2", number: "INV-2", issueDate: "2026-11-05", total: 40000, paid: 30000, open: 10000 },
    { id: "i3", number: "INV-3", issueDate: "2026-11-09", total: 20000, paid: 0, open: 20000 },
  ],
};

const note = (n: Partial<CreditNoteRow>): CreditNoteRow => ({
  id: "n1",
  number: "CRN1",
  partyId: "c1",
  partyName: LONG,
  issueDate: "2026-12-02",
  total: 50000,
  allocated: 5000,
  refunded: 0,
  balance: 45000,
  made: "return",
  sourceReturnId: "r1",
  sourceReturnNumber: "SR-1",
  cursor: null,
  ...n,
});

const adjustOn = (number: string) => field(`Adjust on ${number}`);

describe("adjust credit note", { timeout: 30_000 }, () => {
  it("spreads the credit oldest first, refuses what does not fit, and sends the allocations", async () => {
    const shop = fakeShop({ creditNoteAdjustForm: FORM, creditNoteAllocate: null, creditNotePage: { rows: [], more: false }, creditNoteTotals: { count: 0, total: 0, balance: 0 }, creditNoteParties: [] });
    const { path, commands } = await renderRoutes({ at: "/credit-notes/n1/adjust", shop });
    await until(() => expect(adjustOn("INV-1")).toBeTruthy());
    expect(document.body.textContent).toContain(LONG);
    expect([adjustOn("INV-1").value, adjustOn("INV-2").value, adjustOn("INV-3").value]).toEqual(["Rs 300.00", "Rs 100.00", "Rs 50.00"]);

    type(field("Amount to adjust"), "600");
    expect(fieldMessage(field("Amount to adjust"))).toBe("The amounts are more than the credit note balance.");
    type(field("Amount to adjust"), "350");
    expect(fieldMessage(field("Amount to adjust"))).toBeNull();
    expect([adjustOn("INV-1").value, adjustOn("INV-2").value, adjustOn("INV-3").value]).toEqual(["Rs 300.00", "Rs 50.00", "Rs 0.00"]);

    type(adjustOn("INV-2"), "150");
    await click(button("Save"));
    expect(fieldMessage(adjustOn("INV-2"))).toBe("INV-2 has only 100.00 left to pay.");
    type(adjustOn("INV-2"), "100");
    type(adjustOn("INV-3"), "100");
    await click(button("Save"));
    expect(getByRole("alert").textContent).toBe("The amounts are more than the credit note balance.");
    expect(commands()).toEqual([]);

    type(adjustOn("INV-3"), "50");
    await click(button("Save"));
    await until(() => expect(path()).toBe("/credit-notes"));
    expect(commands()).toEqual([
      {
        name: "creditNoteAllocate",
        args: {
          creditNoteId: "n1",
          allocations: [
            { invoiceId: "i1", amount: 30000 },
            { invoiceId: "i2", amount: 10000 },
            { invoiceId: "i3", amount: 5000 },
          ],
        },
      },
    ]);
  });

  it("says when the client owes nothing", async () => {
    const shop = fakeShop({ creditNoteAdjustForm: { ...FORM, invoices: [] } });
    await renderRoutes({ at: "/credit-notes/n1/adjust", shop });
    await until(() => expect(document.body.textContent).toContain("This client has no invoice with a balance."));
  });
});

// A staff member who may sell and see credit notes but neither take money nor cancel.
const seller: StaffSession = { mode: true, ownPc: false, active: { id: "u1", role: "cashier", permissions: ["sales.create"] }, linkedPartnerId: null };

describe("credit notes list", { timeout: 30_000 }, () => {
  const answers = () => ({
    creditNotePage: { rows: [note({}), note({ id: "n2", number: "CRN2", partyName: "Bob", balance: 0, made: "client" as const, sourceReturnId: null, sourceReturnNumber: null })], more: false },
    creditNoteTotals: { count: 2, total: 100000, balance: 45000 },
    creditNoteParties: [{ id: "c1", name: LONG }],
    paymentMethodOptions: [],
  });

  it("lists the notes, sends its filters, and offers to reverse what blocks a delete", async () => {
    let blocked = true;
    const shop = fakeShop({
      ...answers(),
      creditNoteCancel: () =>
        blocked
          ? refuse("credit.has_dependents", "blocked", {
              dependents: [
                { kind: "payment", id: "p1", label: "Payment of 50.00 on 03-12-2026" },
                { kind: "credit_allocation", id: "a1", label: "Adjusted 50.00 to INV-1" },
              ],
            })
          : null,
      creditAllocationReverse: null,
    });
    const { commands } = await renderRoutes({ at: "/credit-notes", shop });
    await until(() => expect(rows("Credit notes")).toHaveLength(2));
    expect(rows("Credit notes")[0].slice(0, 6)).toEqual(["02-12-2026", "CRN1", LONG, "SR-1", "500.00", "450.00"]);
    // Nothing left to give: no adjust or refund; made for the client: nothing to edit or delete.
    expect(queryByRole("button", "Refund CRN2")).toBeNull();
    expect(queryByRole("button", "Delete CRN2")).toBeNull();
    expect(document.body.textContent).toContain("1,000.00");

    type(field("Made"), "return");
    type(field("Sort by"), "client");
    await until(() => expect(field("Client").options).toHaveLength(2));
    type(field("Client"), "c1");
    const sent = { sort: "client", made: "return", partyId: "c1" };
    await until(() => expect(shop.queries.filter((q) => q.name === "creditNotePage").at(-1)!.args).toMatchObject(sent));
    await until(() => expect(shop.queries.filter((q) => q.name === "creditNoteTotals").at(-1)!.args).toEqual({ made: "return", partyId: "c1" }));

    await click(button("Delete CRN1"));
    await click(button("Delete", getByRole("alertdialog")));
    const dialog = () => getByRole("alertdialog", "Cannot cancel this credit note");
    await until(() => expect(dialog().textContent).toContain("Adjusted 50.00 to INV-1"));
    expect(dialog().textContent).toContain("Payment of 50.00 on 03-12-2026");
    expect(queryByRole("button", "Reverse Payment of 50.00 on 03-12-2026")).toBeNull();
    await click(button("Reverse Adjusted 50.00 to INV-1"));
    await until(() => expect(commands().map((c) => c.name)).toEqual(["creditNoteCancel", "creditAllocationReverse"]));
    expect(commands()[1].args).toEqual({ id: "a1" });
    expect(dialog().textContent).not.toContain("Adjusted 50.00 to INV-1");
  });

  it("refunds from the dialog, refusing nothing to refund before asking the worker", async () => {
    const shop = fakeShop({ ...answers(), creditNoteRefund: null });
    const { commands } = await renderRoutes({ at: "/credit-notes", shop });
    await until(() => expect(rows("Credit notes")).toHaveLength(2));
    await click(button("Refund CRN1"));
    const dialog = () => getByRole("dialog", "Refund CRN1");
    await until(() => expect(field("Amount", dialog()).value).toMatch(/^(Rs )?450\.00$/));
    type(field("Amount", dialog()), "0");
    await click(button("Refund", dialog()));
    expect(fieldMessage(field("Amount", dialog()))).toBe("Enter an amount above 0 and not more than the credit or the invoice balance.");
    type(field("Amount", dialog()), "451");
    await click(button("Refund", dialog()));
    expect(fieldMessage(field("Amount", dialog()))).toBe("The refund is more than the credit note balance.");
    expect(commands()).toEqual([]);
    type(field("Amount", dialog()), "200");
    await click(button("Refund", dialog()));
    await until(() => expect(commands()).toHaveLength(1));
    expect(commands()[0]).toMatchObject({ name: "creditNoteRefund", args: { creditNoteId: "n1", amount: 20000, methodId: null, slipUri: null } });
  });

  it("shows a seller the notes without the money actions, and keeps the adjust page from them", async () => {
    const shop = fakeShop({ ...answers(), creditNoteAdjustForm: FORM });
    const { router } = await renderRoutes({ at: "/credit-notes", shop, session: seller });
    await until(() => expect(rows("Credit notes")).toHaveLength(2));
    expect(button("Preview CRN1")).toBeTruthy();
    for (const action of ["Adjust", "Refund", "Delete", "Edit"]) expect(queryByRole("button", `${action} CRN1`)).toBeNull();
    await router.navigate({ to: "/credit-notes/n1/adjust" });
    await until(() => expect(document.body.textContent).not.toContain("Adjust on INV-1"));
    expect(shop.queries.some((q) => q.name === "creditNoteAdjustForm")).toBe(false);
  });
});
