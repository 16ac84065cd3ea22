// The kit's text boxes: free text, digits (a PIN shows dots), a phone number, and a text
// area, each in its field frame (label above, refusal or hint under it). Every box takes
// only what its data holds: a keystroke beyond the limit is not taken, and a longer text
// pasted in stays as given, is refused under the field and marks the field invalid, so
// the form will not save it.
import { Search } from "lucide-react";
import type { KeyboardEvent, Ref } from "react";
import { errorText, fillText } from "../../strings/messages";
import { describedBy, FieldFrame, useFieldIds, type FieldText } from "./FieldFrame";
import { useInvalidMark } from "./invalidFields";
import { FIELD_BOX, TEXT_AREA_BOX } from "./look";
import { cleanDigits, cleanPhone, cleanText, MAX_NUMBER_DIGITS, PHONE_MAX, type Cleaned } from "./numberText";

interface BoxProps extends FieldText {
  value: string;
  onChange: (text: string) => void;
  // The field's id (also its id in the form's invalid-field register).
  id?: string;
  placeholder?: string;
  disabled?: boolean;
  autoFocus?: boolean;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
  inputRef?: Ref<HTMLInputElement>;
  // The box drives a list of choices shown under it (the go-to palette): it is read as
  // a combobox controlling that list.
  listId?: string;
}

// The refusal of a value held by a box: its key and the limit it names.
function refusalOf(refused: string | null, max: number): string | null {
  return refused === null ? null : fillText(errorText({ code: refused }), { max });
}

function useBox(p: BoxProps, refused: string | null, max: number) {
  const { id, messageId } = useFieldIds(p.id);
  // A refused value holds the form's save, with or without an id of the caller's.
  useInvalidMark(id, refused !== null);
  const error = refusalOf(refused, max) ?? p.error ?? null;
  const frame = { ...p, error };
  return { id, messageId, error, frame, describedBy: describedBy(frame, messageId) };
}

function Box(
  p: BoxProps & {
    max: number;
    clean: (prev: string, next: string) => Cleaned;
    type?: "text" | "email" | "search" | "password" | "tel";
    inputMode?: "text" | "numeric" | "tel" | "email" | "search";
    autoComplete?: string;
  },
) {
  // What the value holds beyond the limit is refused until it is shortened.
  const refused = p.clean("", p.value).refused;
  const box = useBox(p, refused, p.max);
  return (
    <FieldFrame {...box.frame} id={box.id} messageId={box.messageId}>
      <input
        ref={p.inputRef}
        id={box.id}
        className={FIELD_BOX}
        type={p.type ?? "text"}
        inputMode={p.inputMode}
        autoComplete={p.autoComplete}
        placeholder={p.placeholder}
        disabled={p.disabled}
        autoFocus={p.autoFocus}
        aria-invalid={box.error !== null}
        aria-describedby={box.describedBy}
        {...(p.listId && { role: "combobox", "aria-expanded": true, "aria-controls": p.listId, "aria-autocomplete": "list" as const })}
        value={p.value}
        onChange={(e) => p.onChange(p.clean(p.value, e.target.value).text)}
        onKeyDown={p.onKeyDown}
      />
    </FieldFrame>
  );
}

export function TextField(
  p: BoxProps & { maxLength: number; type?: "text" | "email" | "search"; autoComplete?: string },
) {
  return <Box {...p} max={p.maxLength} clean={(prev, next) => cleanText(prev, next, p.maxLength)} />;
}

// Digits only; `secret` shows dots (a PIN), which also keeps scanned codes out of it.
export function DigitsField(p: BoxProps & { maxLength?: number; secret?: boolean }) {
  const max = p.maxLength ?? MAX_NUMBER_DIGITS;
  return (
    <Box
      {...p}
      max={max}
      clean={(prev, next) => cleanDigits(prev, next, max)}
      type={p.secret ? "password" : "text"}
      inputMode="numeric"
      autoComplete="off"
    />
  );
}

export function PhoneField(p: BoxProps) {
  return <Box {...p} max={PHONE_MAX} clean={cleanPhone} type="tel" inputMode="tel" />;
}

export function TextAreaField(
  p: Omit<BoxProps, "onKeyDown" | "inputRef"> & { maxLength: number; rows?: number },
) {
  const refused = cleanText("", p.value, p.maxLength).refused;
  const box = useBox(p, refused, p.maxLength);
  return (
    <FieldFrame {...box.frame} id={box.id} messageId={box.messageId}>
      <textarea
        id={box.id}
        className={TEXT_AREA_BOX}
        rows={p.rows ?? 3}
        placeholder={p.placeholder}
        disabled={p.disabled}
        autoFocus={p.autoFocus}
        aria-invalid={box.error !== null}
        aria-describedby={box.describedBy}
        value={p.value}
        onChange={(e) => p.onChange(cleanText(p.value, e.target.value, p.maxLength).text)}
      />
    </FieldFrame>
  );
}

// A search is a few words; a longer paste is refused like any long text.
export const SEARCH_MAX = 100;

// A list's search box: the magnifier inside the field, its label read by assistive
// technology only (the placeholder says the same).
export function SearchField(
  p: Omit<BoxProps, "labelHidden" | "hint"> & { className?: string },
) {
  const refused = cleanText("", p.value, SEARCH_MAX).refused;
  const box = useBox({ ...p, labelHidden: true }, refused, SEARCH_MAX);
  return (
    <FieldFrame {...box.frame} id={box.id} messageId={box.messageId} className={p.className}>
      <span className="relative block">
        <Search aria-hidden className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted" />
        <input
          ref={p.inputRef}
          id={box.id}
          type="search"
          className={`${FIELD_BOX} pl-8`}
          placeholder={p.placeholder}
          disabled={p.disabled}
          autoFocus={p.autoFocus}
          aria-invalid={box.error !== null}
          aria-describedby={box.describedBy}
          value={p.value}
          onChange={(e) => p.onChange(cleanText(p.value, e.target.value, SEARCH_MAX).text)}
          onKeyDown={p.onKeyDown}
        />
      </span>
    </FieldFrame>
  );
}
