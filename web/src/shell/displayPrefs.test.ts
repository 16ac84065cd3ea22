// @vitest-environment jsdom
// This PC's display size and terminal type: what stored values read as, the switch to and
// from touch mode, and the display size keys.
import { afterEach, describe, expect, it, vi } from "vitest";
import { pageStorage } from "../services/pageStorage";
import { pressDisplayKey } from "./displayKeys";
import {
  applyDisplayPrefs,
  currentSize,
  currentTerminal,
  PREVIOUS_SIZE_KEY,
  setSize,
  setTerminal,
  SIZE_KEY,
  stepSize,
  TERMINAL_KEY,
} from "./displayPrefs";
import { toasts } from "./toasts";

const root = document.documentElement;

afterEach(() => {
  for (const key of [SIZE_KEY, TERMINAL_KEY, PREVIOUS_SIZE_KEY]) void pageStorage.removeItem(key).catch(() => undefined);
  vi.restoreAllMocks();
});

describe("stored display choices", () => {
  it.each([
    ["unknown-size", SIZE_KEY, "giant", () => currentSize(), "default"],
    ["known-size", SIZE_KEY, "huge", () => currentSize(), "huge"],
    ["unknown-terminal", TERMINAL_KEY, "kiosk", () => currentTerminal(), "pc"],
    ["touch-terminal", TERMINAL_KEY, "touch", () => currentTerminal(), "touch"],
  ])("%s", (_id, key, stored, read, expected) => {
    void pageStorage.setItem(key, stored).catch(() => undefined);
    expect(read()).toBe(expected);
  });

  it("puts both on the root element, and stores the defaults by removing their keys", () => {
    void pageStorage.setItem(SIZE_KEY, "large").catch(() => undefined);
    void pageStorage.setItem(TERMINAL_KEY, "touch").catch(() => undefined);
    applyDisplayPrefs();
    expect(root.style.fontSize).toBe("115%");
    expect(root.dataset.terminal).toBe("touch");
    setSize("default");
    setTerminal("pc");
    expect(pageStorage.getItem(SIZE_KEY)).toBeNull();
    expect(pageStorage.getItem(TERMINAL_KEY)).toBeNull();
    expect(root.style.fontSize).toBe("100%");
    expect(root.dataset.terminal).toBeUndefined();
  });

  it("steps one size at a time and not beyond either end", () => {
    expect(stepSize("default", 1)).toBe("large");
    expect(stepSize("small", -1)).toBeNull();
    expect(stepSize("huge", 1)).toBeNull();
  });
});

describe("switching to and from touch", () => {
  it.each([
    // id, size before, size chosen while in touch (or none), size in touch, size after
    ["default-round-trip", "default", null, "extraLarge", "default"],
    ["small-round-trip", "small", null, "extraLarge", "small"],
    ["chosen-in-touch-kept", "default", "large", "large", "large"],
    ["huge-left-alone", "huge", null, "huge", "huge"],
  ] as const)("%s", (_id, before, chosen, inTouch, after) => {
    setSize(before);
    setTerminal("touch");
    if (chosen) setSize(chosen);
    expect(currentSize()).toBe(inTouch);
    setTerminal("pc");
    expect(currentSize()).toBe(after);
    expect(pageStorage.getItem(PREVIOUS_SIZE_KEY)).toBeNull();
  });
});

describe("display size keys", () => {
  const key = (k: string, more: Partial<KeyboardEventInit> = {}) =>
    pressDisplayKey({ key: k, ctrlKey: true, altKey: false, shiftKey: false, metaKey: false, repeat: false, ...more });

  it("steps with Ctrl and = + - _ 0, stays at the ends with its notice, and ignores held keys and Alt", () => {
    const notices: string[] = [];
    vi.spyOn(toasts, "info").mockImplementation((text) => void notices.push(text));
    setSize("extraLarge");
    key("=");
    key("+", { shiftKey: true });
    expect(currentSize()).toBe("huge");
    expect(notices).toEqual(["Display size: Huge 150%", "Display size: Huge 150%"]);
    key("-", { repeat: true });
    key("-", { altKey: true });
    expect(currentSize()).toBe("huge");
    key("_", { shiftKey: true });
    expect(currentSize()).toBe("extraLarge");
    key("0");
    expect(currentSize()).toBe("default");
    expect(notices.at(-1)).toBe("Display size: Default 100%");
    expect(notices).toHaveLength(4);
  });
});
