// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, getByRole, renderRoutes, settle, until } from "../../../testing/pageKit";
import { DESKTOP_PRINTERS_DEFAULTS } from "../../services/receiptPrintFlow";
import { RECEIPT_DEFAULTS, receiptLog, type ReceiptSettings } from "../../services/receiptSending";

const RAW: ReceiptSettings = { ...RECEIPT_DEFAULTS, connection: "raw", printer: "Counter" };

function shopWith(receipt: ReceiptSettings) {
  return fakeShop({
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
});
