// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, getByRole, renderRoutes, settle, until } from "../../../testing/pageKit";
import { DESKTOP_PRINTERS_DEFAULTS } from "../../services/receiptPrintFlow";
import { buildJob, RECEIPT_DEFAULTS, receiptLog, type PrintJob, type ReceiptSettings } from "../../services/receiptSending";
import { printerTests } from "./printerTests";

const RAW: ReceiptSettings = { ...RECEIPT_DEFAULTS, connection: "raw", printer: "Counter" };

const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);

function shopWith(receipt: ReceiptSettings, more: Record<string, unknown> = {}) {
  return fakeShop({
    ...more,
    appSettings: { printer: "ask", reportColorPrint: false, reportPageSize: "A4" },
    desktopPrinters: DESKTOP_PRINTERS_DEFAULTS,
    receiptPrinter: receipt,
    saveReceiptPrinter: (s: unknown) => s,
    saveDesktopPrinters: (s: unknown) => s,
    settingsSave: {},
  });
}

function change(control: HTMLSelectElement, value: string) {
  control.value = value;
  control.dispatchEvent(new Event("change", { bubbles: true }));
}

describe("printer settings page", { timeout: 20_000 }, () => {
  it("runs one test at a time; the drawer test asks for the pulse alone, and the steps and log show it", async () => {
    let answerBytes!: () => void;
    const held = new Promise<void>((r) => (answerBytes = r));
    const host = fakeHost({
      list_printers: [{ name: "Counter", isDefault: true }],
      receipt_test_escpos: new Uint8Array([0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa]),
      print_raw_printer: null,
    });
    // The first test waits at its printer check until the test lets it go on.
    host.answer("list_printers", () => [{ name: "Counter", isDefault: true }]);
    receiptLog.clear();
    await renderRoutes({ at: "/settings/printer", shop: shopWith(RAW) });
    await until(() => button("Save"));
    expect(getByRole("region", "Last test").textContent).toContain("Nothing has been sent yet.");

    const original = globalThis.fetch;
    let gate = true;
    globalThis.fetch = (async (url: string, init?: RequestInit) => {
      if (gate && String(url).endsWith("receipt_test_escpos")) await held;
      return original(url, init);
    }) as typeof fetch;
    await click(button("Open cash drawer"));
    await click(button("Feed only"));
    expect(button("Quick test").disabled).toBe(true);
    gate = false;
    answerBytes();
    await settle(100);
    const made = host.calls.filter((c) => c.command === "receipt_test_escpos");
    expect(made.map((c) => c.args)).toEqual([{ codePage: "cp858", paper: 80, speed: "normal", job: { copies: 1, cut: false, drawer: true, feed: 0 } }]);
    expect(host.calls.filter((c) => c.command === "print_raw_printer")).toHaveLength(1);
    const last = getByRole("region", "Last test").textContent ?? "";
    expect(last).toContain("Done: done");
    expect(last).toContain("Sent 7 bytes in");
    expect(getByRole("region", "Log").textContent).toMatch(/Test the printer: Open cash drawer bytes=7 ms=\d+ ok/);
  });

  it("a failed test marks the step it stopped at and says what to do", async () => {
    fakeHost({ list_printers: [{ name: "Office", isDefault: true }] });
    await renderRoutes({ at: "/settings/printer", shop: shopWith(RAW) });
    await until(() => button("Save"));
    await click(button("Quick test"));
    await settle(50);
    const last = getByRole("region", "Last test").textContent ?? "";
    expect(last).toContain("Printer chosen: done");
    expect(last).toContain("Printer found on this PC: failed");
    expect(last).toContain("Receipt prepared: pending");
    expect(last).toContain("print.no_printer: The printer is not on this PC.");
  });

  it("saves only what changed, the shop's choices first, then this PC's printers, then the receipt printer", async () => {
    fakeHost({ list_printers: [{ name: "Counter", isDefault: true }, { name: "Laser", isDefault: false }] });
    const shop = shopWith(RAW);
    await renderRoutes({ at: "/settings/printer", shop });
    await until(() => button("Save"));
    expect(button("Save").disabled).toBe(true);
    change(field("Select Page Size"), "Letter");
    change(field("Invoice paper"), "A5");
    change(field("Print darkness"), "10");
    await settle();
    await click(button("Save"));
    await settle(50);
    const writes = shop.commands.filter((c) => c.name !== "staffStart").map((c) => [c.name, c.args]);
    expect(writes).toEqual([
      ["settingsSave", { patch: { reportPageSize: "Letter" } }],
      ["saveDesktopPrinters", { ...DESKTOP_PRINTERS_DEFAULTS, invoicePaper: "A5" }],
      ["saveReceiptPrinter", { ...RAW, darkness: 10 }],
    ]);
  });

  it("the last bill: none gives the notice and sends nothing; else its page and blocks are read and sent", async () => {
    const host = fakeHost({
      list_printers: [{ name: "Counter", isDefault: true }],
      receipt_lines_to_draw: [],
      receipt_blocks_escpos: new Uint8Array([1, 2, 3, 4]),
      print_raw_printer: null,
    });
    receiptLog.clear();
    const blocks = [{ kind: "text", text: "INV-7" }];
    const shop = shopWith({ ...RAW, mode: "text" }, {
      lastBill: null,
      billHtml: { html: "<html><body>INV-7</body></html>", fileTitle: "Invoice INV-7", fileBase: "INV-7" },
      billBlocks: blocks,
    });
    await renderRoutes({ at: "/settings/printer", shop });
    await until(() => button("Save"));

    await click(button("Print the last bill"));
    await until(() => expect(toastTexts()).toContain("There is no bill to print yet."));
    expect(host.calls.filter((c) => c.command.startsWith("print_raw") || c.command.startsWith("receipt_"))).toEqual([]);
    expect(getByRole("region", "Last test").textContent).toContain("Nothing has been sent yet.");
    expect(shop.queries.some((q) => q.name === "billHtml")).toBe(false);
    expect(button("Print the last bill").disabled).toBe(false);

    shop.answer("lastBill", "inv7");
    await click(button("Print the last bill"));
    await until(() => expect(getByRole("region", "Last test").textContent).toContain("Sent 4 bytes in"));
    expect(shop.queries.filter((q) => q.name === "billHtml" || q.name === "billBlocks").map((q) => [q.name, q.args])).toEqual([
      ["billHtml", { id: "inv7" }],
      ["billBlocks", { id: "inv7" }],
    ]);
    // jsdom draws no page, so the bill falls back to its roll blocks, as a printer would get it.
    expect(host.calls.find((c) => c.command === "receipt_blocks_escpos")?.args).toMatchObject({ blocks });
    expect(host.calls.filter((c) => c.command === "print_raw_printer")).toHaveLength(1);
    expect(getByRole("region", "Log").textContent).toMatch(/Test the printer: Print the last bill bytes=4 ms=\d+ ok/);
  });
});

describe("printer tests as jobs", () => {
  const reads = { lastBill: async () => null, html: async () => "", blocks: async () => [] };
  const ramp = printerTests(reads).find((t) => t.id === "ramp")!;

  it("the grey and line test draws the ramp page unrestyled and sends averaged bands, in either print mode", async () => {
    for (const mode of ["picture", "text"] as const) {
      const host = fakeHost({ receipt_raster_escpos: new Uint8Array([9, 9]) });
      const job = ramp.job(RAW, undefined, new Date()) as PrintJob;
      let drawn = "";
      const bytes = await buildJob(job, { ...RAW, mode, paper: 58, darkness: 9 }, {}, {
        drawHtml: async (html, _css, dots) => {
          drawn = html;
          return { width: dots, height: 2, pixels: new Uint8Array(dots * 2).fill(128) };
        },
      });
      expect([...bytes], mode).toEqual([9, 9]);
      expect(drawn).toContain("GREY RAMP 1 (white) to 10 (black)");
      // A plain page keeps its own greys: the receipt's monochrome sheet is not laid over it.
      expect(drawn).not.toContain("font-weight:500!important");
      expect(host.calls.map((c) => c.command)).toEqual(["receipt_raster_escpos"]);
      expect(host.calls[0].args).toMatchObject({ "x-mode": "average", "x-darkness": "9", "x-paper": "58" });
    }
  });
});
