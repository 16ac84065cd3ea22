// Barcode scanner input. A keyboard-wedge scanner types a code as a fast run of keys
// ended by Enter; one window-wide listener tells such a run from typing, hands the code to
// the screen that wants it, and puts back what the run typed into the focused field.

export const SCAN_GAP_MS = 50;

export interface ScanKey {
  key: string;
  timeStamp: number;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  repeat?: boolean;
}

/** Watches key times; `feed` answers a code when the key ended a scan. */
export class ScanDetector {
  private run = "";
  private last = -Infinity;

  constructor(private readonly acceptsShort: (code: string) => boolean = () => false) {}

  get current(): string {
    return this.run;
  }

  // Whether this key would continue the current run.
  continues(key: ScanKey): boolean {
    return this.run !== "" && key.timeStamp - this.last <= SCAN_GAP_MS;
  }

  feed(key: ScanKey): string | null {
    if (key.key === "Shift") return null;
    if (key.ctrlKey || key.altKey || key.metaKey || key.repeat) {
      this.run = "";
      return null;
    }
    if (key.key.length === 1) {
      this.run = this.continues(key) ? this.run + key.key : key.key;
      this.last = key.timeStamp;
      return null;
    }
    const run = this.run;
    const continued = this.continues(key);
    this.run = "";
    if (key.key !== "Enter" || !continued) return null;
    if (run.length >= 3 || (run.length === 2 && this.acceptsShort(run))) return run;
    return null;
  }
}

export interface ScanOptions {
  anywhere?: boolean;
  own?: boolean;
}

interface Handler extends Required<ScanOptions> {
  take: (code: string) => void;
}

export interface Claimer {
  shape: (code: string) => boolean;
  claim: (code: string) => Promise<boolean>;
}

const handlers: Handler[] = [];
const claimers: Claimer[] = [];
const detector = new ScanDetector((code) => claimers.some((c) => c.shape(code)));

export async function deliverScan(code: string): Promise<void> {
  const active = handlers[handlers.length - 1];
  if (active?.own) {
    active.take(code);
    return;
  }
  const claimer = claimers.find((c) => c.shape(code));
  if (claimer) {
    let taken = false;
    try {
      taken = await claimer.claim(code);
    } catch {
      taken = false;
    }
    if (taken) return;
  }
  // The handler active when the code is passed on gets it.
  handlers[handlers.length - 1]?.take(code);
}

const TEXT_INPUT_EXCLUDED = new Set([
  "checkbox",
  "radio",
  "button",
  "submit",
  "reset",
  "file",
  "range",
  "color",
  "image",
  "hidden",
]);

function isTextField(el: Element | null): el is HTMLElement {
  if (!el) return false;
  return (el as HTMLElement).isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName);
}

function markedField(el: Element | null): boolean {
  if (!el) return false;
  if (el.getAttribute("data-scan") === "field") return true;
  if (el instanceof HTMLInputElement) {
    return el.type === "password" || el.autocomplete === "one-time-code";
  }
  return false;
}

function letsScansThrough(el: HTMLElement): boolean {
  if (el.getAttribute("data-scan") === "page") return true;
  const inDialog = el.closest('[role="dialog"],[role="alertdialog"]') !== null;
  if (inDialog) {
    if (el instanceof HTMLInputElement) {
      const mode = el.inputMode;
      if (el.type === "number" || el.type === "date" || mode === "decimal" || mode === "numeric") return true;
      if (mode === "none" && el.getAttribute("aria-haspopup") === "dialog") return true;
      if (handlers.length > 0 && el.type !== "search" && !TEXT_INPUT_EXCLUDED.has(el.type)) return true;
    }
    if (el instanceof HTMLTextAreaElement && handlers.length > 0) return true;
    return false;
  }
  return handlers[handlers.length - 1]?.anywhere ?? false;
}

interface RestorePoint {
  el: HTMLElement;
  text: string | null;
  start: number | null;
  end: number | null;
}

let restore: RestorePoint | null = null;

/** Writes a value through the element's own setter and sends "input", as typing would. */
export function setFieldText(el: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value")?.set?.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
}

function onKeyDown(e: KeyboardEvent) {
  const focused = document.activeElement;
  if (markedField(focused)) return;
  const inField = isTextField(focused);
  if (inField && !letsScansThrough(focused)) return;

  const single = e.key.length === 1;
  if (single && !e.ctrlKey && !e.altKey && !e.metaKey && !detector.continues(e)) {
    restore = null;
    if (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) {
      restore = { el: focused, text: focused.value, start: focused.selectionStart, end: focused.selectionEnd };
    } else {
      const box = focused?.closest<HTMLElement>('[data-scan="number"]');
      if (box) restore = { el: box, text: null, start: null, end: null };
    }
    restore?.el.dispatchEvent(new Event("scanburststart"));
  }

  const code = detector.feed(e);
  if (code !== null) {
    e.preventDefault();
    e.stopImmediatePropagation();
    const point = restore;
    restore = null;
    if (point && point.el.isConnected) {
      if (point.text !== null && (point.el instanceof HTMLInputElement || point.el instanceof HTMLTextAreaElement)) {
        setFieldText(point.el, point.text);
        point.el.setSelectionRange(point.start, point.end);
      }
      point.el.dispatchEvent(new Event("scanburstundo"));
    }
    void deliverScan(code);
    return;
  }
  const active = handlers[handlers.length - 1];
  const dialogOpen = document.querySelector('[role="dialog"],[role="alertdialog"]') !== null;
  if (active?.anywhere && !inField && single && detector.current.length > 1 && !dialogOpen) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
}

let listening = false;

function updateListener() {
  const want = handlers.length + claimers.length > 0;
  if (want && !listening) window.addEventListener("keydown", onKeyDown, true);
  if (!want && listening) window.removeEventListener("keydown", onKeyDown, true);
  listening = want;
}

export function registerScanHandler(take: (code: string) => void, options: ScanOptions = {}): () => void {
  const handler: Handler = { take, anywhere: options.anywhere ?? false, own: options.own ?? false };
  handlers.push(handler);
  updateListener();
  return () => {
    const at = handlers.indexOf(handler);
    if (at >= 0) handlers.splice(at, 1);
    updateListener();
  };
}

export function registerClaimer(claimer: Claimer): () => void {
  claimers.push(claimer);
  updateListener();
  return () => {
    const at = claimers.indexOf(claimer);
    if (at >= 0) claimers.splice(at, 1);
    updateListener();
  };
}
