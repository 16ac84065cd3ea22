// What the on-screen keypad's keys do to its display, apart from drawing: a fresh display
// (just opened on a value) gives way to the first key; a digit the field's cleaning would
// change is not taken; the decimal point starts "0." on an empty or bare-sign text.
import type { NumberCodec } from "./numberText";
import { percentCodec } from "./numberText";

export interface KeypadState {
  text: string;
  fresh: boolean;
  percent: boolean;
}

export interface KeypadRules {
  codec: NumberCodec;
  // The field offers percent mode, up to this many basis points.
  percentMax?: number;
}

export type KeypadKey = "0" | "1" | "2" | "3" | "4" | "5" | "6" | "7" | "8" | "9" | "." | "back" | "clear" | "sign" | "percent";

export const openKeypad = (text: string, percent = false): KeypadState => ({ text, fresh: text !== "", percent });

/** The codec the display is read with: the percent codec while in percent mode. */
export const activeCodec = (state: KeypadState, rules: KeypadRules): NumberCodec =>
  state.percent && rules.percentMax !== undefined ? percentCodec(rules.percentMax) : rules.codec;

export function keypadPress(state: KeypadState, key: KeypadKey, rules: KeypadRules): KeypadState {
  const codec = activeCodec(state, rules);
  const base = state.fresh ? "" : state.text;
  if (/^[0-9]$/.test(key)) {
    const next = base + key;
    const cleaned = codec.clean(base, next);
    if (cleaned.refused !== null || cleaned.text !== next) return state;
    return { ...state, text: next, fresh: false };
  }
  switch (key) {
    case ".": {
      if (codec.decimals === 0 || base.includes(".")) return state;
      return { ...state, text: base === "" || base === "-" ? `${base}0.` : `${base}.`, fresh: false };
    }
    case "back":
      return { ...state, text: state.text.slice(0, -1), fresh: false };
    case "clear":
      return { ...state, text: "", fresh: false };
    case "sign": {
      if (!codec.negative) return state;
      const text = state.text.startsWith("-") ? state.text.slice(1) : `-${state.text}`;
      return { ...state, text, fresh: false };
    }
    case "percent":
      return rules.percentMax === undefined ? state : { ...state, percent: !state.percent };
  }
  return state;
}

/** Whether the display holds a number the field takes, and that number (null: empty). */
export function keypadValue(state: KeypadState, rules: KeypadRules): { valid: boolean; value: number | null } {
  if (state.text === "") return { valid: true, value: null };
  try {
    return { valid: true, value: activeCodec(state, rules).parse(state.text) };
  } catch {
    return { valid: false, value: null };
  }
}

/** The key a keyboard key stands for; null for any other key or one held with Ctrl, Alt or Meta. */
export function keyboardKey(e: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean }): KeypadKey | "ok" | null {
  if (e.ctrlKey || e.altKey || e.metaKey) return null;
  if (/^[0-9]$/.test(e.key)) return e.key as KeypadKey;
  if (e.key === "." || e.key === ",") return ".";
  if (e.key === "-") return "sign";
  if (e.key === "Backspace") return "back";
  if (e.key === "Delete") return "clear";
  if (e.key === "Enter") return "ok";
  return null;
}
