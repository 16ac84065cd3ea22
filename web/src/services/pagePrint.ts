// The page functions every printed or saved page goes through (bills, receipts as pages,
// statements, payslips, reports, labels): the paper rules a page gets, printing it silently
// on a named printer or through the system print dialog, saving it as PDF or PNG through the
// save dialog, and opening or revealing a saved file. The host lays each page out in a hidden
// print view, whose page may load nothing from outside: pictures must be inlined first
// (inlinePrintPictures).
import { inlinePictures } from "../shell/pictures";
import { HostCommandError, invoke, invokeRaw } from "./hostCommands";

export interface Paper {
  label: string;
  widthPt: number;
  heightPt: number;
}

// The same names and sizes as the host's paper table.
export const PAPERS = {
  A4: { label: "ISO A4", widthPt: 595, heightPt: 842 },
  A5: { label: "ISO A5", widthPt: 420, heightPt: 595 },
  Letter: { label: "US Letter", widthPt: 612, heightPt: 792 },
  T58: { label: "58mm", widthPt: 164, heightPt: 842 },
  T80: { label: "80mm", widthPt: 227, heightPt: 842 },
} as const satisfies Record<string, Paper>;

export type PaperName = keyof typeof PAPERS;

const ROLL_MARGIN_PT = 4;
// The system print dialog ends on its own after this long, whatever the frame says.
export const PRINT_DIALOG_LIMIT_MS = 60_000;

const isRoll = (paper: PaperName) => paper === "T58" || paper === "T80";

/** The page with its paper's page rule (and, for a landscape page, a second turned rule). */
export function wrapPaper(html: string, paper: PaperName, landscape = false): string {
  const { widthPt, heightPt } = PAPERS[paper];
  const margin = isRoll(paper) ? ROLL_MARGIN_PT : 0;
  let css = `@page { size: ${widthPt}pt ${heightPt}pt; margin: ${margin}pt; }`;
  if (isRoll(paper)) {
    css += ` html, body { width: ${widthPt - 2 * ROLL_MARGIN_PT}pt; margin: 0; } body { font-size: 9pt; }`;
  }
  // The later rule wins: the page turned.
  if (landscape) css += ` @page { size: ${heightPt}pt ${widthPt}pt; }`;
  const style = `<style>${css}</style>`;
  const head = html.indexOf("</head>");
  return head < 0 ? style + html : html.slice(0, head) + style + html.slice(head);
}

/**
 * The default name of a saved file: trimmed, every run of characters other than ASCII
 * letters, digits, ".", "_" and "-" made one "-", "-" and "." taken off both ends, "document"
 * when nothing is left, then "." and the extension.
 */
export function savedFileName(name: string, extension: string): string {
  const base = name
    .trim()
    .replace(/[^A-Za-z0-9._-]+/g, "-")
    .replace(/^[-.]+|[-.]+$/g, "");
  return `${base || "document"}.${extension}`;
}

/** The page with every stored picture it refers to inlined (a missing one as an empty spot). */
export function inlinePrintPictures(html: string): Promise<string> {
  return inlinePictures(html);
}

const utf8 = (text: string) => new TextEncoder().encode(text);

export interface PrintRequest {
  paper: PaperName;
  landscape?: boolean;
  copies: number;
  silent: boolean;
  printer: string | null;
}

/** Prints silently on the request's printer, or through the system print dialog. */
export async function printPage(html: string, request: PrintRequest): Promise<void> {
  const page = wrapPaper(html, request.paper, request.landscape ?? false);
  if (!request.silent) return printWithDialog(page);
  if (!request.printer) throw new HostCommandError("print_html", "print.no_printer");
  // The orientation travels in the page rule, not as x-landscape.
  await invokeRaw("print_html", utf8(page), {
    "x-printer": request.printer,
    "x-paper": request.paper,
    "x-copies": String(request.copies),
  });
}

/**
 * The system print dialog of a hidden frame holding the page (no scripts in it); ends when the
 * frame says printing ended, or after a minute.
 */
export function printWithDialog(page: string, limitMs = PRINT_DIALOG_LIMIT_MS): Promise<void> {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-same-origin allow-modals");
    frame.setAttribute("aria-hidden", "true");
    frame.tabIndex = -1;
    frame.style.cssText = "position:fixed;right:0;bottom:0;width:0;height:0;border:0";
    let timer: ReturnType<typeof setTimeout> | undefined;
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      frame.remove();
      resolve();
    };
    frame.addEventListener(
      "load",
      () => {
        const view = frame.contentWindow;
        if (!view) return end();
        view.addEventListener("afterprint", end, { once: true });
        timer = setTimeout(end, limitMs);
        try {
          view.focus();
          view.print();
        } catch {
          end();
        }
      },
      { once: true },
    );
    frame.srcdoc = page;
    document.body.appendChild(frame);
  });
}

async function saveAs(bytes: Uint8Array<ArrayBuffer>, defaultName: string, filterName: string, extension: string) {
  return invokeRaw("file_save_as", bytes, {
    "x-name": defaultName,
    "x-filter-name": filterName,
    "x-filter-ext": extension,
  });
}

/** The page as PDF on its paper, saved where the user chooses: the path, or null when cancelled. */
export async function savePdf(html: string, paper: PaperName, name: string, landscape = false): Promise<string | null> {
  const pdf = await invokeRaw<Uint8Array<ArrayBuffer>>("print_to_pdf", utf8(wrapPaper(html, paper, landscape)), {
    "x-paper": paper,
    "x-landscape": landscape ? "1" : "0",
  });
  return saveAs(pdf, savedFileName(name, "pdf"), "PDF document", "pdf");
}

/** The page as it is, pictured `widthPt` points wide, saved as PNG: the path, or null. */
export async function savePng(html: string, widthPt: number, name: string): Promise<string | null> {
  const png = await invokeRaw<Uint8Array<ArrayBuffer>>("capture_png", utf8(html), { "x-width-pt": String(widthPt) });
  return saveAs(png, savedFileName(name, "png"), "PNG picture", "png");
}

export interface LabelPage {
  widthMm: number;
  heightMm: number;
}

/** Labels carry their own page rule: printed as they are, on the printer or through the dialog. */
export async function printLabels(html: string, page: LabelPage, printer: string | null, copies = 1): Promise<void> {
  if (!printer) return printWithDialog(html);
  await invokeRaw("print_html", utf8(html), {
    "x-printer": printer,
    "x-page-mm": `${page.widthMm}x${page.heightMm}`,
    "x-copies": String(copies),
  });
}

export async function saveLabelsPdf(html: string, page: LabelPage, name: string): Promise<string | null> {
  const pdf = await invokeRaw<Uint8Array<ArrayBuffer>>("print_to_pdf", utf8(html), {
    "x-page-mm": `${page.widthMm}x${page.heightMm}`,
    "x-landscape": "0",
  });
  return saveAs(pdf, name, "PDF document", "pdf");
}

export function openSavedFile(path: string): Promise<unknown> {
  return invoke("file_open", { path });
}

export function revealSavedFile(path: string): Promise<unknown> {
  return invoke("file_reveal", { path });
}

/**
 * One page job at a time for one caller: a job asked for while another runs is ignored
 * (answers undefined). The host keeps jobs apart; this keeps a double click from printing twice.
 */
export function oneJobAtATime() {
  let busy = false;
  return async function run<T>(job: () => Promise<T>): Promise<T | undefined> {
    if (busy) return undefined;
    busy = true;
    try {
      return await job();
    } finally {
      busy = false;
    }
  };
}
