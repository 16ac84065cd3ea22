// The on-screen keypad of a touch till: a dialog titled with the field's label, a display
// with a caret and the keys a number field takes. The keyboard works too. While a scanner
// types a code into it, the display is kept as it was before the burst began and put back
// when the burst is undone ("number" scan mark).
import { useEffect, useRef, useState } from "react";
import { Dialog } from "./Dialog";
import {
  keyboardKey,
  keypadPress,
  keypadValue,
  openKeypad,
  type KeypadKey,
  type KeypadRules,
  type KeypadState,
} from "./keypadModel";
import { NUMBER_TEXT } from "./look";

export interface KeypadResult {
  value: number | null;
  text: string;
  percent: boolean;
}

export function Keypad(
  p: KeypadRules & {
    open: boolean;
    label: string;
    text: string;
    percent?: boolean;
    quick?: { label: string; value: number };
    onSubmit: (result: KeypadResult) => void;
    onCancel: () => void;
  },
) {
  const [state, setState] = useState<KeypadState>(() => openKeypad(p.text, p.percent));
  const submitted = useRef(false);
  const beforeBurst = useRef<KeypadState | null>(null);
  const latest = useRef(state);
  latest.current = state;

  useEffect(() => {
    if (p.open) {
      setState(openKeypad(p.text, p.percent));
      submitted.current = false;
    }
    // Opening starts from the field's text; later changes of it do not reach an open keypad.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);

  // The scanner tells the keypad's container when a run of keys starts and when it undoes it.
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!container) return;
    const start = () => (beforeBurst.current = latest.current);
    const undo = () => {
      if (beforeBurst.current) setState(beforeBurst.current);
      beforeBurst.current = null;
    };
    container.addEventListener("scanburststart", start);
    container.addEventListener("scanburstundo", undo);
    return () => {
      container.removeEventListener("scanburststart", start);
      container.removeEventListener("scanburstundo", undo);
    };
  }, [container]);

  const rules: KeypadRules = { codec: p.codec, percentMax: p.percentMax };
  const { valid, value } = keypadValue(state, rules);
  const press = (key: KeypadKey) => setState((s) => keypadPress(s, key, rules));
  const ok = () => {
    if (!valid || submitted.current) return;
    submitted.current = true;
    p.onSubmit({ value, text: state.text, percent: state.percent });
  };

  const key = (k: KeypadKey, label: string, name = label, disabled = false) => (
    <button
      key={k}
      type="button"
      aria-label={name}
      disabled={disabled}
      className="btn h-12 text-lg"
      onClick={() => press(k)}
    >
      {label}
    </button>
  );
  const decimals = p.codec.decimals > 0 || (state.percent && p.percentMax !== undefined);

  return (
    <Dialog open={p.open} title={p.label} onClose={p.onCancel}>
      <div
        ref={setContainer}
        data-scan="number"
        tabIndex={-1}
        className="flex flex-col gap-2 outline-none"
        onKeyDown={(e) => {
          const k = keyboardKey(e);
          if (k === null) return;
          e.preventDefault();
          if (k === "ok") ok();
          else press(k);
        }}
      >
        <output
          aria-label="Display"
          aria-live="polite"
          aria-invalid={!valid}
          className={`block rounded-md border border-field-line bg-field px-3 py-2 text-2xl ${NUMBER_TEXT} ${
            valid ? "" : "border-danger"
          }`}
        >
          <span className={state.fresh ? "rounded bg-accent/20" : ""}>{state.text}</span>
          {state.percent && "%"}
          <span aria-hidden className="ml-0.5 animate-pulse">
            |
          </span>
        </output>
        <p role="alert" className="min-h-5 text-xs font-medium text-danger">
          {valid ? "" : "Not a valid number"}
        </p>
        <div className="grid grid-cols-3 gap-2">
          {(["7", "8", "9", "4", "5", "6", "1", "2", "3"] as const).map((d) => key(d, d))}
          {key(".", ".", "Decimal point", !decimals)}
          {key("0", "0")}
          {key("back", "⌫", "Backspace")}
        </div>
        <div className="flex flex-wrap gap-2">
          {p.percentMax !== undefined && (
            <button
              type="button"
              className={state.percent ? "btn-primary" : "btn"}
              aria-pressed={state.percent}
              onClick={() => press("percent")}
            >
              %
            </button>
          )}
          {p.codec.negative && !state.percent && key("sign", "+/-")}
          {p.quick && (
            <button
              type="button"
              className="btn"
              onClick={() => setState((s) => ({ ...s, text: p.codec.plain(p.quick!.value), fresh: false }))}
            >
              {p.quick.label}
            </button>
          )}
          {key("clear", "Clear")}
        </div>
        <div className="mt-1 flex justify-end gap-2">
          <button type="button" className="btn" onClick={p.onCancel}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={!valid} onClick={ok}>
            OK
          </button>
        </div>
      </div>
    </Dialog>
  );
}
