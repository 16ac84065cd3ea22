// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, getByRole, renderRoutes, settle, type FakeShop } from "../../testing/pageKit";
import type { RouteModule } from "../shell/routes/routeTable";
import { useReceiptPrint, type PrintOptions, type PrintOutcome, type PrintSource } from "./ReceiptPrint";
import { savesOfChoice, DESKTOP_PRINTERS_DEFAULTS, type PrintChoice } from "./receiptPrintFlow";
import { RECEIPT_DEFAULTS, receiptLog, type PrintJob, type ReceiptSettings } from "./receiptSending";

const RAW: ReceiptSettings = { ...RECEIPT_DEFAULTS, connection: "raw", printer: "Counter" };
const BODY: PrintJob = { kind: "body", test: "feed" };

let print!: (source: PrintSource, options?: PrintOptions) => Promise<PrintOutcome>;
function Printing() {
  const flow = useReceiptPrint();
  print = flow.print;
  return <div>{flow.dialogs}</div>;
}

async function mount(shop: FakeShop) {
  const pages: RouteModule = {
    source: "pages/test/routes",
    routes: [
      { path: "/", page: async () => ({ default: Printing }) },
      { path: "/settings/printer", page: async () => ({ default: () => <p>Printer page</p> }) },
    ],
    titles: {},
    needs: {},
    prefixNeeds: {},
  };
  const routes = await renderRoutes({ at: "/", shop, modules: [pages], toCome: [] });
  await settle();
  return routes;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("the print flow", { timeout: 20_000 }, () => {
  it("prints one at a time: the second waits until the first has failed", async () => {
    const host = fakeHost({
      list_printers: [{ name: "Counter", isDefault: true }],
      receipt_test_escpos: new Uint8Array([1, 2]),
      print_raw_printer: null,
    });
    await mount(fakeShop({ receiptPrinter: RAW }));
    receiptLog.clear();
    const first = deferred<PrintJob>();
    const loads: string[] = [];
    const failures: string[] = [];
    const source = (label: string, load: () => Promise<PrintJob>): PrintSource => ({
      label,
      load: () => (loads.push(label), load()),
    });
    const onFailure = (e: { code: string }) => failures.push(e.code);
    const a = print(source("Bill a", () => first.promise), { onFailure });
    const b = print(source("Bill b", async () => BODY), { onFailure });
    await settle(50);
    expect(loads).toEqual(["Bill a"]);
    first.reject(new Error("print.empty"));
    expect([await a, await b]).toEqual(["failed", "printed"]);
    expect(loads).toEqual(["Bill a", "Bill b"]);
    expect(failures).toEqual(["print.empty"]);
    expect(host.calls.filter((c) => c.command === "print_raw_printer")).toHaveLength(1);
    expect(receiptLog.entries().map((e) => [e.action, e.error?.code ?? "ok"])).toEqual([
      ["Bill b", "ok"],
      ["Bill a", "print.empty"],
    ]);
  });

  it("in the background with the page connection gives off and sends nothing", async () => {
    const host = fakeHost();
    await mount(fakeShop({ receiptPrinter: RECEIPT_DEFAULTS }));
    // What the shell asked the host while it started (the account, say) is not the print's.
    const before = host.calls.length;
    let loaded = false;
    const outcome = await print({ label: "Bill x", load: async () => ((loaded = true), BODY) }, { onFailure: () => undefined });
    expect([outcome, loaded, host.calls.slice(before).filter((c) => !c.command.startsWith("plugin:"))]).toEqual(["off", false, []]);
  });

  it("a failed print says why and prints again on Retry", async () => {
    const host = fakeHost({
      list_printers: [{ name: "Office", isDefault: true }],
      receipt_test_escpos: new Uint8Array([7]),
      print_raw_printer: null,
      receipt_printer_guess: null,
    });
    const shop = fakeShop({
      receiptPrinter: RAW,
      appSettings: { printer: "thermal" },
      desktopPrinters: DESKTOP_PRINTERS_DEFAULTS,
      saveReceiptPrinter: (s: unknown) => s,
    });
    await mount(shop);
    const outcome = print({ label: "Bill d1", load: async () => BODY });
    await settle(50);
    expect(getByRole("dialog", "Choose Your Printer")).toBeTruthy();
    await click(button("Print"));
    expect(await outcome).toBe("failed");
    await settle();
    const alert = getByRole("alertdialog", "Could not print");
    expect(alert.textContent).toContain("The printer is not on this PC.");
    expect(alert.textContent).toContain("What to do: Is it plugged in");
    expect(alert.textContent).toContain("print.no_printer");
    expect(document.activeElement).toBe(button("Retry"));

    // The printer is back: Retry runs the same print again, through the dialog.
    host.answer("list_printers", [{ name: "Counter", isDefault: true }]);
    await click(button("Retry"));
    await settle(50);
    await click(button("Print"));
    await settle(50);
    expect(host.calls.filter((c) => c.command === "print_raw_printer")).toHaveLength(1);
  });

  it("cancelling after picking a printer keeps the pick and nothing else", async () => {
    fakeHost({ list_printers: [{ name: "Counter", isDefault: true }, { name: "POS58", isDefault: false }], receipt_printer_guess: null });
    const saved = { ...RAW, darkness: 5 };
    const shop = fakeShop({
      receiptPrinter: saved,
      appSettings: { printer: "ask" },
      desktopPrinters: DESKTOP_PRINTERS_DEFAULTS,
      saveReceiptPrinter: (s: unknown) => s,
    });
    await mount(shop);
    const outcome = print({ label: "Bill d1", load: async () => BODY });
    await settle(50);
    const choice = field("Printer or port");
    choice.value = "POS58";
    choice.dispatchEvent(new Event("change", { bubbles: true }));
    await settle();
    await click(button("Cancel"));
    expect(await outcome).toBe("cancelled");
    const saves = shop.commands.filter((c) => c.name === "saveReceiptPrinter");
    expect(saves.map((c) => c.args)).toEqual([{ ...saved, printer: "POS58" }]);
  });
});

describe("what a choice saves", () => {
  const saved: ReceiptSettings = { ...RAW, darkness: 8 };
  const cases: { id: string; choice: PrintChoice; expected: ReturnType<typeof savesOfChoice> }[] = [
    {
      id: "a darker print without Always saves nothing",
      choice: { kind: "thermal", settings: { ...saved, darkness: 10 }, bytes: null, always: false },
      expected: {},
    },
    {
      id: "another printer without Always keeps the place only",
      choice: { kind: "thermal", settings: { ...saved, printer: "POS58", darkness: 10, paper: 58 }, bytes: null, always: false },
      expected: { receipt: { ...saved, printer: "POS58", paper: 58 } },
    },
    {
      id: "thermal with Always keeps everything and the shop's choice",
      choice: { kind: "thermal", settings: { ...saved, darkness: 10 }, bytes: null, always: true },
      expected: { receipt: { ...saved, darkness: 10, always: true }, shopPrinter: "thermal" },
    },
    {
      id: "the page printer with Always",
      choice: { kind: "normal", paper: "A5", always: true },
      expected: {
        desktopPrinters: { ...DESKTOP_PRINTERS_DEFAULTS, invoicePaper: "A5" },
        receipt: { ...saved, always: true },
        shopPrinter: "normal",
      },
    },
  ];
  it.each(cases)("$id", ({ choice, expected }) => {
    expect(savesOfChoice(choice, saved, DESKTOP_PRINTERS_DEFAULTS)).toEqual(expected);
  });

  it("thermal without Always clears a saved Always", () => {
    const always = { ...saved, always: true };
    const choice: PrintChoice = { kind: "thermal", settings: always, bytes: null, always: false };
    expect(savesOfChoice(choice, always, DESKTOP_PRINTERS_DEFAULTS)).toEqual({ receipt: { ...always, always: false } });
  });
});
