// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { DESKTOP_PRINTERS_DEFAULTS } from "../../services/receiptPrintFlow";
import { RECEIPT_DEFAULTS } from "../../services/receiptSending";
import {
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  isChecked,
  press,
  queryByRole,
  refuse,
  renderRoutes,
  rows,
  type,
  until,
} from "../../../testing/pageKit";
import type { CctvProjectView } from "./cctvRules";
import type { CctvPaymentRow, CctvRow } from "./queries";

const row = (number: string, extra: Partial<CctvRow> = {}): CctvRow => ({
  id: number.toLowerCase(),
  number,
  name: "Office cameras",
  site: "12 Main Street",
  partyId: "alice",
  partyName: "Alice",
  status: "at_site",
  startedOn: "2026-03-01",
  completedOn: null,
  invoiceNumber: null,
  cursor: [number],
  ...extra,
});

type Item = CctvProjectView["items"][number];
const item = (id: string, description: string, extra: Partial<Item> = {}): Item => ({
  id,
  position: 1,
  productId: `p-${id}`,
  description,
  unit: "pcs",
  qty: 4000,
  rate: 15000,
  service: false,
  sent: 0,
  returned: 0,
  atSite: 0,
  serialIds: [],
  remaining: null,
  billed: 0,
  serialPicks: [],
  batchTracked: false,
  ...extra,
});

const project = (extra: Partial<CctvProjectView> = {}): CctvProjectView => ({
  id: "c1",
  number: "CC1",
  name: "Office cameras",
  site: "12 Main Street",
  partyId: "alice",
  partyName: "Alice",
  partyPhone: "0771234567",
  status: "at_site",
  startedOn: "2026-03-01",
  completedOn: null,
  note: null,
  version: 3,
  items: [
    item("cam", "Dome camera", { sent: 1000, atSite: 1000, serialIds: ["sn1"], serialPicks: ["sn1", "sn2", "sn3"], remaining: 1000 }),
    item("cable", "Cable", { qty: 30000, rate: 100, sent: 30000, atSite: 30000 }),
    item("install", "Installation", { qty: 1000, rate: 50000, service: true }),
  ],
  entries: [
    { entryId: "e1", kind: "send", occurredOn: "2026-03-05", note: null, undone: false, lines: [{ itemId: "cam", qty: 1000, serialIds: ["sn1"] }] },
  ],
  advances: [],
  invoice: null,
  otherInvoices: [],
  warnings: [],
  methods: [
    { id: "cash", name: "Cash" },
    { id: "bank", name: "Bank" },
  ],
  defaultMethodId: "cash",
  ...extra,
});

const preview = {
  lines: [{ itemId: "cam", productId: "p-cam", description: "Dome camera", unit: "pcs", qty: 1000, rate: 15000, discount: 0, amount: 15000, leftOver: 1000, serialIds: ["sn1"] }],
  notSent: [],
  total: 65000,
  advances: 10000,
  balance: 55000,
  today: "2026-03-01",
  minDate: "2026-03-05",
};

describe("cctv pages", { timeout: 20_000 }, () => {
  it("lists active projects with counts per tab and asks again for another tab", async () => {
    const { shop } = await renderRoutes({
      at: "/cctv",
      shop: fakeShop({
        cctvPage: (a: { status: string }) => ({ rows: a.status === "completed" ? [row("CC2", { status: "completed", invoiceNumber: "INV-9" })] : [row("CC1")], more: false }),
        cctvCounts: { active: 1, all: 2, at_site: 1, completed: 1 },
      }),
    });
    await until(() => expect(rows("CCTV projects")).toHaveLength(1));
    expect(rows("CCTV projects")[0]).toEqual(expect.arrayContaining(["CC1", "Office cameras", "12 Main Street", "Alice", "At Site"]));
    expect(button(/Active/).textContent).toContain("1");
    await click(button(/Completed/));
    await until(() => expect(rows("CCTV projects")[0]).toEqual(expect.arrayContaining(["CC2", "Completed", "INV-9"])));
    expect(shop.queries.filter((q) => q.name === "cctvPage").at(-1)?.args.status).toBe("completed");
  });

  it("sends what is left with the stored serial picks that fit, and no services", async () => {
    const { shop } = await renderRoutes({ at: "/cctv/c1", shop: fakeShop({ cctvProject: project(), cctvSend: { entryId: "e2" } }) });
    await until(() => expect(button("Send to Site")).toBeTruthy());
    await click(button("Send to Site"));
    const dialog = getByRole("dialog", "Send to Site");
    // Three planned, one at the site: three left of the cameras with the two picks not at the site; the cable is all out.
    expect(queryByRole("checkbox", "sn1", dialog)).toBeNull();
    expect(dialog.textContent).not.toContain("Installation");
    expect(dialog.textContent).not.toContain("Cable");
    await click(button("Send"));
    await until(() => expect(shop.commands.some((c) => c.name === "cctvSend")).toBe(true));
    expect(shop.commands.find((c) => c.name === "cctvSend")?.args).toMatchObject({
      id: "c1",
      lines: [{ itemId: "cam", qty: 3000, serialIds: ["sn2", "sn3"] }],
    });
  });

  it("starts a return from the remaining quantity, says what stays on the bill, and shows a refusal", async () => {
    const { shop } = await renderRoutes({
      at: "/cctv/c1",
      shop: fakeShop({
        cctvProject: project(),
        cctvReturn: refuse("cctv.pick_return_serials"),
        serialDetail: (a: { id: string }) => ({ row: { id: a.id, serial: a.id === "sn1" ? "CAM-001" : "OTHER" } }),
      }),
    });
    await until(() => expect(button("Return Items")).toBeTruthy());
    await click(button("Return Items"));
    const dialog = getByRole("dialog", "Return Items");
    expect(dialog.textContent).toContain("Items that do not come back stay on the bill.");
    await click(button("Return"));
    await until(() => expect(dialog.textContent).toContain("Choose the serial numbers of the returned units."));
    expect(shop.commands.find((c) => c.name === "cctvReturn")?.args).toMatchObject({
      lines: [{ itemId: "cam", qty: 1000, serialIds: [] }],
    });
    // The site's serial numbers show their text, and scanning one ticks it.
    await until(() => expect(getByRole("checkbox", "CAM-001", dialog)).toBeTruthy());
    const scan = field("Scan Serial Number") as HTMLInputElement;
    type(scan, "cam-404");
    press("Enter", {}, scan);
    await until(() => expect(fieldMessage(field("Scan Serial Number"))).toBe("cam-404 is not at this site."));
    type(scan, "cam-001");
    press("Enter", {}, scan);
    await until(() => expect(isChecked(getByRole("checkbox", "CAM-001", dialog))).toBe(true));
    await click(button("Return all"));
    await click(button("Return"));
    await until(() => expect(shop.commands.filter((c) => c.name === "cctvReturn")).toHaveLength(2));
    expect(shop.commands.filter((c) => c.name === "cctvReturn")[1].args).toMatchObject({
      lines: [
        { itemId: "cam", qty: 1000, serialIds: ["sn1"] },
        { itemId: "cable", qty: 30000, serialIds: [] },
      ],
    });
  });

  it("does not complete on a date before the last send, and opens the invoice once completed", async () => {
    const rendered = await renderRoutes({
      at: "/cctv/c1",
      shop: fakeShop({ cctvProject: project(), cctvPreview: preview, cctvComplete: { documentId: "d9", number: "INV-9" } }),
    });
    await until(() => expect(button("Complete")).toBeTruthy());
    await click(button("Complete"));
    const dialog = getByRole("dialog", "Complete Project");
    await until(() => expect(dialog.textContent).toContain("left over and not returned"));
    const date = field("Completion Date") as HTMLInputElement;
    // Today is before the last send, so the date starts at the send.
    expect(date.value).toBe("05-03-2026");
    type(date, "04-03-2026");
    await click(button("Complete and make invoice"));
    await until(() => expect(fieldMessage(field("Completion Date"))).toContain("The date cannot be before the items were sent."));
    expect(rendered.shop.commands.some((c) => c.name === "cctvComplete")).toBe(false);
    type(field("Completion Date") as HTMLInputElement, "06-03-2026");
    await click(button("Complete and make invoice"));
    await until(() => expect(rendered.path()).toBe("/invoices/d9"));
    expect(rendered.shop.commands.find((c) => c.name === "cctvComplete")?.args).toEqual({ id: "c1", completedOn: "2026-03-06" });
  });

  it("shows an undo refusal as a toast, warns that an advance stays, and lists what needs attention", async () => {
    const { shop } = await renderRoutes({
      at: "/cctv/c1",
      shop: fakeShop({
        cctvProject: project({
          advances: [{ id: "pay1", amount: 10000, paidOn: "2026-03-02", voucherNo: "RV-1", applied: false }],
          warnings: ["two_invoices"],
          otherInvoices: ["d7"],
        }),
        cctvUndo: refuse("cctv.undo_not_possible"),
      }),
    });
    await until(() => expect(getByRole("region", "Needs attention").textContent).toContain("This project has more than one live invoice."));
    await click(button("Show history"));
    await click(button("Undo"));
    await click(getByRole("alertdialog", "Undo this entry?").querySelector("button.btn-danger") as HTMLElement);
    await until(() => expect(document.body.textContent).toContain("This entry can no longer be undone."));
    expect(shop.commands.find((c) => c.name === "cctvUndo")?.args).toEqual({ id: "c1", entryId: "e1" });
    await click(button("Cancel Project"));
    expect(getByRole("alertdialog", "Cancel project?").textContent).toContain("The advance stays with the customer.");
  });

  it("keeps a completed project from changing: no send, complete or edit, and the form is a notice", async () => {
    const done = project({ status: "completed", completedOn: "2026-03-06", invoice: { id: "d9", number: "INV-9", status: "issued", total: 65000 } });
    await renderRoutes({ at: "/cctv/c1", shop: fakeShop({ cctvProject: done }) });
    await until(() => expect(button("Receive Payment")).toBeTruthy());
    for (const name of ["Send to Site", "Return Items", "Complete", "Edit", "Take Advance", "Cancel Project"]) {
      expect(queryByRole("button", name), name).toBeNull();
    }
    await renderRoutes({ at: "/cctv/c1/edit", shop: fakeShop({ cctvForm: { project: { ...done, partyName: "Alice" }, items: [], locked: true, partyLocked: false, staff: [], taxes: [], today: "2026-03-10" } }) });
    await until(() => expect(document.body.textContent).toContain("A completed, cancelled or invoiced project cannot be changed."));
  });

  it("refuses a new project without a customer under the field and sends nothing", async () => {
    const { shop } = await renderRoutes({
      at: "/cctv/new",
      shop: fakeShop({ cctvForm: { project: null, items: [], locked: false, partyLocked: false, staff: [], taxes: [], today: "2026-03-10" }, cctvCreate: { id: "c2" } }),
    });
    await until(() => expect(field("Project Name")).toBeTruthy());
    type(field("Project Name") as HTMLInputElement, "Warehouse");
    await click(button("Save and Send All"));
    await until(() => expect(fieldMessage(field("Customer"))).toBe("Choose a customer for the project."));
    expect(shop.commands.some((c) => c.name === "cctvCreate")).toBe(false);
  });

  it("opens the edit form from the stored items and saves back the discounts, taxes, warranty, technician and commission it did not change", async () => {
    const stored = {
      itemId: "cam",
      productId: "p-cam",
      name: "Dome camera",
      note: "Gate",
      unit: "pcs",
      qty: 4000,
      rate: 15000,
      discount: { kind: "percent" as const, value: 500 },
      taxIds: ["old"],
      serialIds: ["sn1"],
      warranty: { value: 2, unit: "years" as const },
      technicianId: null,
      commission: null,
      service: false,
      trackSerials: true,
      allowFraction: false,
      onHand: 7000,
      atSite: 1000,
      moved: true,
    };
    const install = {
      ...stored,
      itemId: "install",
      productId: "p-install",
      name: "Installation",
      note: "",
      qty: 1000,
      rate: 50000,
      discount: { kind: "amount" as const, value: 2500 },
      taxIds: [],
      serialIds: [],
      warranty: null,
      technicianId: "ann",
      commission: { kind: "amount" as const, value: 1000 },
      service: true,
      trackSerials: false,
      onHand: null,
      atSite: 0,
      moved: false,
    };
    const cctvForm = {
      project: { id: "c1", number: "CP1", name: "Office cameras", site: null, partyId: "alice", partyName: "Alice", partyPhone: null, status: "at_site", startedOn: "2026-03-01", note: null, version: 3 },
      items: [stored, install],
      locked: false,
      partyLocked: true,
      staff: [{ id: "ann", name: "Ann" }],
      taxes: [
        { id: "vat", name: "VAT", rateBp: 1800, archived: false },
        { id: "old", name: "Old levy", rateBp: 500, archived: true },
      ],
      today: "2026-03-10",
    };
    const { shop } = await renderRoutes({
      at: "/cctv/c1/edit",
      shop: fakeShop({ cctvForm, editorSerials: { rows: [{ id: "sn2", serial: "CAM-002" }], more: false }, serialDetail: { row: { id: "sn1", serial: "CAM-001" } }, cctvUpdate: null }),
    });
    await until(() => expect((field("Project Name") as HTMLInputElement).value).toBe("Office cameras"));
    // What the form shows is what is stored, not the product's current settings.
    const camRow = getByRole("list", "Items").querySelectorAll("li")[0] as HTMLElement;
    expect(isChecked(getByRole("checkbox", "Old levy", camRow))).toBe(true);
    expect(isChecked(getByRole("checkbox", "VAT", camRow))).toBe(false);
    expect((field("Warranty", camRow) as HTMLInputElement).value).toBe("2");
    expect((field("Technician", getByRole("listitem", "Installation")) as HTMLSelectElement).value).toBe("ann");
    expect(document.body.textContent).toContain("In stock 7");
    await until(() => expect(isChecked(getByRole("checkbox", "CAM-001"))).toBe(true));
    expect(field("Customer")).toHaveProperty("disabled", true);
    type(field("Project Name") as HTMLInputElement, "Office and yard cameras");
    await click(button("Save"));
    await until(() => expect(shop.commands.some((c) => c.name === "cctvUpdate")).toBe(true));
    const input = shop.commands.find((c) => c.name === "cctvUpdate")?.args.input as { name: string; expectedVersion: number; items: unknown[] };
    expect(input.name).toBe("Office and yard cameras");
    expect(input.expectedVersion).toBe(3);
    expect(input.items).toEqual([
      { itemId: "cam", productId: "p-cam", note: "Gate", qty: 4000, rate: 15000, discount: { kind: "percent", value: 500 }, taxIds: ["old"], serialIds: ["sn1"], warranty: { value: 2, unit: "years" }, technicianId: null, commission: null },
      { itemId: "install", productId: "p-install", note: null, qty: 1000, rate: 50000, discount: { kind: "amount", value: 2500 }, taxIds: [], serialIds: [], warranty: null, technicianId: "ann", commission: { kind: "amount", value: 1000 } },
    ]);
  });

  it("takes an advance in the chosen payment mode, and pages the payments with Reverse only on an advance standing alone", async () => {
    const payment = (id: string, extra: Partial<CctvPaymentRow> = {}): CctvPaymentRow => ({
      id,
      paidOn: "2026-03-02",
      voucherNo: `RV-${id}`,
      amount: 10000,
      methodName: "Cash",
      note: null,
      advance: true,
      documentId: null,
      documentNumber: null,
      reversed: false,
      cursor: [id],
      ...extra,
    });
    const { shop } = await renderRoutes({
      at: "/cctv/c1",
      shop: fakeShop({
        cctvProject: project(),
        cctvAdvance: { paymentId: "pay9" },
        cctvPaymentPage: (a: { after?: unknown; search: string | null }) =>
          a.search
            ? { rows: [payment("p3", { advance: false, documentId: "d9", documentNumber: "INV-9" })], more: false }
            : a.after
              ? { rows: [payment("p4", { reversed: true })], more: false }
              : { rows: [payment("p1"), payment("p2", { advance: false, documentId: "d9", documentNumber: "INV-9" })], more: true },
      }),
    });
    await until(() => expect(button("Take Advance")).toBeTruthy());
    await click(button("Take Advance"));
    const dialog = getByRole("dialog", "Take Advance");
    type(field("Amount") as HTMLInputElement, "250");
    type(field("Payment Mode"), "bank");
    await click(button("Save", dialog));
    await until(() => expect(shop.commands.find((c) => c.name === "cctvAdvance")?.args).toEqual({ id: "c1", amount: 25000, methodId: "bank", note: null }));

    const tabs = getByRole("region", "CCTV project CC1");
    await click(button("Payments", tabs));
    await until(() => expect(getByRole("list", "Payments").querySelectorAll("li")).toHaveLength(2));
    // Only the advance standing alone can be reversed; the payment on the invoice cannot.
    expect(getByRole("list", "Payments").querySelectorAll("button")).toHaveLength(1);
    await click(button("Show more"));
    await until(() => expect(getByRole("list", "Payments").querySelectorAll("li")).toHaveLength(3));
    expect(getByRole("list", "Payments").textContent).toContain("Reversed");
    expect(getByRole("list", "Payments").querySelectorAll("button")).toHaveLength(1);
    await click(button("Reverse"));
    await click(getByRole("alertdialog", "Reverse advance?").querySelector("button.btn-danger") as HTMLElement);
    await until(() => expect(shop.commands.find((c) => c.name === "cctvAdvanceReverse")?.args).toEqual({ id: "c1", paymentId: "p1" }));
    type(field("Search Payments") as HTMLInputElement, "INV-9");
    await until(() => expect(getByRole("list", "Payments").querySelectorAll("li")).toHaveLength(1));
    expect(shop.queries.filter((q) => q.name === "cctvPaymentPage").at(-1)?.args).toMatchObject({ id: "c1", search: "INV-9" });
  });

  it("prints what one send took to the site on the page printer", async () => {
    const host = fakeHost({ print_html: null });
    const shop = fakeShop({
      cctvProject: project(),
      appSettings: { printer: "normal" },
      receiptPrinter: RECEIPT_DEFAULTS,
      desktopPrinters: { ...DESKTOP_PRINTERS_DEFAULTS, invoicePrinter: "Office", invoicePaper: "A5" },
      cctvSentPaper: (a: { entryId: string | null }) => ({ html: `<html><head></head><body>Sent ${a.entryId ?? "all"}</body></html>`, fileName: "Items Sent CC1" }),
    });
    await renderRoutes({ at: "/cctv/c1", shop });
    await until(() => expect(button("Print Items Sent")).toBeTruthy());
    await click(button("History"));
    await click(button("Print"));
    await until(() => expect(getByRole("dialog", "Choose Your Printer")).toBeTruthy());
    await click(button("Print", getByRole("dialog", "Choose Your Printer")));
    await until(() => expect(host.calls.filter((c) => c.command === "print_html")).toHaveLength(1));
    const printed = host.calls.find((c) => c.command === "print_html")!;
    expect(printed.args).toMatchObject({ "x-printer": "Office", "x-paper": "A5" });
    expect(new TextDecoder().decode(printed.args.body as Uint8Array)).toContain("Sent e1");
    expect(shop.queries.filter((q) => q.name === "cctvSentPaper").map((q) => q.args)).toContainEqual({ id: "c1", entryId: "e1", paper: "A5" });
  });

  it("sends the batches picked for a batch-tracked item", async () => {
    const withBatches = project({
      items: [item("cable", "Cable", { qty: 30000, rate: 100, batchTracked: true })],
      entries: [],
    });
    const { shop } = await renderRoutes({
      at: "/cctv/c1",
      shop: fakeShop({
        cctvProject: withBatches,
        cctvSend: { entryId: "e2" },
        editorBatches: { rows: [{ batchId: "b1", batchNo: "L-7", expiryOn: null, available: 50000, expired: false }], more: false },
      }),
    });
    await until(() => expect(button("Send to Site")).toBeTruthy());
    await click(button("Send to Site"));
    await until(() => expect(field("Take from L-7")).toBeTruthy());
    type(field("Take from L-7") as HTMLInputElement, "20");
    await click(button("Send"));
    await until(() => expect(shop.commands.some((c) => c.name === "cctvSend")).toBe(true));
    expect(shop.commands.find((c) => c.name === "cctvSend")?.args).toMatchObject({
      lines: [{ itemId: "cable", qty: 30000, serialIds: [], batchPicks: [{ batchId: "b1", qty: 20000 }] }],
    });
  });
});
