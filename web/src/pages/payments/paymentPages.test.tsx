// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  queryByRole,
  refuse,
  renderRoutes,
  rows,
  settle,
  type,
  until,
} from "../../../testing/pageKit";
import { DESKTOP_PRINTERS_DEFAULTS } from "../../services/receiptPrintFlow";
import { RECEIPT_DEFAULTS } from "../../services/receiptSending";
import type { StaffSession } from "../../shell/access";
import type { OpenDocument, PaymentFormData, VoucherView } from "./queries";

const invoice = (id: string, number: string, open: number, paid = 0): OpenDocument => ({
  id,
  type: "invoice",
  number,
  issueDate: "2026-12-01",
  open,
  paid,
  offset: false,
});

const FORM: PaymentFormData = {
  party: { id: "c1", name: "Kamal Stores", kind: "client", phone: "0771234567", contactName: null },
  direction: "in",
  voucherNo: "R-7",
  voucher: null,
  documents: [invoice("d1", "INV-1", 10000), invoice("d2", "INV-2", 40000, 10000), invoice("d3", "INV-3", 20000)],
  methods: [{ id: "cash", name: "Cash", kind: "cash" }],
  defaultMethodId: "cash",
  paymentModeEnabled: true,
};

const payNow = (number: string) => field(`Pay now on Invoice ${number}`);

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds.
describe("payment form", { timeout: 20_000 }, () => {
  it("spreads the typed amount oldest first, fills a row on demand, and records the voucher", async () => {
    const { path, commands, shop } = await renderRoutes({
      at: "/payments/new/c1",
      shop: fakeShop({
        // Once recorded, the first two invoices are paid and leave the documents the form offers.
        paymentForm: () => (commands().length > 0 ? { ...FORM, documents: FORM.documents.slice(2) } : FORM),
        paymentRecord: "v:in:R-7",
        paymentPage: { rows: [], more: false },
        paymentTotals: { count: 0, total: 0 },
      }),
    });
    await until(() => expect(field("Amount")).toBeTruthy());
    expect(document.body.textContent).toContain("Kamal Stores");
    expect(document.body.textContent).toContain("R-7");
    type(field("Amount"), "450");
    expect([payNow("INV-1").value, payNow("INV-2").value, payNow("INV-3").value]).toEqual(["Rs 100.00", "Rs 300.00", "Rs 50.00"]);
    await click(button("Pay all of Invoice INV-3"));
    expect(payNow("INV-3").value).toBe("Rs 200.00");
    expect(document.body.textContent).toContain("Advance0.00Total paid now600.00");
    type(field("Note"), "  counter  ");
    await click(button("Save"));
    await until(() => expect(getByRole("alertdialog", "Payment saved")).toBeTruthy());
    // The form reads the party's documents again after the save; it keeps the rows it showed.
    await until(() => expect(shop.queries.filter((q) => q.name === "paymentForm").length).toBeGreaterThan(1));
    await settle(100);
    expect(getByRole("alertdialog", "Payment saved")).toBeTruthy();
    expect(commands()).toEqual([
      {
        name: "paymentRecord",
        args: {
          partyId: "c1",
          direction: "in",
          input: {
            amount: 60000,
            paidOn: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
            methodId: "cash",
            note: "counter",
            slipUri: null,
            allocations: [
              { documentId: "d1", amount: 10000 },
              { documentId: "d2", amount: 30000 },
              { documentId: "d3", amount: 20000 },
            ],
          },
        },
      },
    ]);
    await click(button("Not now"));
    await until(() => expect(path()).toBe("/payments"));
  });

  it("holds a save the form can refuse itself, and shows the worker's refusal under the amount", async () => {
    const shop = fakeShop({ paymentForm: FORM, paymentRecord: refuse("payment.allocation_exceeds_amount") });
    const { path, commands } = await renderRoutes({ at: "/payments/new/c1", shop });
    await until(() => expect(field("Amount")).toBeTruthy());

    // Nothing typed: nothing to pay.
    await click(button("Save"));
    expect(fieldMessage(field("Amount"))).toBe("Enter the payment amount.");

    // A row above what is left on its document is marked, and the save stops.
    type(payNow("INV-2"), "400");
    expect(fieldMessage(payNow("INV-2"))).toBe("That is more than is left to pay on this document.");
    await click(button("Save"));
    expect(fieldMessage(field("Amount"))).toBe("That is more than is left to pay on this document.");
    expect(commands()).toEqual([]);

    type(payNow("INV-2"), "300");
    expect(fieldMessage(payNow("INV-2"))).toBeNull();
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Amount"))).toBe("The invoices selected take more than the amount paid."));
    expect(commands().map((c) => c.name)).toEqual(["paymentRecord"]);
    expect(path()).toBe("/payments/new/c1");
  });

  it("edits a voucher under its key with the rows it paid", async () => {
    const editing: PaymentFormData = {
      ...FORM,
      voucher: {
        key: "v:in:R-3",
        voucherNo: "R-3",
        amount: 15000,
        advance: 5000,
        paidOn: "2026-12-02",
        note: null,
        methodId: "cash",
        slipUri: null,
        allocations: [{ documentId: "d1", amount: 10000, offset: false }],
      },
    };
    const { path, commands } = await renderRoutes({
      at: `/payments/${encodeURIComponent("v:in:R-3")}`,
      shop: fakeShop({
        paymentForm: (args: { key?: string }) => (args.key === "v:in:R-3" ? editing : refuse("payment.gone")),
        paymentEdit: "v:in:R-3",
        paymentPage: { rows: [], more: false },
        paymentTotals: { count: 0, total: 0 },
      }),
    });
    await until(() => expect(payNow("INV-1").value).toBe("Rs 100.00"));
    type(payNow("INV-1"), "80");
    await click(button("Save"));
    await until(() => expect(path()).toBe("/payments"));
    expect(commands()).toEqual([
      {
        name: "paymentEdit",
        args: {
          key: "v:in:R-3",
          input: {
            amount: 13000,
            paidOn: "2026-12-02",
            methodId: "cash",
            note: "",
            slipUri: null,
            allocations: [{ documentId: "d1", amount: 8000 }],
          },
        },
      },
    ]);
  });

  it("keeps a slip picture and an advance typed on its own with the voucher", async () => {
    const host = fakeHost({ file_choose: "/home/shop/slip.jpg", image_import: "slip-1.jpg" });
    const { commands } = await renderRoutes({
      at: "/payments/new/c1",
      shop: fakeShop({ paymentForm: FORM, paymentRecord: "v:in:R-7" }),
    });
    await until(() => expect(field("Amount")).toBeTruthy());
    type(field("Amount"), "100");

    await click(button("Add a photo of the slip"));
    await until(() => expect(button("Open the slip")).toBeTruthy());
    await click(button("Remove"));
    expect(button("Add a photo of the slip")).toBeTruthy();
    await click(button("Add a photo of the slip"));
    await until(() => expect(button("Open the slip")).toBeTruthy());
    expect(host.calls.filter((c) => c.command === "image_import").map((c) => c.args)).toEqual([
      { path: "/home/shop/slip.jpg" },
      { path: "/home/shop/slip.jpg" },
    ]);

    await click(button("Change advance"));
    const dialog = getByRole("dialog", "Advance");
    type(field("Advance amount", dialog), "25");
    await click(button("Save", dialog));
    expect(document.body.textContent).toContain("Advance25.00");
    expect(document.body.textContent).toContain("Total paid now125.00");

    await click(button("Save"));
    await until(() => expect(commands()).toHaveLength(1));
    expect(commands()[0].args).toMatchObject({
      input: { amount: 12500, slipUri: "vpos-desktop:images/slip-1.jpg", allocations: [{ documentId: "d1", amount: 10000 }] },
    });
  });

  it("says so when the voucher is gone", async () => {
    await renderRoutes({ at: "/payments/p%3Ax", shop: fakeShop({ paymentForm: refuse("payment.gone") }) });
    await until(() => expect(document.body.textContent).toContain("This payment no longer exists."));
  });
});

describe("new payment", { timeout: 20_000 }, () => {
  it("asks whom and which type, then takes a lump sum without choosing documents", async () => {
    const shop = fakeShop({
      partyOptions: (args: { kind: string }) => ({
        rows: args.kind === "supplier" ? [{ id: "s1", name: "Lanka Traders", phone: null, cursor: null }] : [],
        more: false,
      }),
      paymentForm: { ...FORM, party: { ...FORM.party, id: "s1", name: "Lanka Traders", kind: "supplier" }, direction: "out" },
      paymentRecord: "v:out:P-1",
    });
    const { path, router, commands } = await renderRoutes({ at: "/payments/new", shop });
    await until(() => expect(field("Client name")).toBeTruthy());
    await click(button("Continue"));
    expect(fieldMessage(field("Client name"))).toBe("Choose whom the payment is with.");
    await click(getByRole("radio", "Supplier"));
    await until(() => expect(field("Supplier name").options).toHaveLength(2));
    type(field("Supplier name"), "s1");
    await click(getByRole("radio", "Lumpsum Amount"));
    await click(button("Continue"));
    await until(() => expect(path()).toBe("/payments/new/s1"));
    expect(router.state.location.searchStr).toBe("?type=lumpsum");
    await until(() => expect(field("Amount")).toBeTruthy());
    expect(document.body.textContent).not.toContain("Pay now");
    type(field("Amount"), "250");
    await click(button("Save"));
    await until(() => expect(commands()).toHaveLength(1));
    expect(commands()[0].args).toMatchObject({ partyId: "s1", direction: "out", input: { amount: 25000 } });
    expect(commands()[0].args.input).not.toHaveProperty("allocations");
  });
});

// A staff member who sees the payments but may not record them.
const cashier: StaffSession = { mode: true, ownPc: false, active: { id: "u1", role: "cashier", permissions: [] }, linkedPartnerId: null };

const voucher = (v: Partial<VoucherView>): VoucherView => ({
  key: "v:in:R-1",
  paidOn: "2026-12-03",
  partyId: "c1",
  partyName: "Kamal Stores",
  voucherNo: "R-1",
  methodName: "Cash",
  note: null,
  slipUri: null,
  amount: 45000,
  advance: 0,
  documents: [],
  groupTotal: null,
  cursor: null,
  ...v,
});

describe("payments list", { timeout: 20_000 }, () => {
  it("lists the vouchers under their month totals, switches to paid, and deletes one after asking", async () => {
    const shop = fakeShop({
      paymentPage: (args: { direction: string }) =>
        args.direction === "in"
          ? {
              rows: [
                voucher({
                  key: "v:in:R-2",
                  voucherNo: "R-2",
                  amount: 45000,
                  groupTotal: 50000,
                  documents: [
                    { id: "d1", number: "INV-1", type: "invoice", amount: 10000, offset: false },
                    { id: "d2", number: "INV-2", type: "invoice", amount: 35000, offset: false },
                  ],
                }),
                voucher({ key: "v:in:R-1", voucherNo: "R-1", amount: 5000, advance: 5000, groupTotal: 50000, methodName: null }),
                voucher({ key: "p:old", voucherNo: "1", paidOn: "2026-11-20", amount: 2000, groupTotal: 2000, partyName: "Nimal" }),
              ],
              more: false,
            }
          : { rows: [], more: false },
      paymentTotals: (args: { direction: string }) => (args.direction === "in" ? { count: 3, total: 52000 } : { count: 0, total: 0 }),
      paymentDelete: null,
      paymentMethodOptions: [
        { id: "cash", name: "Cash", kind: "cash" },
        { id: "bank", name: "Bank", kind: "bank" },
      ],
    });
    const { commands } = await renderRoutes({ at: "/payments", shop });
    await until(() => expect(rows("Vouchers")).toHaveLength(5));
    expect(rows("Vouchers").map((r) => r.slice(0, 6))).toEqual([
      ["", "", "December 2026", "", "", "500.00"],
      ["03-12-2026", "R-2", "Kamal Stores", "Cash", "INV-1, INV-2", "450.00"],
      ["03-12-2026", "R-1", "Kamal Stores", "", "Advance", "50.00"],
      ["", "", "November 2026", "", "", "20.00"],
      ["20-11-2026", "1", "Nimal", "Cash", "", "20.00"],
    ]);
    expect(document.body.textContent).toContain("520.00");

    await click(button("Delete R-1"));
    await click(button("Delete", getByRole("alertdialog")));
    await until(() => expect(commands()).toEqual([{ name: "paymentDelete", args: { key: "v:in:R-1" } }]));

    await click(getByRole("tab", "Paid"));
    await until(() => expect(document.body.textContent).toContain("No payments made yet"));
    expect(shop.queries.filter((q) => q.name === "paymentPage").at(-1)!.args).toMatchObject({ direction: "out", sort: "date" });

    // The mode and amount filters reach the list and its totals; the totals take no order.
    await until(() => expect(field("Payment mode").options).toHaveLength(3));
    type(field("Payment mode"), "bank");
    type(field("Min amount"), "100");
    type(field("Max amount"), "500");
    const sent = { direction: "out", methodId: "bank", minAmount: 10000, maxAmount: 50000 };
    await until(() => expect(shop.queries.filter((q) => q.name === "paymentPage").at(-1)!.args).toMatchObject(sent));
    await until(() => expect(shop.queries.filter((q) => q.name === "paymentTotals").at(-1)!.args).toEqual(sent));
    await until(() => expect(document.body.textContent).toContain("No payments match"));
  });
  it("makes a voucher's receipt through the bill print flow, under the voucher key, even without the right to record", async () => {
    const host = fakeHost({ print_html: null });
    const shop = fakeShop({
      paymentPage: { rows: [voucher({ key: "v:in:R-2", voucherNo: "R-2" }), voucher({ key: "p:old", voucherNo: "1" })], more: false },
      paymentTotals: { count: 2, total: 90000 },
      paymentMethodOptions: [],
      appSettings: { printer: "normal" },
      receiptPrinter: RECEIPT_DEFAULTS,
      desktopPrinters: { ...DESKTOP_PRINTERS_DEFAULTS, invoicePrinter: "Office", invoicePaper: "A5" },
      billHtml: (args: { id: string }) => ({ html: `<html><head></head><body>Receipt ${args.id}</body></html>`, fileTitle: "Receipt R-2", fileBase: "R-2" }),
    });
    await renderRoutes({ at: "/payments", shop, session: cashier });
    await until(() => expect(rows("Vouchers")).toHaveLength(2));
    expect(queryByRole("button", "Edit R-2")).toBeNull();
    await click(button("Make Receipt 1"));
    await until(() => expect(getByRole("dialog", "Choose Your Printer")).toBeTruthy());
    await click(button("Print", getByRole("dialog", "Choose Your Printer")));
    await until(() => expect(host.calls.filter((c) => c.command === "print_html")).toHaveLength(1));
    const printed = host.calls.find((c) => c.command === "print_html")!;
    expect(printed.args).toMatchObject({ "x-printer": "Office", "x-paper": "A5" });
    expect(new TextDecoder().decode(printed.args.body as Uint8Array)).toContain("Receipt p:old");
    expect(shop.queries.filter((q) => q.name === "billHtml").map((q) => q.args)).toContainEqual({ id: "p:old" });
  });
});
