// The number fields: money, quantity and percent. Not focused they show the value's
// display text; focused, the plain text being edited. Every change is cleaned, and a
// text that does not parse (or that holds more than the field takes) stays on screen as
// given, is marked invalid, and shows its refusal under the field.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { DomainError } from "../../data/domainError";
import { errorText } from "../../strings/messages";
import { FieldFrame } from "./FieldFrame";
import { useInvalidMark } from "./invalidFields";
import { FIELD_BOX, NUMBER_TEXT } from "./look";
import { moneyCodec, NOT_A_NUMBER, percentCodec, qtyCodec, type NumberCodec } from "./numberText";
import { useDisplayPrefs } from "../displayPrefs";
import { Keypad } from "./Keypad";
import { setFieldText } from "./scanner";

export interface NumberFieldProps {
  label: string;
  value: number | null;
  onChange: (value: number | null, invalid: boolean) => void;
  // The field's id in the form's invalid-field register.
  id?: string;
  disabled?: boolean;
  placeholder?: string;
  // A refusal from a save, shown under the field.
  error?: string | null;
  hint?: string;
  // The label is read by assistive technology only (a field inside a table row).
  labelHidden?: boolean;
  // A value the keypad offers with one key (a touch till's "exact amount").
  quick?: { label: string; value: number };
  // The form's own text for a text that does not parse, instead of the refusal's.
  invalidText?: string;
  autoFocus?: boolean;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
}

export interface EditState {
  text: string;
  refused: string | null;
}

/** Cleans a change and reads it: the new edit text, its value, and the refusal key. */
export function editNumber(
  codec: NumberCodec,
  prev: string,
  typed: string,
): { text: string; value: number | null; invalid: string | null } {
  const cleaned = codec.clean(prev, typed);
  if (cleaned.refused) return { text: cleaned.text, value: null, invalid: cleaned.refused };
  if (cleaned.text === "") return { text: "", value: null, invalid: null };
  try {
    return { text: cleaned.text, value: codec.parse(cleaned.text), invalid: null };
  } catch (e) {
    return { text: cleaned.text, value: null, invalid: e instanceof DomainError ? e.code : "money.invalid" };
  }
}

/** Whether an edit text already means a value (an empty text means 0). */
export function textMeans(codec: NumberCodec, text: string, value: number | null): boolean {
  if (text === "") return value === null || value === 0;
  try {
    return codec.parse(text) === value;
  } catch {
    return false;
  }
}

function textParses(codec: NumberCodec, text: string): boolean {
  try {
    codec.parse(text);
    return true;
  } catch {
    return false;
  }
}

export function NumberField(p: NumberFieldProps & { codec: NumberCodec; inputMode?: "decimal" | "numeric" }) {
  const autoId = useId();
  const [focused, setFocused] = useState(false);
  const [edit, setEdit] = useState<{ text: string; invalid: string | null } | null>(null);
  const lastValue = useRef(p.value);
  const input = useRef<HTMLInputElement | null>(null);
  // Entering the field with its whole text selected (as Tab does) keeps it selected once the
  // text turns plain, so what is typed replaces the amount instead of joining it.
  const selectPlain = useRef(false);
  useLayoutEffect(() => {
    if (!focused || !selectPlain.current) return;
    selectPlain.current = false;
    input.current?.select();
  }, [focused]);
  // On a touch till a click opens the keypad instead of the system keyboard.
  const touch = useDisplayPrefs().terminal === "touch";
  const [keypad, setKeypad] = useState(false);

  // A value changed from outside replaces the edit text, unless the text already means it
  // or does not parse (then the user's text stays).
  useEffect(() => {
    if (lastValue.current === p.value) return;
    lastValue.current = p.value;
    setEdit((e) => {
      if (!e || textMeans(p.codec, e.text, p.value) || (e.text !== "" && !textParses(p.codec, e.text))) return e;
      return { text: p.value === null ? "" : p.codec.plain(p.value), invalid: null };
    });
  }, [p.value, p.codec]);

  const invalid = edit?.invalid ?? null;
  useInvalidMark(p.id, invalid !== null);

  const shown = focused
    ? (edit?.text ?? (p.value === null ? "" : p.codec.plain(p.value)))
    : invalid !== null
      ? (edit?.text ?? "")
      : p.value === null
        ? ""
        : p.codec.pretty(p.value);
  // A text that is no number, or a minus the field does not take, says so whatever the
  // form's own text for a bad amount.
  const message =
    invalid !== null
      ? invalid === NOT_A_NUMBER || invalid === p.codec.rule.negativeKey
        ? errorText({ code: invalid })
        : (p.invalidText ?? errorText({ code: invalid }))
      : (p.error ?? null);
  const messageId = `${p.id ?? autoId}-message`;

  return (
    <FieldFrame
      label={p.label}
      labelHidden={p.labelHidden}
      hint={p.hint}
      error={message}
      id={p.id ?? autoId}
      messageId={messageId}
    >
      <input
        ref={input}
        id={p.id ?? autoId}
        className={`${FIELD_BOX} ${NUMBER_TEXT}`}
        aria-invalid={message !== null}
        aria-describedby={message || p.hint ? messageId : undefined}
        inputMode={touch ? "none" : (p.inputMode ?? "decimal")}
        aria-haspopup={touch ? "dialog" : undefined}
        onClick={() => touch && !p.disabled && setKeypad(true)}
        onKeyDown={p.onKeyDown}
        disabled={p.disabled}
        autoFocus={p.autoFocus}
        placeholder={p.placeholder}
        value={shown}
        onFocus={(e) => {
          const el = e.currentTarget;
          selectPlain.current = el.value !== "" && el.selectionStart === 0 && el.selectionEnd === el.value.length;
          setFocused(true);
          setEdit((e) => e ?? { text: p.value === null ? "" : p.codec.plain(p.value), invalid: null });
        }}
        onBlur={() => {
          setFocused(false);
          // A valid text is shown formatted again; an invalid one stays as typed.
          setEdit((e) => (e && e.invalid !== null ? e : null));
        }}
        onChange={(e) => {
          const prev = edit?.text ?? "";
          const next = editNumber(p.codec, prev, e.target.value);
          setEdit({ text: next.text, invalid: next.invalid });
          lastValue.current = next.value;
          p.onChange(next.value, next.invalid !== null);
        }}
      />
      {touch && (
        <Keypad
          open={keypad}
          label={p.label}
          codec={p.codec}
          text={edit?.text ?? (p.value === null ? "" : p.codec.plain(p.value))}
          quick={p.quick}
          onCancel={() => setKeypad(false)}
          onSubmit={(result) => {
            setKeypad(false);
            // The text goes in as if typed, so the field cleans, reads and reports it.
            if (input.current) setFieldText(input.current, result.text);
          }}
        />
      )}
    </FieldFrame>
  );
}

export function MoneyField(p: NumberFieldProps & { allowNegative?: boolean }) {
  const [codec] = useState(() => moneyCodec(p.allowNegative ?? false));
  return <NumberField {...p} codec={codec} />;
}

export function QuantityField(p: NumberFieldProps) {
  return <NumberField {...p} codec={qtyCodec} />;
}

export function PercentField(p: NumberFieldProps & { max?: number }) {
  const [codec] = useState(() => percentCodec(p.max ?? 10000));
  return <NumberField {...p} codec={codec} />;
}
