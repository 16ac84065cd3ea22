// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import {
  button,
  click,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  queryByRole,
  refuse,
  render,
  settle,
  STAFF_MODE_OFF_SESSION,
  type,
  until,
  type Answers,
} from "../../../../../testing/pageKit";
import { setTerminal } from "../../../../shell/displayPrefs";
import { StaffSessionProvider } from "../../../../shell/StaffSession";
import type { DraftLine } from "../../model/draftModel";
import type { EditorLoad, EditorSession } from "../editorSession";
import { EditorHarness, makeView } from "../testing/editorHarness";
import { BillPane } from "./BillPane";
import { overrideOf } from "./NumberBlock";
import { newPartyOf } from "./PartyDialogs";
import { PaymentsSection } from "./PaymentsSection";

const chair: DraftLine = { key: "l1", description: "Chair", qty: 1000, rate: 100000, taxIds: [] };

const shopAnswers: Answers = {
  staffStart: STAFF_MODE_OFF_SESSION,
  staffSession: STAFF_MODE_OFF_SESSION,
  appSettings: { commissionEnabled: true, commissionMethod: "selling" },
  editorPartyCard: ({ id }: Record<string, unknown>) =>
    id === "walk-in"
      ? { id, kind: "client", name: "Walk-in Client", phone: null, email: null, address: null, shippingAddress: null, taxId: null, contactName: null }
      : { id, kind: "client", name: "Nimal Stores", phone: "0771234567", email: "nimal@example.com", address: "12 Main St", shippingAddress: null, taxId: "T-9", contactName: null },
  editorCommissionAmount: ({ kind, value }: Record<string, unknown>) =>
    kind === "amount" && value === "150.00" ? { valid: true, amount: 15000 } : { valid: false, amount: 0 },
  partyOptions: { rows: [{ id: "p1", name: "Nimal Stores", phone: "0771234567", cursor: ["Nimal Stores", "p1"] }], more: false },
};

async function show(view: EditorLoad, pane: "bill" | "payments" = "bill", answers: Answers = {}) {
  const shop = fakeShop({ ...shopAnswers, ...answers });
  const seen: { session: EditorSession | null } = { session: null };
  await render(
    <StaffSessionProvider>
      {() => (
        <EditorHarness view={view} today="2026-03-02" onSession={(s) => (seen.session = s)}>
          {pane === "bill" ? <BillPane /> : <PaymentsSection />}
        </EditorHarness>
      )}
    </StaffSessionProvider>,
    { shop },
  );
  await until(() => expect(seen.session).not.toBeNull());
  return { shop, session: () => seen.session! };
}

describe("the commission block", () => {
  const issued = (paidAmount: number) =>
    makeView("invoice", {
      doc: { id: "d1", status: "issued", number: "INV-7", version: 3, sourceDocumentId: null, plannedNumber: null },
      initial: { partyId: "p1", lines: [chair] },
      commission: {
        enabled: true,
        saved: { id: "c1", staffId: "s1", kind: "amount", value: 15000, paidAmount },
        start: { staffId: "s1", kind: "amount", value: "150.00", payNow: false },
        agents: [{ id: "s1", name: "Ravi" }],
        ownerMissing: false,
      },
    });

  it("shows a paid commission read-only, and lets an unpaid one change", async () => {
    await show(issued(5000));
    const block = getByRole("region", "Commission");
    await until(() => expect(block.textContent).toContain("Commission paid against Invoice"));
    expect(block.textContent).toContain("Ravi");
    await until(() => expect(block.textContent).toContain("150.00"));
    expect(queryByRole("combobox", "Commission", block)).toBeNull();
    expect(queryByRole("textbox", "Commission value", block)).toBeNull();
    expect(queryByRole("button", "Remove Commission", block)).toBeNull();
  });

  it("changes an unpaid commission in the page state and removes it", async () => {
    const { session } = await show(issued(0));
    const block = getByRole("region", "Commission");
    expect(block.textContent).not.toContain("Commission paid against Invoice");
    const value = field("Commission value");
    expect(value.value).toBe("150.00");
    await until(() => expect(block.textContent).toContain("150.00"));
    type(value, "200");
    expect(session().page.commission).toEqual({ staffId: "s1", kind: "amount", value: "200", payNow: false });
    await click(button("Remove Commission"));
    expect(session().page.commission).toBeNull();
    expect(field("Commission").value).toBe("");
  });
});

describe("the shop's commission feature", () => {
  const agents = [{ id: "s1", name: "Ravi" }];
  const saved = { id: "c1", staffId: "s1", kind: "amount" as const, value: 15000, paidAmount: 0 };
  it.each([
    ["on, a new invoice", true, null, true],
    ["off, a new invoice", false, null, false],
    ["off, an invoice that has a commission", false, saved, true],
  ])("feature %s: the block shows = %s", async (_what, enabled, savedOne, shown) => {
    const view = makeView("invoice", {
      ...(savedOne
        ? { doc: { id: "d1", status: "issued", number: "INV-7", version: 3, sourceDocumentId: null, plannedNumber: null } }
        : {}),
      initial: { partyId: "p1", lines: [chair] },
      commission: {
        enabled,
        saved: savedOne,
        start: savedOne ? { staffId: "s1", kind: "amount", value: "150.00", payNow: false } : null,
        agents,
        ownerMissing: false,
      },
    });
    // The shop settings say the opposite: the view's flag is what counts.
    await show(view, "bill", { appSettings: { commissionEnabled: !enabled, commissionMethod: "selling" } });
    await until(() => expect(field("Shipping Charges")).toBeTruthy());
    if (shown) await until(() => expect(queryByRole("region", "Commission")).not.toBeNull());
    else expect(queryByRole("region", "Commission")).toBeNull();
  });
});

describe("the commission agents", () => {
  it("makes the owner a staff record once when the shop has none", async () => {
    const view = makeView("invoice", {
      initial: { lines: [chair] },
      commission: { enabled: true, saved: null, start: null, agents: [], ownerMissing: true },
    });
    const { shop } = await show(view, "bill", { editorEnsureOwner: null });
    const asked = () => shop.commands.filter((c) => c.name === "editorEnsureOwner").length;
    await until(() => expect(asked()).toBe(1));
    // Every change draws the block again; the owner is not asked for again.
    type(field("Adjustment / Round off"), "1");
    type(field("Shipping Charges"), "2");
    await settle(50);
    expect(asked()).toBe(1);
    expect(getByRole("region", "Commission").textContent).toContain("Add a sub user first to give a commission.");
  });
});

describe("the payment box", () => {
  const invoice = (paid = 0) =>
    makeView("invoice", {
      initial: { lines: [chair] },
      recorded: {
        payments: paid
          ? [{ key: "r1", savedId: "pay-9", voucherNo: "R-1", methodName: "Cash", paidOn: "2026-03-01", amount: paid, note: null, slipUri: null, tendered: null }]
          : [],
        writtenOff: 0,
        credit: 0,
      },
    });

  it.each([
    { id: "above the balance", view: invoice(), typed: "1500", change: "500.00" },
    { id: "above what is left after a payment", view: invoice(40000), typed: "1000", change: "400.00" },
    { id: "exactly the balance", view: invoice(), typed: "1000", change: null },
    { id: "below the balance", view: invoice(), typed: "250.50", change: null },
    { id: "a purchase gives no change", view: makeView("purchase", { initial: { partyId: "s1", lines: [chair] } }), typed: "1500", change: null },
  ])("$id", async ({ view, typed, change }) => {
    const { session } = await show(view, "payments");
    type(field("Amount"), typed);
    expect(session().page.payDraft).not.toBe("");
    const shown = queryByRole("status");
    if (change === null) expect(shown).toBeNull();
    else expect(shown?.textContent).toBe(`Change to give${change}`);
  });

  it("marks text that is no amount and fills the whole balance on request", async () => {
    const { session } = await show(invoice(40000), "payments");
    type(field("Amount"), "12.345");
    expect(session().page.payBad).toBe(true);
    await click(button("Full paid now F9"));
    expect(session().page).toMatchObject({ payDraft: "600.00", payBad: false });
  });

  it("asks to carry forward a payment above the balance, or cuts it", async () => {
    const { session } = await show(invoice(), "payments");
    await click(button("Details"));
    const amount = field("Amount", getByRole("dialog", "Add Payment"));
    type(amount, "1200");
    await click(button("Add"));
    const ask = getByRole("dialog", "Add Payment");
    expect(ask.textContent).toContain(
      "The payment value entered by you (1,200.00) is higher than the remaining value of the invoice (1,000.00).",
    );
    await click(button("Reduce the payment amount to 1,000.00."));
    expect(session().page.pending.map((p) => [p.key, p.amount, p.methodId])).toEqual([["pay-1", 100000, "cash"]]);

    await click(button(/^Cash/));
    type(field("Amount", getByRole("dialog")), "0");
    await click(button("Update"));
    expect(getByRole("dialog").textContent).toContain("Enter an amount above 0.");
  });
});

describe("the party card", () => {
  it("switches between the walk-in client and a chosen customer", async () => {
    const { session } = await show(makeView("invoice"));
    const kind = getByRole("radiogroup", "Customer type");
    expect(getByRole("radio", "Walk-in", kind).getAttribute("aria-checked")).toBe("true");
    expect(session().model.state.partyId).toBe("walk-in");
    expect(queryByRole("combobox", "Client Name")).toBeNull();

    await click(getByRole("radio", "Customer", kind));
    expect(session().model.state.partyId).toBeNull();
    expect(session().page.customer).toBe(true);
    const box = field("Client Name");
    await until(() => expect(document.activeElement).toBe(box));

    type(box, "nim");
    await until(() => expect(queryByRole("option", /Nimal Stores/)).not.toBeNull());
    await click(getByRole("option", /Nimal Stores/));
    expect(session().model.state.partyId).toBe("p1");
    const party = getByRole("region", "Party");
    await until(() => expect(party.textContent).toContain("0771234567, nimal@example.com"));
    expect(party.textContent).toContain("Tax Id: T-9");

    await click(getByRole("radio", "Walk-in", kind));
    expect(session().model.state.partyId).toBe("walk-in");
    expect(session().page.customer).toBe(false);
    expect(party.textContent).not.toContain("Nimal Stores");
  });

  it("keeps a party made from an estimate: no switch and no change button", async () => {
    await show(makeView("invoice", { initial: { partyId: "p1" }, partyLock: "source" }));
    const party = getByRole("region", "Party");
    expect(party.textContent).toContain("This invoice was made from an estimate or sale order, so its client cannot change.");
    expect(queryByRole("radiogroup", "Customer type")).toBeNull();
    expect(queryByRole("button", "Change Client")).toBeNull();
    await until(() => expect(party.textContent).toContain("Nimal Stores"));
  });

  it("adds a supplier typed in the search with its opening balance", async () => {
    const { shop, session } = await show(makeView("purchase"), "bill", { editorCreateParty: { id: "s9" } });
    type(field("Supplier Name"), "Lanka Paper");
    await until(() => expect(queryByRole("option", "Add This Supplier")).not.toBeNull());
    await click(getByRole("option", "Add This Supplier"));
    const dialog = getByRole("dialog", "Add This Supplier");
    expect(field("Organization Name", dialog).value).toBe("Lanka Paper");
    await click(button("Add More Info", dialog));
    type(field("Opening Balance", dialog), "500");
    await click(getByRole("radio", "To Receive", dialog));
    expect(dialog.textContent).toContain("You have TO RECEIVE Money from this Supplier.");
    await click(button("Save", dialog));
    await until(() => expect(session().model.state.partyId).toBe("s9"));
    expect(shop.commands.find((c) => c.name === "editorCreateParty")?.args).toEqual({
      kind: "supplier",
      name: "Lanka Paper",
      openingBalance: -50000,
    });
  });
});

describe("changing the chosen party", () => {
  it("keeps a refusal under its field, then sends emptied fields as none", async () => {
    let refuseOnce = true;
    const { shop } = await show(makeView("invoice", { initial: { partyId: "p1" } }), "bill", {
      editorUpdateParty: () => {
        if (!refuseOnce) return null;
        refuseOnce = false;
        return refuse("party.invalid_email", "bad email");
      },
    });
    await until(() => expect(getByRole("region", "Party").textContent).toContain("Nimal Stores"));
    await click(button("Edit"));
    const dialog = getByRole("dialog", "Edit Client Details");
    type(field("Email ID", dialog), "nimal@");
    await click(button("Save", dialog));
    await until(() => expect(fieldMessage(field("Email ID", dialog))).toBe("Enter a valid email address."));
    type(field("Email ID", dialog), "");
    type(field("Tax Id", dialog), "  ");
    await click(button("Save", dialog));
    await until(() => expect(queryByRole("dialog", "Edit Client Details")).toBeNull());
    expect(shop.commands.filter((c) => c.name === "editorUpdateParty").map((c) => c.args)).toEqual([
      { id: "p1", patch: { name: "Nimal Stores", taxId: "T-9", email: "nimal@", address: "12 Main St", phone: "0771234567", contactName: null, shippingAddress: null } },
      { id: "p1", patch: { name: "Nimal Stores", taxId: null, email: null, address: "12 Main St", phone: "0771234567", contactName: null, shippingAddress: null } },
    ]);
  });
});

describe("the pane on a touch terminal", () => {
  afterEach(() => setTerminal("pc"));

  it("keeps the subtotal in the pane and the charges in the extras dialog, summed up as chips", async () => {
    setTerminal("touch");
    const { session } = await show(
      makeView("invoice", {
        initial: { lines: [chair], shipping: 5000, dueDate: "2026-03-20" },
        taxes: [{ id: "vat", name: "VAT", rateBp: 1800, inclusive: false, withholding: false, defaultChecked: true, level: "overall", rates: [1800] }],
      }),
    );
    expect(queryByRole("textbox", "Shipping Charges")).toBeNull();
    expect(getByRole("region", "Totals").textContent).toContain("1,000.00");
    const extras = button(/^Extras/);
    expect(extras.textContent).toBe("ExtrasDue 20-03-2026VAT 18%Ship 50.00");
    await click(extras);
    const dialog = getByRole("dialog", "Extras");
    type(field("Adjustment / Round off", dialog), "-0.5");
    expect(session().model.state.adjustment).toBe(-50);
    expect(extras.textContent).toContain("Adjust (-) 0.50");
  });
});

describe("what the bill's dialogs decide", () => {
  it.each([
    { id: "the next number leaves no override", typed: " INV-1 ", want: "" },
    { id: "an empty text clears it", typed: "  ", want: "" },
    { id: "another number becomes the override", typed: " SPECIAL-3 ", want: "SPECIAL-3" },
  ])("number: $id", ({ typed, want }) => expect(overrideOf(typed, "INV-1")).toBe(want));

  const text = { name: " Lanka ", taxId: "", email: "", phone: " 077 ", address: "", contactName: "Sunil", businessDetail: "", shippingAddress: "" };
  it.each([
    { id: "a client owing the shop", kind: "client" as const, receive: true, want: 50000 },
    { id: "a client the shop owes", kind: "client" as const, receive: false, want: -50000 },
    { id: "a supplier the shop owes", kind: "supplier" as const, receive: false, want: 50000 },
    { id: "a supplier owing the shop", kind: "supplier" as const, receive: true, want: -50000 },
  ])("opening balance of $id", ({ kind, receive, want }) => {
    expect(newPartyOf(kind, text, true, 50000, receive)).toEqual({ kind, name: "Lanka", phone: "077", contactName: "Sunil", openingBalance: want });
  });

  it("sends no extra field or balance while the extra fields are hidden", () => {
    expect(newPartyOf("client", text, false, 50000, true)).toEqual({ kind: "client", name: "Lanka", phone: "077" });
  });
});
