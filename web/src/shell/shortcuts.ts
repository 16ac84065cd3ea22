// One window-wide registry of key combinations. Screens and kit frames register bindings;
// the newest binding of a combination that may run gets the key, and nothing else does.
// The host window binds none of these keys, so every one reaches the page.

export const APP_KEYS = new Set([
  "Ctrl+K",
  "Ctrl+N",
  "Ctrl+F",
  "Ctrl+S",
  "Ctrl+Enter",
  "Ctrl+P",
  "Ctrl+B",
  "F11",
  "Escape",
  "Shift+F10",
  "ContextMenu",
  // The display size keys (displayKeys.ts).
  "Ctrl+=",
  "Ctrl++",
  "Ctrl+Shift+=",
  "Ctrl+Shift++",
  "Ctrl+-",
  "Ctrl+_",
  "Ctrl+Shift+-",
  "Ctrl+Shift+_",
  "Ctrl+0",
]);

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta"]);

export function comboName(e: KeyLike): string {
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (e.metaKey) parts.push("Meta");
  const key = e.key === " " ? "Space" : e.key.length === 1 ? e.key.toUpperCase() : e.key;
  if (!MODIFIER_KEYS.has(e.key)) parts.push(key);
  return parts.join("+");
}

export function isTextField(el: Element | null | undefined): boolean {
  if (!el) return false;
  if ((el as HTMLElement).isContentEditable) return true;
  const tag = el.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

export interface BindingOptions {
  enabled?: boolean;
  inFields?: boolean;
}

interface Binding {
  combo: string;
  handler: (e: KeyboardEvent) => void;
  enabled: boolean;
  inFields: boolean;
}

const bindings: Binding[] = [];
let installed = false;

export function dispatchKey(e: KeyboardEvent, focused: Element | null = document.activeElement): boolean {
  // A key something nearer took already (a dialog closing on its Escape, which lets the page
  // redraw before the key reaches the window) is not the page's any more.
  if (e.defaultPrevented) return false;
  const combo = comboName(e);
  const inField = isTextField(e.target as Element | null) || isTextField(focused);
  for (let i = bindings.length - 1; i >= 0; i--) {
    const b = bindings[i];
    if (b.combo !== combo || !b.enabled) continue;
    if (inField && !b.inFields && combo !== "Escape") continue;
    e.preventDefault();
    b.handler(e);
    return true;
  }
  // The web view's own printing never opens from the keyboard.
  if (combo === "Ctrl+P") e.preventDefault();
  return false;
}

function install() {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("keydown", (e) => dispatchKey(e));
}

function add(combo: string, handler: (e: KeyboardEvent) => void, options: BindingOptions): () => void {
  install();
  const binding: Binding = {
    combo,
    handler,
    enabled: options.enabled ?? true,
    inFields: options.inFields ?? false,
  };
  bindings.push(binding);
  return () => {
    const at = bindings.indexOf(binding);
    if (at >= 0) bindings.splice(at, 1);
  };
}

/** For the shell and the kit frames. */
export function registerAppKey(
  combo: string,
  handler: (e: KeyboardEvent) => void,
  options: BindingOptions = {},
): () => void {
  return add(combo, handler, options);
}

/** For screens; the application keys are not theirs to take. */
export function registerPageKey(
  combo: string,
  handler: (e: KeyboardEvent) => void,
  options: BindingOptions = {},
): () => void {
  if (APP_KEYS.has(combo)) throw new Error(`${combo} is an app key`);
  return add(combo, handler, options);
}

export function isDialogOpen(): boolean {
  return document.querySelector('[role="dialog"],[role="alertdialog"]') !== null;
}

export function isPopupOpen(): boolean {
  return document.querySelector('[role="listbox"],[role="menu"],[role="dialog"],[role="alertdialog"]') !== null;
}
