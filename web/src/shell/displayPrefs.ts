// This PC's display size and terminal type: kept in the host's page storage (never in the
// shop's data), applied to the root element, and told to subscribers so that whatever
// shows or depends on them is drawn again. A storage that cannot be read or written
// leaves the defaults in force without a word.
import { useSyncExternalStore } from "react";
import { pageStorage } from "../services/pageStorage";

export const DISPLAY_SIZES = [
  { id: "small", name: "Small", percent: 90 },
  { id: "default", name: "Default", percent: 100 },
  { id: "large", name: "Large", percent: 115 },
  { id: "extraLarge", name: "Extra Large", percent: 130 },
  { id: "huge", name: "Huge", percent: 150 },
] as const;

export type DisplaySize = (typeof DISPLAY_SIZES)[number]["id"];
export type TerminalType = "pc" | "touch";

export const SIZE_KEY = "vorn-pos.display-size";
export const TERMINAL_KEY = "vorn-pos.terminal-type";
export const PREVIOUS_SIZE_KEY = "vorn-pos.terminal-previous-size";

export const sizeInfo = (id: DisplaySize) => DISPLAY_SIZES.find((s) => s.id === id)!;

const isSize = (v: string | null): v is DisplaySize => DISPLAY_SIZES.some((s) => s.id === v);

function read(key: string): string | null {
  try {
    return pageStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    const done = value === null ? pageStorage.removeItem(key) : pageStorage.setItem(key, value);
    void done.catch(() => undefined);
  } catch {
    // dropped: the choice holds until the page is loaded again
  }
}

const listeners = new Set<() => void>();

export function subscribeDisplay(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const tell = () => listeners.forEach((l) => l());

export function currentSize(): DisplaySize {
  const stored = read(SIZE_KEY);
  return isSize(stored) ? stored : "default";
}

export function applySize(size: DisplaySize): void {
  document.documentElement.style.fontSize = `${sizeInfo(size).percent}%`;
}

export function setSize(size: DisplaySize): void {
  write(SIZE_KEY, size === "default" ? null : size);
  applySize(size);
  tell();
}

/** The size one step up (+1) or down (-1); null beyond either end. */
export function stepSize(from: DisplaySize, step: 1 | -1): DisplaySize | null {
  const at = DISPLAY_SIZES.findIndex((s) => s.id === from) + step;
  return at >= 0 && at < DISPLAY_SIZES.length ? DISPLAY_SIZES[at].id : null;
}

export const scaleFactor = () => sizeInfo(currentSize()).percent / 100;

export function currentTerminal(): TerminalType {
  return read(TERMINAL_KEY) === "touch" ? "touch" : "pc";
}

export const isTouch = () => currentTerminal() === "touch";

export function applyTerminal(type: TerminalType): void {
  if (type === "touch") document.documentElement.dataset.terminal = "touch";
  else delete document.documentElement.dataset.terminal;
}

export function setTerminal(type: TerminalType): void {
  const previous = currentTerminal();
  write(TERMINAL_KEY, type === "pc" ? null : type);
  applyTerminal(type);
  if (previous === "pc" && type === "touch") {
    const size = currentSize();
    // A touch till needs bigger targets; a size already larger is the user's own choice.
    if (size === "small" || size === "default") {
      write(PREVIOUS_SIZE_KEY, size);
      setSize("extraLarge");
    }
  } else if (previous === "touch" && type === "pc") {
    const remembered = read(PREVIOUS_SIZE_KEY);
    write(PREVIOUS_SIZE_KEY, null);
    // A size chosen while in touch mode is kept.
    if (isSize(remembered) && currentSize() === "extraLarge") setSize(remembered);
  }
  tell();
}

/** Applies both stored choices to the root element; the shell calls it before drawing. */
export function applyDisplayPrefs(): void {
  applySize(currentSize());
  applyTerminal(currentTerminal());
}

/** The current size and terminal type, drawn again when either changes. */
export function useDisplayPrefs(): { size: DisplaySize; terminal: TerminalType } {
  const size = useSyncExternalStore(subscribeDisplay, currentSize);
  const terminal = useSyncExternalStore(subscribeDisplay, currentTerminal);
  return { size, terminal };
}
