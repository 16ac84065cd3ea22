// The editable cells of a line: quantity with its minus and plus buttons, the rate and the
// discount. Each holds its text while focused and commits on blur; a text that does not
// read marks the cell and the form's register, and is never applied.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { parseMoney, type Money } from "../../../../data/money";
import { formatQty, parseQty, type Quantity } from "../../../../data/qty";
import { useInvalidMark } from "../../../../shell/kit/invalidFields";
import { FIELD_BOX, NUMBER_TEXT } from "../../../../shell/kit/look";
import { Keypad } from "../../../../shell/kit/Keypad";
import { moneyCodec, moneyPlain, qtyCodec } from "../../../../shell/kit/numberText";
import { useDisplayPrefs } from "../../../../shell/displayPrefs";
import type { Discount } from "../../model/documentTotals";
import { cleanDiscountText, discountText, readDiscountText } from "./lineText";

const CELL = `${FIELD_BOX} ${NUMBER_TEXT} px-1.5 py-1`;
const HOLD_MS = 400;
const REPEAT_MS = 125;

const plainKey = (e: KeyboardEvent) => !e.altKey && !e.ctrlKey && !e.metaKey;

function readQty(text: string): Quantity | null {
  try {
    return parseQty(text);
  } catch {
    return null;
  }
}

// Pressing steps once at once, then again and again while held.
function useHold(step: () => void) {
  const timers = useRef<{ wait?: ReturnType<typeof setTimeout>; beat?: ReturnType<typeof setInterval> }>({});
  const latest = useRef(step);
  latest.current = step;
  const stop = () => {
    clearTimeout(timers.current.wait);
    clearInterval(timers.current.beat);
    timers.current = {};
  };
  useEffect(() => stop, []);
  return {
    onPointerDown: (e: React.PointerEvent) => {
      if (e.pointerType === "mouse" && e.button !== 0) return;
      e.preventDefault();
      // A field being typed in commits first; if that opened a dialog, nothing steps.
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      if (document.querySelector('[role="dialog"],[role="alertdialog"]')) return;
      latest.current();
      timers.current.wait = setTimeout(() => {
        timers.current.beat = setInterval(() => latest.current(), REPEAT_MS);
      }, HOLD_MS);
    },
    onPointerUp: stop,
    onPointerLeave: stop,
    onPointerCancel: stop,
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        latest.current();
      }
    },
  };
}

// On a touch terminal a cell opens the on-screen keypad instead of the system keyboard.
function useCellKeypad() {
  const touch = useDisplayPrefs().terminal === "touch";
  const [open, setOpen] = useState(false);
  const field = touch
    ? { inputMode: "none" as const, "aria-haspopup": "dialog" as const, onClick: () => setOpen(true) }
    : { inputMode: "decimal" as const };
  return { touch, open, setOpen, field };
}

export function QtyCell(p: {
  id: string;
  name: string;
  qty: Quantity;
  onCommit: (qty: Quantity | null) => void;
  onLive?: (qty: Quantity | null) => void;
  onDone?: () => void;
  inputRef?: (el: HTMLInputElement | null) => void;
  // The id of the text under the cell, and whether it says the quantity is refused.
  describedBy?: string;
  invalid?: boolean;
}) {
  const [text, setText] = useState<string | null>(null);
  const invalid = text !== null && text.trim() !== "" && readQty(text) === null;
  useInvalidMark(p.id, invalid);
  const step = (units: number) => {
    const next = Math.max(1000, p.qty + units * 1000);
    if (next !== p.qty) p.onCommit(next);
  };
  const minus = useHold(() => step(-1));
  const plus = useHold(() => step(1));
  const keypad = useCellKeypad();
  const commit = () => {
    if (text === null || keypad.open) return;
    const value = text.trim() === "" ? null : readQty(text);
    if (invalid) return;
    setText(null);
    p.onLive?.(null);
    if (value !== p.qty) p.onCommit(value);
  };
  return (
    <div className="flex items-center gap-1 whitespace-nowrap">
      <button type="button" className="btn px-2" aria-label={`Less ${p.name}`} disabled={p.qty <= 1000} {...minus}>
        −
      </button>
      <input
        ref={p.inputRef}
        aria-label={`Qty ${p.name}`}
        className={`${CELL} w-20!`}
        {...keypad.field}
        aria-invalid={invalid || p.invalid}
        aria-describedby={p.describedBy}
        value={text ?? formatQty(p.qty)}
        onFocus={(e) => {
          setText(formatQty(p.qty));
          e.currentTarget.select();
        }}
        onChange={(e) => {
          setText(e.target.value);
          p.onLive?.(readQty(e.target.value));
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          if (!plainKey(e)) return;
          if (e.key === "ArrowUp" || e.key === "ArrowDown") {
            e.preventDefault();
            e.stopPropagation();
            const now = (text !== null ? readQty(text) : p.qty) ?? p.qty;
            const next = Math.max(1000, now + (e.key === "ArrowUp" ? 1000 : -1000));
            setText(formatQty(next));
            p.onLive?.(next);
          } else if (e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            p.onDone?.();
          }
        }}
      />
      <button type="button" className="btn px-2" aria-label={`More ${p.name}`} {...plus}>
        +
      </button>
      {keypad.touch && (
        <Keypad
          open={keypad.open}
          label={`Qty ${p.name}`}
          codec={qtyCodec}
          text={formatQty(p.qty)}
          onCancel={() => keypad.setOpen(false)}
          onSubmit={(result) => {
            keypad.setOpen(false);
            setText(null);
            p.onLive?.(null);
            if (result.value !== p.qty) p.onCommit(result.value);
          }}
        />
      )}
    </div>
  );
}

function readMoney(text: string): Money | null {
  try {
    const value = parseMoney(text);
    return value < 0 ? null : value;
  } catch {
    return null;
  }
}

export function RateCell(p: {
  id: string;
  name: string;
  price: Money;
  onCommit: (price: Money) => void;
  onBad: (bad: boolean) => void;
  onDone?: () => void;
}) {
  const [text, setText] = useState<string | null>(null);
  const invalid = text !== null && text.trim() !== "" && readMoney(text) === null;
  useInvalidMark(p.id, invalid);
  const keypad = useCellKeypad();
  const [codec] = useState(() => moneyCodec());
  return (
    <>
    <input
      aria-label={`Rate ${p.name}`}
      className={`${CELL} w-24!`}
      {...keypad.field}
      aria-invalid={invalid}
      value={text ?? moneyPlain(p.price)}
      onFocus={(e) => {
        setText(moneyPlain(p.price));
        e.currentTarget.select();
      }}
      onChange={(e) => {
        setText(e.target.value);
        p.onBad(e.target.value.trim() !== "" && readMoney(e.target.value) === null);
      }}
      onBlur={() => {
        if (text === null || invalid || keypad.open) return;
        setText(null);
        const value = text.trim() === "" ? 0 : readMoney(text)!;
        if (value !== p.price) p.onCommit(value);
      }}
      onKeyDown={(e) => {
        if (plainKey(e) && e.key === "Enter") {
          e.preventDefault();
          e.stopPropagation();
          p.onDone?.();
        }
      }}
    />
    {keypad.touch && (
      <Keypad
        open={keypad.open}
        label={`Rate ${p.name}`}
        codec={codec}
        text={moneyPlain(p.price)}
        onCancel={() => keypad.setOpen(false)}
        onSubmit={(result) => {
          keypad.setOpen(false);
          setText(null);
          p.onBad(false);
          const value = result.value ?? 0;
          if (value !== p.price) p.onCommit(value);
        }}
      />
    )}
    </>
  );
}

export function DiscountCell(p: {
  id: string;
  name: string;
  discount: Discount | undefined;
  onCommit: (discount: Discount | undefined) => void;
  onDone?: () => void;
}) {
  const [text, setText] = useState<string | null>(null);
  const invalid = text !== null && readDiscountText(text) === null;
  useInvalidMark(p.id, invalid);
  // On a touch till the cell opens the on-screen keypad instead of the system keyboard.
  const touch = useDisplayPrefs().terminal === "touch";
  const [keypad, setKeypad] = useState(false);
  const [codec] = useState(() => moneyCodec());
  const same = (a: Discount | undefined, b: Discount | undefined) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
  const apply = (value: Discount | undefined) => {
    if (!same(value, p.discount)) p.onCommit(value);
  };
  return (
    <>
      <input
        aria-label={`Disc. ${p.name}`}
        className={`${CELL} w-20!`}
        inputMode={touch ? "none" : "decimal"}
        aria-haspopup={touch ? "dialog" : undefined}
        aria-invalid={invalid}
        value={text ?? discountText(p.discount)}
        onClick={() => touch && setKeypad(true)}
        onFocus={(e) => {
          setText(discountText(p.discount));
          e.currentTarget.select();
        }}
        onChange={(e) => setText(cleanDiscountText(e.target.value))}
        onBlur={() => {
          if (text === null || invalid || keypad) return;
          setText(null);
          apply(readDiscountText(text) ?? undefined);
        }}
        onKeyDown={(e) => {
          if (plainKey(e) && e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            p.onDone?.();
          }
        }}
      />
      {touch && (
        <Keypad
          open={keypad}
          label="Line discount"
          codec={codec}
          percentMax={10000}
          percent={p.discount?.kind === "percent"}
          text={discountText(p.discount).replace(/%$/, "")}
          onCancel={() => setKeypad(false)}
          onSubmit={(result) => {
            setKeypad(false);
            setText(null);
            if (result.value === null || result.value === 0) apply(undefined);
            else apply(result.percent ? { kind: "percent", bp: result.value } : { kind: "amount", minor: result.value });
          }}
        />
      )}
    </>
  );
}
