// Receipts from the page to the receipt printer: the settings as the worker reads them, the
// print speeds, a job's bytes (the picture path, or the text path when drawing fails), the
// five steps of a send, the failures in the user's words and the log of this run's prints.
// Runs on the page's thread; callers serialise their prints.
import catalogue from "../strings/catalogue.json";
import { fillText } from "../strings/messages";
import type { ReceiptPrinterSettings } from "../data/operations.generated";
import { HostCommandError, invoke, invokeRaw } from "./hostCommands";
import {
  blockListBytes,
  cssWidth,
  drawPage,
  pictureBytes,
  preparePage,
  SCALE_FACTOR,
  withScaleFallback,
  type CodePage,
  type GreyPicture,
  type PrintSpeed,
  type RenderScale,
} from "./receiptPictures";
import { rollHtml } from "./rollHtml";

export type Connection = "page" | "raw" | "serial";

/** This PC's receipt printer settings, as the worker reads them. */
export type ReceiptSettings = ReceiptPrinterSettings;

export const RECEIPT_DEFAULTS: ReceiptSettings = {
  connection: "page",
  printer: null,
  port: null,
  baud: 9600,
  paper: 80,
  mode: "picture",
  codePage: "cp858",
  cut: true,
  drawer: false,
  copies: 1,
  speed: "normal",
  darkness: 8,
  render: "smooth",
  always: false,
};

export const BAUD_RATES = [9600, 19200, 38400, 57600, 115200] as const;

// Band rows are the host's (its raster job reads the speed); chunk and delay pace serial
// ports only.
export const SPEEDS: Record<PrintSpeed, { label: string; chunk: number; delay: number }> = {
  normal: { label: "Fast", chunk: 1024, delay: 0 },
  slow: { label: "Slow", chunk: 256, delay: 25 },
  slower: { label: "Slowest", chunk: 128, delay: 50 },
};

export const dotsOf = (paper: 58 | 80) => (paper === 58 ? 384 : 576);

// ---- Failures in the user's words ----

export const RECEIPT_HINTS: Record<string, string> = {
  "print.no_target": "Choose the printer or the serial port in Printer Settings.",
  "print.port_missing": "Is the printer on and paired? Open Printer Settings, tap Refresh and choose the port again.",
  "print.port_busy": "Close any other program that uses the printer, turn the printer off and on, and try again.",
  "print.port_timeout":
    "Is it on, loaded with paper and in range? For a Bluetooth printer move it closer, then try again.",
  "print.write_failed": "Check the paper and the cover. In Printer Settings try a slower Print speed.",
  "print.no_printer":
    "Is it plugged in and added to this PC's printers? Open Printer Settings, tap Refresh and choose it again.",
  "print.access_denied":
    "Check the printer's sharing and access settings in this PC's printer settings, or use another connection.",
  "print.raw_refused": "Choose the serial port connection, or use the page print with this printer.",
  "print.empty": "Try again. If it repeats, open Printer Settings, Test the printer, and copy the log.",
  "print.too_big": "Print as text in Printer Settings, or print fewer lines.",
  "print.bad_baud": "Choose one of the listed baud rates in Printer Settings.",
  "print.bad_pacing": "Choose a Print speed in Printer Settings.",
  "print.unsupported": "Use the page print in Printer Settings.",
  "print.list_failed": "Try again.",
  "print.failed":
    "Check the printer and try again. Open Printer Settings, Test the printer, and copy the log if it repeats.",
  "print.render_failed": "In Printer Settings choose Print as text and try again.",
  "print.unexpected": "Open Printer Settings, Test the printer, copy the log and send it to us.",
};

const errors: Record<string, string> = catalogue.errors;

export class ReceiptError extends Error {
  readonly hint: string;
  constructor(
    readonly code: string,
    reason?: string,
  ) {
    const text = errors[code] ?? errors["print.unexpected"];
    super(code === "print.unexpected" ? fillText(text, { reason: reason || "unknown" }) : text);
    this.hint = RECEIPT_HINTS[code] ?? RECEIPT_HINTS["print.unexpected"];
  }
}

// Any failure as a receipt error: one already is; a failure text that is one of the
// receipt codes (the host answers with those) is that error; anything else is unexpected,
// with its text as the reason.
export function receiptError(failure: unknown): ReceiptError {
  if (failure instanceof ReceiptError) return failure;
  const text =
    failure instanceof HostCommandError
      ? failure.message
      : failure instanceof Error
        ? failure.message
        : typeof failure === "string"
          ? failure
          : "";
  if (Object.hasOwn(RECEIPT_HINTS, text) && text !== "print.unexpected") return new ReceiptError(text);
  return new ReceiptError("print.unexpected", text);
}

// ---- The log of this run ----

export interface LogEntry {
  at: number;
  action: string;
  bytes: number | null;
  ms: number;
  error: { code: string; message: string } | null;
}

export const LOG_SIZE = 50;
let logEntries: LogEntry[] = [];
const logListeners = new Set<(entries: LogEntry[]) => void>();

export const receiptLog = {
  entries: (): LogEntry[] => logEntries,
  add(entry: LogEntry) {
    logEntries = [entry, ...logEntries].slice(0, LOG_SIZE);
    for (const l of [...logListeners]) l(logEntries);
  },
  clear() {
    logEntries = [];
    for (const l of [...logListeners]) l(logEntries);
  },
  listen(listener: (entries: LogEntry[]) => void): () => void {
    logListeners.add(listener);
    return () => logListeners.delete(listener);
  },
};

const two = (n: number) => String(n).padStart(2, "0");

export function logText(entries: LogEntry[]): string {
  return entries
    .map((e) => {
      const t = new Date(e.at);
      const time = `${two(t.getUTCHours())}:${two(t.getUTCMinutes())}:${two(t.getUTCSeconds())}`;
      const outcome = e.error ? `ERROR ${e.error.code}: ${e.error.message}` : "ok";
      return `${time} ${e.action} bytes=${e.bytes ?? "-"} ms=${e.ms ?? "-"} ${outcome}`;
    })
    .join("\n");
}

// ---- Jobs and their bytes ----

export type PrintJob =
  // A test body the host makes, which only needs the job wrapper.
  | { kind: "body"; test: string | null }
  | { kind: "picture"; draw: (dots: number) => Promise<GreyPicture> | GreyPicture }
  | { kind: "blocks"; blocks: unknown[] }
  | { kind: "document"; html: string; blocks?: unknown[]; plain?: boolean };

export interface Overrides {
  paper?: 58 | 80;
  copies?: number;
  cut?: boolean;
  drawer?: boolean;
  feed?: number;
}

// True when the job prints as text: a block list, or a plain document with blocks in text
// mode (the preview draws those with the printer's font).
export function printsAsText(job: PrintJob, settings: ReceiptSettings): boolean {
  return (
    job.kind === "blocks" ||
    (job.kind === "document" && settings.mode === "text" && !!job.blocks && !!job.plain)
  );
}

export interface BuildSeams {
  // Draws an HTML page as grey dots; the sandboxed frame by default.
  drawHtml?: (html: string, cssPx: number, dots: number, scale: number) => Promise<GreyPicture>;
}

export async function buildJob(
  job: PrintJob,
  settings: ReceiptSettings,
  overrides: Overrides = {},
  seams: BuildSeams = {},
): Promise<Uint8Array> {
  const paper = overrides.paper ?? settings.paper;
  const dots = dotsOf(paper);
  const wrapper = {
    copies: overrides.copies ?? settings.copies,
    cut: overrides.cut ?? settings.cut,
    drawer: overrides.drawer ?? settings.drawer,
    ...(overrides.feed !== undefined ? { feed: overrides.feed } : {}),
  };
  const asText = (blocks: unknown[]) =>
    blockListBytes(blocks, { paper, codePage: settings.codePage, speed: settings.speed }, wrapper);
  try {
    switch (job.kind) {
      case "body":
        return await invoke("receipt_test_escpos", {
          ...(job.test ? { test: job.test } : {}),
          codePage: settings.codePage,
          paper,
          speed: settings.speed,
          job: wrapper,
        });
      case "picture": {
        const grey = await job.draw(dots);
        return await pictureBytes(grey, { paper, speed: settings.speed, mode: "threshold" }, wrapper);
      }
      case "blocks":
        return await asText(job.blocks);
      case "document": {
        if (printsAsText(job, settings)) return await asText(job.blocks!);
        const draw = seams.drawHtml ?? drawPage;
        const restyle = !job.plain;
        let grey: GreyPicture;
        try {
          // A bill with its block list is pictured from the roll page of those blocks; a
          // plain page (a test page) is drawn as it is.
          const html = job.blocks && !job.plain ? rollHtml(job.blocks, dots) : job.html;
          const page = preparePage(html, dots, restyle);
          grey = await withScaleFallback(SCALE_FACTOR[settings.render], (k) => draw(page, cssWidth(dots), dots, k));
        } catch (e) {
          // A bill that cannot be drawn still prints from its block list.
          if (job.blocks) return await asText(job.blocks);
          throw new ReceiptError("print.render_failed", String(e));
        }
        return await pictureBytes(
          grey,
          { paper, speed: settings.speed, mode: "average", darkness: settings.darkness },
          wrapper,
        );
      }
    }
  } catch (e) {
    throw receiptError(e);
  }
}

// ---- Targets and sending ----

export function targetName(settings: ReceiptSettings): string | null {
  if (settings.connection === "raw") return settings.printer;
  if (settings.connection === "serial") return settings.port;
  return null;
}

export type { PortEntry, PrinterEntry } from "./hostCommands.generated";

export const listPrinters = () => invoke("list_printers");
export const listPorts = () => invoke("list_serial_ports");

async function targetExists(settings: ReceiptSettings, name: string): Promise<boolean> {
  const names =
    settings.connection === "serial" ? (await listPorts()).map((p) => p.name) : (await listPrinters()).map((p) => p.name);
  return names.includes(name);
}

function transport(settings: ReceiptSettings): ((bytes: Uint8Array) => Promise<unknown>) | null {
  const name = targetName(settings);
  if (name === null) return null;
  if (settings.connection === "serial") {
    const pace = SPEEDS[settings.speed];
    return (bytes) =>
      invokeRaw("print_raw_serial", bytes as Uint8Array<ArrayBuffer>, {
        "x-port": name,
        "x-baud": settings.baud,
        "x-chunk": pace.chunk,
        "x-delay": pace.delay,
      });
  }
  return (bytes) => invokeRaw("print_raw_printer", bytes as Uint8Array<ArrayBuffer>, { "x-printer": name });
}

export type SendStep = "target" | "found" | "prepare" | "send" | "done";
export const SEND_STEPS: SendStep[] = ["target", "found", "prepare", "send", "done"];

export interface SendOptions {
  ready?: Uint8Array;
  overrides?: Overrides;
  onStep?: (step: SendStep) => void;
  seams?: BuildSeams;
}

// A job given as a function is loaded at the prepare step, so a source that cannot be loaded
// fails there, after the printer was found, and is logged like any other failure.
export type JobOrLoad = PrintJob | (() => Promise<PrintJob>);

export async function send(
  job: JobOrLoad,
  settings: ReceiptSettings,
  options: SendOptions = {},
): Promise<{ bytes: number; ms: number }> {
  const start = Date.now();
  const step = (s: SendStep) => {
    try {
      options.onStep?.(s);
    } catch {
      // A listener's fault never stops a print.
    }
  };
  try {
    step("target");
    const deliver = transport(settings);
    if (!deliver) throw new ReceiptError("print.no_target");
    step("found");
    if (!(await targetExists(settings, targetName(settings)!)))
      throw new ReceiptError(settings.connection === "serial" ? "print.port_missing" : "print.no_printer");
    step("prepare");
    const bytes =
      options.ready ??
      (await buildJob(typeof job === "function" ? await job() : job, settings, options.overrides, options.seams));
    step("send");
    await deliver(bytes);
    step("done");
    return { bytes: bytes.length, ms: Date.now() - start };
  } catch (e) {
    throw receiptError(e);
  }
}

export async function loggedSend(
  action: string,
  job: JobOrLoad,
  settings: ReceiptSettings,
  options: SendOptions = {},
): Promise<{ bytes: number; ms: number }> {
  const at = Date.now();
  try {
    const result = await send(job, settings, options);
    receiptLog.add({ at, action, bytes: result.bytes, ms: result.ms, error: null });
    return result;
  } catch (e) {
    const error = receiptError(e);
    receiptLog.add({ at, action, bytes: null, ms: Date.now() - at, error: { code: error.code, message: error.message } });
    throw error;
  }
}

// ---- Target lists ----

export interface TargetEntry {
  value: string;
  label: string;
}
export type TargetState = "idle" | "loading" | "ready" | "failed";

export async function listTargets(connection: Connection): Promise<TargetEntry[]> {
  if (connection === "page") return [];
  if (connection === "raw") return (await listPrinters()).map((p) => ({ value: p.name, label: p.name }));
  return (await listPorts()).map((p) => ({
    value: p.name,
    label: `${p.name}, ${p.isBluetooth ? "Bluetooth " : ""}${p.description ?? ""}`.trimEnd(),
  }));
}

export const NONE_CHOSEN = "vpos:none";

export function targetOptions(saved: string | null, state: TargetState, list: TargetEntry[]): TargetEntry[] {
  const options: TargetEntry[] = [{ value: NONE_CHOSEN, label: "Not chosen" }];
  if (saved !== null && !list.some((e) => e.value === saved))
    options.push({ value: saved, label: state === "ready" ? `${saved} (not found on this PC)` : saved });
  return [...options, ...list];
}

// The receipt printer among the found ones, when exactly one looks like it.
export const guessReceiptPrinter = (names: string[]) => invoke("receipt_printer_guess", { names });
