// One row of the lines table. A row draws again only when what it shows changed (its line,
// place, figures, stock, marks, columns or drag position), so a keystroke elsewhere on the
// bill does not redraw a long bill's every row. What a row does goes through `act`, which
// always holds the pane's latest handlers.
import { memo, type CSSProperties, type KeyboardEvent, type MouseEvent, type PointerEvent, type RefObject } from "react";
import { formatMoney, type Money } from "../../../../data/money";
import { type Quantity } from "../../../../data/qty";
import type { Discount } from "../../model/documentTotals";
import { netUnitPrice, type DraftLine } from "../../model/draftModel";
import { DiscountCell, QtyCell, RateCell } from "./LineCells";
import { discountShown } from "./lineText";
import { OwnerMarks } from "./ProductPicker";

export interface RowActions {
  rowKey(e: KeyboardEvent<HTMLTableRowElement>, line: DraftLine, index: number): void;
  rowClick(e: MouseEvent<HTMLTableRowElement>, line: DraftLine): void;
  rowRef(key: string, el: HTMLTableRowElement | null): void;
  qtyRef(key: string, el: HTMLInputElement | null): void;
  live(key: string, qty: Quantity | null): void;
  commitQty(line: DraftLine, qty: Quantity | null): void;
  commitRate(line: DraftLine, price: Money): void;
  rateBad(key: string, bad: boolean): void;
  commitDiscount(line: DraftLine, discount: Discount | undefined): void;
  focusRow(key: string): void;
  remove(line: DraftLine): void;
  move(line: DraftLine, step: -1 | 1): void;
  grip(key: string): {
    onPointerDown(e: PointerEvent<HTMLElement>): void;
    onPointerMove(e: PointerEvent<HTMLElement>): void;
    onPointerUp(): void;
    onPointerCancel(): void;
  };
}

export interface LineRowProps {
  act: RefObject<RowActions | null>;
  line: DraftLine;
  index: number;
  name: string;
  notes: string;
  net: Money;
  struck: boolean;
  marks: string;
  stockText: string;
  stockClass: string;
  stockColumn: boolean;
  // null: no discount column; true: an editable cell; false: the discount as text.
  discountCell: boolean | null;
  // null: no tax column.
  taxNames: string | null;
  dragStyle: CSSProperties | undefined;
  markBefore: boolean;
  markAfter: boolean;
  // Under the quantity: what the line may take, and why a save stopped at it.
  qtyHint?: string | null;
  qtyError?: string | null;
}

const MARK_SEP = "\u0000";
export const joinMarks = (names: string[]) => names.join(MARK_SEP);

function sameRow(a: LineRowProps, b: LineRowProps): boolean {
  for (const k of Object.keys(a) as (keyof LineRowProps)[]) {
    if (k === "dragStyle") {
      if (JSON.stringify(a.dragStyle) !== JSON.stringify(b.dragStyle)) return false;
    } else if (a[k] !== b[k]) return false;
  }
  return true;
}

function LineRowView(p: LineRowProps) {
  const { line, index, name } = p;
  const act = () => p.act.current!;
  const grip = {
    onPointerDown: (e: PointerEvent<HTMLElement>) => act().grip(line.key).onPointerDown(e),
    onPointerMove: (e: PointerEvent<HTMLElement>) => act().grip(line.key).onPointerMove(e),
    onPointerUp: () => act().grip(line.key).onPointerUp(),
    onPointerCancel: () => act().grip(line.key).onPointerCancel(),
  };
  return (
    <tr
      data-line-row
      ref={(el) => act().rowRef(line.key, el)}
      tabIndex={0}
      aria-label={name}
      style={p.dragStyle}
      className={`border-b border-line align-top outline-none last:border-0 focus-visible:bg-accent/10 ${
        p.markBefore ? "shadow-[inset_0_2px_0_0_var(--color-accent)]" : ""
      } ${p.markAfter ? "shadow-[inset_0_-2px_0_0_var(--color-accent)]" : ""}`}
      onKeyDown={(e) => act().rowKey(e, line, index)}
      onClick={(e) => act().rowClick(e, line)}
    >
      <td className="px-2 py-1.5 text-muted">{index + 1}</td>
      <td className="w-full min-w-36 px-2 py-1.5">
        <div className="flex flex-wrap items-center gap-1">
          <span className="font-medium">{name}</span>
          {line.service && <span className="rounded bg-line px-1 text-xs">Service</span>}
          <OwnerMarks names={p.marks ? p.marks.split(MARK_SEP) : []} />
        </div>
        {p.notes && <div className="text-xs text-muted">{p.notes}</div>}
        {line.productId && line.listRate !== undefined && (
          <div className={`text-xs text-muted ${p.struck ? "line-through" : ""}`} title="The price before the cut">
            {formatMoney(line.listRate)}
          </div>
        )}
      </td>
      {p.stockColumn && (
        <td className={`whitespace-nowrap px-2 py-1.5 text-right tabular-nums ${p.stockClass}`}>{p.stockText}</td>
      )}
      <td className="px-2 py-1">
        <QtyCell
          id={`line-qty-${line.key}`}
          name={name}
          qty={line.qty}
          inputRef={(el) => act().qtyRef(line.key, el)}
          onLive={(qty) => act().live(line.key, qty)}
          onCommit={(qty) => act().commitQty(line, qty)}
          onDone={() => act().focusRow(line.key)}
          describedBy={p.qtyHint || p.qtyError ? `line-qty-note-${line.key}` : undefined}
          invalid={!!p.qtyError}
        />
        {(p.qtyHint || p.qtyError) && (
          <div id={`line-qty-note-${line.key}`} className="mt-0.5 text-xs">
            {p.qtyError ? <p className="font-medium text-danger">{p.qtyError}</p> : <p className="text-muted">{p.qtyHint}</p>}
          </div>
        )}
      </td>
      <td className="px-2 py-1">
        <RateCell
          id={`line-rate-${line.key}`}
          name={name}
          price={netUnitPrice(line)}
          onBad={(bad) => act().rateBad(line.key, bad)}
          onCommit={(price) => act().commitRate(line, price)}
          onDone={() => act().focusRow(line.key)}
        />
      </td>
      {p.discountCell !== null && (
        <td className="px-2 py-1">
          {p.discountCell ? (
            <DiscountCell
              id={`line-discount-${line.key}`}
              name={name}
              discount={line.discount}
              onCommit={(discount) => act().commitDiscount(line, discount)}
              onDone={() => act().focusRow(line.key)}
            />
          ) : (
            <span className="tabular-nums">{discountShown(line.discount)}</span>
          )}
        </td>
      )}
      {p.taxNames !== null && <td className="px-2 py-1.5">{p.taxNames}</td>}
      <td className="whitespace-nowrap px-2 py-1.5 text-right tabular-nums">{formatMoney(p.net)}</td>
      <td className="px-2 py-1">
        <div className="flex gap-1">
          <button type="button" className="btn px-2" aria-label="Remove line" title="Remove line" onClick={() => act().remove(line)}>
            ×
          </button>
          <button
            type="button"
            className="btn cursor-grab touch-none px-2"
            aria-label="Move line"
            title="Move line"
            {...grip}
            onKeyDown={(e) => {
              if (e.altKey && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
                e.preventDefault();
                act().move(line, e.key === "ArrowUp" ? -1 : 1);
              }
            }}
          >
            ⠿
          </button>
        </div>
      </td>
    </tr>
  );
}

export const LineRow = memo(LineRowView, sameRow);
