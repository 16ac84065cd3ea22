// The export actions every list and report offers through its export menu: print (A4, the
// system print dialog, the document's orientation, pictures inlined), Save PDF, Excel and
// CSV. The worker turns the page's report document into the file (`reportFile`); printing
// and the PDF go through the page print functions, files through the host's save dialog.
// A cancelled dialog answers null and nothing else happens; a saved file is told with the
// saved-file toast, which can open the file or show it in its folder.
import { toasts } from "../shell/toasts";
import { errorText } from "../strings/messages";
import { HostCommandError, invokeRaw } from "./hostCommands";
import { inlinePrintPictures, printPage, wrapPaper } from "./pagePrint";
import { reportFile, type ReportFiles } from "./queries";

export type ReportAlign = "left" | "right" | "center";

export interface ReportColumn {
  key: string;
  label: string;
  align: ReportAlign;
  group?: string;
  tone?: string;
}

export type ReportRowKind = "group" | "child" | "row" | "manual" | "total" | "summary";

export interface ReportRow {
  kind: ReportRowKind;
  cells: string[];
  ref?: string;
  drill?: Record<string, unknown>;
  strong?: number[];
  tone?: string;
}

/** One report or list as the worker writes it to a file: texts already formatted. */
export interface ReportDoc {
  title: string;
  subtitle: string;
  landscape: boolean;
  columns: ReportColumn[];
  rows: ReportRow[];
  footer: string[];
}

export type ReportExportKind = "print" | "pdf" | "excel" | "csv";

export const REPORT_EXPORT_KINDS: readonly { kind: ReportExportKind; label: string }[] = [
  { kind: "print", label: "Print" },
  { kind: "pdf", label: "Save PDF" },
  { kind: "excel", label: "Excel" },
  { kind: "csv", label: "CSV" },
];

const utf8 = (text: string) => new TextEncoder().encode(text);

function saveAs(bytes: Uint8Array, defaultName: string, filterName: string, extensions: string) {
  return invokeRaw("file_save_as", bytes as Uint8Array<ArrayBuffer>, {
    "x-name": defaultName,
    "x-filter-name": filterName,
    "x-filter-ext": extensions,
  });
}

// The report's page with the stored pictures it names (the shop's logo) inlined: the print
// view loads nothing from outside.
async function printablePage(client: ReportFiles, doc: ReportDoc) {
  const { fileName, html } = await reportFile(client, doc, "html");
  return { fileName, html: await inlinePrintPictures(html) };
}

/**
 * Runs one export of the document: the saved file's path, or null when nothing was saved
 * (printing, or a cancelled dialog). A failure of the worker or the host is thrown.
 */
export async function exportReport(client: ReportFiles, doc: ReportDoc, kind: ReportExportKind): Promise<string | null> {
  const landscape = doc.landscape === true;
  switch (kind) {
    case "print": {
      const { html } = await printablePage(client, doc);
      await printPage(html, { paper: "A4", landscape, copies: 1, silent: false, printer: null });
      return null;
    }
    case "pdf": {
      const { fileName, html } = await printablePage(client, doc);
      const pdf = await invokeRaw<Uint8Array<ArrayBuffer>>("print_to_pdf", utf8(wrapPaper(html, "A4", landscape)), {
        "x-paper": "A4",
        "x-landscape": landscape ? "1" : "0",
      });
      return saveAs(pdf, fileName.replace(/\.html$/, "") + ".pdf", "PDF", "pdf");
    }
    case "excel": {
      const { fileName, bytes } = await reportFile(client, doc, "xlsx");
      return saveAs(bytes, fileName, "Excel", "xlsx,xls");
    }
    case "csv": {
      const { fileName, bytes } = await reportFile(client, doc, "csv");
      return saveAs(bytes, fileName, "CSV", "csv");
    }
  }
}

// A host failure whose text is a message key reads as that key; everything else as it is.
const KEY_TEXT = /^[a-z_]+\.[a-z_]+$/;

/** The text shown for a failed export: the failure's own message from the catalogue. */
export function exportFailureText(failure: unknown): string {
  if (failure instanceof HostCommandError && KEY_TEXT.test(failure.text)) return errorText({ code: failure.text });
  return errorText(failure);
}

/** "Saved to {path}" with "Open" and "Show in folder". */
export function reportSaved(path: string): void {
  toasts.savedFile(path, { canOpen: true });
}

/**
 * What a list's or a report's export menu is given: the four kinds, the export of the
 * document the page shows now, the saved-file toast and the failure's own message.
 */
export function reportExportMenu(client: ReportFiles, currentDoc: () => ReportDoc) {
  return {
    kinds: REPORT_EXPORT_KINDS,
    onExport: (kind: string) => exportReport(client, currentDoc(), kind as ReportExportKind),
    onSaved: reportSaved,
    failureText: exportFailureText,
  };
}
