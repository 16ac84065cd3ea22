// The display size keys, active on every screen: Ctrl with "=" or "+" one size up, with
// "-" or "_" one size down, with "0" back to the default. The web view's own zoom never
// runs; a key held down changes nothing more; each press tells the size in a notice.
import { currentSize, setSize, sizeInfo, stepSize, type DisplaySize } from "./displayPrefs";
import { registerAppKey, type KeyLike } from "./shortcuts";
import { toasts } from "./toasts";

/** What a key does to the display size: a step, "reset", or nothing (null). */
export function displayKeyAction(e: KeyLike): 1 | -1 | "reset" | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  if (e.key === "=" || e.key === "+") return 1;
  if (e.key === "-" || e.key === "_") return -1;
  if (e.key === "0") return "reset";
  return null;
}

export const displaySizeNotice = (size: DisplaySize) =>
  `Display size: ${sizeInfo(size).name} ${sizeInfo(size).percent}%`;

// The combinations these keys arrive as, with and without Shift (layouts differ).
export const DISPLAY_KEY_COMBOS = [
  "Ctrl+=",
  "Ctrl++",
  "Ctrl+Shift+=",
  "Ctrl+Shift++",
  "Ctrl+-",
  "Ctrl+_",
  "Ctrl+Shift+-",
  "Ctrl+Shift+_",
  "Ctrl+0",
];

export function pressDisplayKey(e: KeyLike & { repeat?: boolean }): void {
  const action = displayKeyAction(e);
  if (action === null || e.repeat) return;
  const from = currentSize();
  const to = action === "reset" ? "default" : (stepSize(from, action) ?? from);
  if (to !== from) setSize(to);
  toasts.info(displaySizeNotice(to));
}

let installed = false;

export function installDisplayKeys(): void {
  if (installed) return;
  installed = true;
  for (const combo of DISPLAY_KEY_COMBOS) registerAppKey(combo, pressDisplayKey, { inFields: true });
}
