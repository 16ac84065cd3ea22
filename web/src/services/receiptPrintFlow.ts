// The print flow's decisions, apart from its dialogs: which settings the choices of the
// print dialog keep for next time, and the one-after-another chain of prints. Runs on the
// page's thread.
import type { PagePrinters } from "../data/operations.generated";
import type { ReceiptSettings } from "./receiptSending";

export type PagePaper = PagePrinters["invoicePaper"];
export type ShopPrinterChoice = "normal" | "thermal" | "ask";

/** This PC's page printers, as the worker reads them. */
export type DesktopPrinters = PagePrinters;

export const DESKTOP_PRINTERS_DEFAULTS: DesktopPrinters = {
  invoicePrinter: null,
  invoicePaper: "A4",
  receiptPrinter: null,
  receiptRoll: "T80",
  copies: 1,
  printAfterSave: false,
};

export type PrintChoice =
  | { kind: "thermal"; settings: ReceiptSettings; bytes: Uint8Array | null; always: boolean }
  | { kind: "normal"; paper: PagePaper; always: boolean };

// What a choice writes, each write only when it changes something.
export interface ChoiceSaves {
  desktopPrinters?: DesktopPrinters;
  receipt?: ReceiptSettings;
  shopPrinter?: ShopPrinterChoice;
}

export function savesOfChoice(choice: PrintChoice, saved: ReceiptSettings, printers: DesktopPrinters): ChoiceSaves {
  const saves: ChoiceSaves = {};
  if (choice.kind === "normal") {
    if (choice.paper !== printers.invoicePaper) saves.desktopPrinters = { ...printers, invoicePaper: choice.paper };
    if (choice.always !== saved.always) saves.receipt = { ...saved, always: choice.always };
    if (choice.always) saves.shopPrinter = "normal";
    return saves;
  }
  const chosen = choice.settings;
  if (choice.always) {
    saves.receipt = { ...chosen, always: true };
    saves.shopPrinter = "thermal";
    return saves;
  }
  // Without "Always use this" only where to print is kept; the other changes of the
  // dialog apply to this print alone.
  const moved =
    chosen.paper !== saved.paper ||
    chosen.connection !== saved.connection ||
    chosen.printer !== saved.printer ||
    chosen.port !== saved.port;
  if (moved || saved.always)
    saves.receipt = {
      ...saved,
      connection: chosen.connection,
      printer: chosen.printer,
      port: chosen.port,
      paper: chosen.paper,
      always: false,
    };
  return saves;
}

// A pick of a printer or port in the dialog, kept at once on top of the saved settings.
export function pickSaved(saved: ReceiptSettings, picked: ReceiptSettings): ReceiptSettings {
  return { ...saved, connection: picked.connection, printer: picked.printer, port: picked.port };
}

// Runs jobs strictly one after another: each starts when the one before it has ended,
// whatever its outcome.
export function oneAfterAnother() {
  let last: Promise<unknown> = Promise.resolve();
  return <T>(job: () => Promise<T>): Promise<T> => {
    const run = last.then(job, job);
    last = run.catch(() => undefined);
    return run;
  };
}

// The preview's key: what changes the bytes of the preview.
export function previewKey(s: ReceiptSettings): string {
  return [s.paper, s.mode, s.darkness, s.render, s.codePage, s.copies, s.cut, s.drawer, s.speed].join("|");
}
