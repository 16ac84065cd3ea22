// The operations the services call: the report's file, and what receipt printing reads
// and saves of the shop's and the PC's printer settings.
import { useMemo } from "react";
import type { QueryName } from "../data/operations";
import { useDataClient } from "../data/queryCacheHooks";
import type { ReportDoc } from "./reportExport";
import type { DesktopPrinters, ShopPrinterChoice } from "./receiptPrintFlow";
import type { ReceiptSettings } from "./receiptSending";

// What the export needs of the data client; tests and scripts hand in their own.
export interface ReportFiles {
  query<T = unknown>(name: QueryName, args?: unknown): Promise<T>;
}

type FileAnswer<F> = F extends "html" ? { fileName: string; html: string } : { fileName: string; bytes: Uint8Array };

export function reportFile<F extends "html" | "xlsx" | "csv">(client: ReportFiles, doc: ReportDoc, format: F) {
  return client.query<FileAnswer<F>>("reportFile", { doc, format });
}

// The receipt printer's reads and saves, one object for as long as the data client lasts.
export function useReceiptPrintCalls() {
  const client = useDataClient();
  return useMemo(
    () => ({
      receiptPrinter: () => client.query("receiptPrinter", {}) as Promise<ReceiptSettings>,
      shopPrinter: () => client.query<{ printer?: ShopPrinterChoice }>("appSettings"),
      desktopPrinters: () => client.query("desktopPrinters", {}),
      saveDesktopPrinters: (printers: DesktopPrinters) => client.command("saveDesktopPrinters", printers),
      saveReceiptPrinter: (settings: ReceiptSettings) => client.command("saveReceiptPrinter", settings),
      saveShopPrinter: (printer: ShopPrinterChoice) => client.command("settingsSave", { patch: { printer } }),
    }),
    [client],
  );
}

export type ReceiptPrintCalls = ReturnType<typeof useReceiptPrintCalls>;
