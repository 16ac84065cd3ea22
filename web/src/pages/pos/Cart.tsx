// The till's cart: the list of the sale's lines, each row drawn again only when its own
// figures change, and the active line kept in view inside the cart's own scroller.
import { memo, useEffect, useRef, useState } from "react";
import { formatMoney, type Money } from "../../data/money";
import { formatQty, type Quantity } from "../../data/qty";
import { QuantityField } from "../../shell/kit/NumberField";
import { lineNote, QTY_ABOVE_ZERO, type DraftLine } from "../documents/public";
import type { CartTracking } from "./queries";

export function Cart(p: {
  lines: readonly DraftLine[];
  amounts: readonly { amount: Money }[];
  active: string | null;
  stockOf: (line: DraftLine) => { onHand: Quantity; unit: string } | undefined;
  trackOf: (line: DraftLine) => CartTracking | undefined;
  invalid: Record<string, boolean>;
  act: CartActs;
}) {
  return (
    // Contained, and its rows below the fold skipped until scrolled to: a long sale costs a
    // key typed elsewhere on the till no layout of rows nobody sees.
    <ul aria-label="Cart" className="flex min-h-16 flex-1 flex-col gap-1 overflow-y-auto overscroll-contain [contain:strict]">
      {p.lines.length === 0 && <li className="p-3 text-center text-sm text-muted">Scan or pick a product</li>}
      {p.lines.map((line, i) => (
        <CartLine
          key={line.key}
          line={line}
          index={i}
          amount={p.amounts[i]?.amount ?? 0}
          active={p.active === line.key}
          stock={p.stockOf(line)}
          track={p.trackOf(line)}
          invalid={!!p.invalid[line.key]}
          act={p.act}
        />
      ))}
    </ul>
  );
}

// What a cart row may do, one object for the page's life calling this draw's functions, so
// that a row is drawn again only when its own figures change (a key in the cash box draws
// no row of a long cart).
export function useCartActs(acts: CartActs): CartActs {
  const latestActs = useRef<CartActs | null>(null);
  latestActs.current = acts;
  const [cartActs] = useState<CartActs>(() => ({
    select: (key) => latestActs.current!.select(key),
    remove: (key) => latestActs.current!.remove(key),
    setQty: (line, qty, bad) => latestActs.current!.setQty(line, qty, bad),
    leaveQty: (key) => latestActs.current!.leaveQty(key),
    pick: (key, what) => latestActs.current!.pick(key, what),
    register: (key, el) => latestActs.current!.register(key, el),
  }));
  return cartActs;
}

// The active line stays in view inside the cart's own scroller. Answers the rows' register.
export function useActiveInView(active: string | null, count: number) {
  const lineRefs = useRef(new Map<string, HTMLLIElement>());
  useEffect(() => {
    if (active) lineRefs.current.get(active)?.scrollIntoView?.({ block: "nearest" });
  }, [active, count]);
  return (key: string, el: HTMLLIElement | null) => {
    if (el) lineRefs.current.set(key, el);
    else lineRefs.current.delete(key);
  };
}

export interface CartActs {
  select(key: string): void;
  remove(key: string): void;
  setQty(line: DraftLine, qty: Quantity | null, bad: boolean): void;
  leaveQty(key: string): void;
  pick(key: string, what: "serials" | "batches"): void;
  register(key: string, el: HTMLLIElement | null): void;
}

// One line of the cart: its name, note and stock, the quantity box, rate and amount, and the
// serial and batch pickers of products that track them.
export const CartLine = memo(function CartLine(p: {
  line: DraftLine;
  index: number;
  amount: Money;
  active: boolean;
  stock: { onHand: Quantity; unit: string } | undefined;
  track: CartTracking | undefined;
  invalid: boolean;
  act: CartActs;
}) {
  const { line, index: i, act, stock: st, track } = p;
  const name = line.description.split("\n")[0];
  const note = lineNote(line)
    .split("\n")
    .filter(Boolean)
    .join(" | ");
  return (
    <li
      ref={(el) => act.register(line.key, el)}
      aria-label={name}
      aria-current={p.active ? "true" : undefined}
      className={`shrink-0 rounded border px-1.5 py-1 [contain-intrinsic-size:auto_4.75rem] [content-visibility:auto] ${p.active ? "border-accent" : "border-line"}`}
      onClick={() => act.select(line.key)}
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium" title={name}>
            {name}
          </div>
          {(note || st) && (
            <div className="flex gap-2 text-xs">
              {st && (
                <span className={`shrink-0 ${st.onHand < 0 ? "text-danger" : "text-muted"}`}>
                  Stock {formatQty(st.onHand)} {st.unit}
                </span>
              )}
              {note && <span className="min-w-0 truncate text-muted">{note}</span>}
            </div>
          )}
        </div>
        <button type="button" aria-label={`Remove ${name}`} className="btn px-2" onClick={() => act.remove(line.key)}>
          ×
        </button>
      </div>
      <div className="mt-1 grid grid-cols-[7rem_1fr_1fr] items-start gap-2">
        <div onBlur={() => act.leaveQty(line.key)}>
          <QuantityField
            id={`till-qty-${i}`}
            label="Quantity"
            labelHidden
            value={line.qty}
            error={p.invalid ? QTY_ABOVE_ZERO : null}
            onChange={(v, bad) => act.setQty(line, v, bad)}
          />
        </div>
        <div className="pt-1.5 text-right text-sm tabular-nums">
          <span className="sr-only">Rate </span>
          <span className="text-xs text-muted">@ </span>
          {formatMoney(line.rate)}
        </div>
        <div className="pt-1.5 text-right text-sm font-medium tabular-nums">
          <span aria-label={`Amount of line ${i + 1}`}>{formatMoney(p.amount)}</span>
        </div>
      </div>
      {(track?.trackSerials || (track && track.batchMode !== "off")) && (
        <div className="mt-1 flex gap-2">
          {track.trackSerials && (
            <button type="button" className="btn text-xs" onClick={() => act.pick(line.key, "serials")}>
              Serials ({line.serialIds?.length ?? 0})
            </button>
          )}
          {track.batchMode !== "off" && (
            <button type="button" className="btn text-xs" onClick={() => act.pick(line.key, "batches")}>
              Batches ({line.batchPicks?.length ?? 0})
            </button>
          )}
        </div>
      )}
    </li>
  );
});
