// The operations the services call: the report's file, and what receipt printing reads
// and saves of the shop's and the PC's printer settings.
import { useMemo } from "react";
import type { AnswerOf, ArgsOf } from "../data/operations";
import { useDataClient } from "../data/queryCacheHooks";
import type { ReportDoc, ReportPageFile } from "../data/operations.generated";
import type { DesktopPrinters, ShopPrinterChoice } from "./receiptPrintFlow";
import type { ReceiptSettings } from "./receiptSending";

// What the export needs of the data client; tests and scripts hand in their own.
export interface ReportFiles {
  query(name: "reportFile", args: ArgsOf<"reportFile">): Promise<AnswerOf<"reportFile">>;
}

// The page for "html"; the file's bytes for "xlsx" and "csv" (the data client hands binary
// values over as a Uint8Array; the catalogue's notation has no bytes type, so the answer
// declares them as any value).
type FileAnswer<F> = F extends "html" ? ReportPageFile : { fileName: string; bytes: Uint8Array };

export function reportFile<F extends "html" | "xlsx" | "csv">(client: ReportFiles, doc: ReportDoc, format: F) {
  return client.query("reportFile", { doc, format }) as Promise<FileAnswer<F>>;
}

// The receipt printer's reads and saves, one object for as long as the data client lasts.
export function useReceiptPrintCalls() {
  const client = useDataClient();
  return useMemo(
    () => ({
      receiptPrinter: () => client.query("receiptPrinter", {}) as Promise<ReceiptSettings>,
      shopPrinter: () => client.query("appSettings", {}),
      desktopPrinters: () => client.query("desktopPrinters", {}),
      saveDesktopPrinters: (printers: DesktopPrinters) => client.command("saveDesktopPrinters", printers),
      saveReceiptPrinter: (settings: ReceiptSettings) => client.command("saveReceiptPrinter", settings),
      saveShopPrinter: (printer: ShopPrinterChoice) => client.command("settingsSave", { patch: { printer } }),
    }),
    [client],
  );
}

export type ReceiptPrintCalls = ReturnType<typeof useReceiptPrintCalls>;
