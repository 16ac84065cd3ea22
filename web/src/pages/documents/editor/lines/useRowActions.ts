// What the rows of the lines table do: the keys of a focused row (move, open, remove, go up
// and down), a click that opens the line's note, and the cells' commits. The rows draw only
// when they change, so they reach these through `act`, which always holds the latest.
import { useEffect, useRef, type KeyboardEvent, type MouseEvent } from "react";
import type { Money } from "../../../../data/money";
import type { Quantity } from "../../../../data/qty";
import { toasts } from "../../../../shell/toasts";
import type { DraftLine } from "../../model/draftModel";
import type { EditorSession } from "../editorSession";
import type { RowActions } from "./LineRow";
import { BUILD_NOTICE, firstLine, QTY_ABOVE_ZERO, RATE_HINT, TOO_MANY_SERIALS } from "./lineText";
import type { Message } from "./useItemEntry";
import type { ItemLevelSwitch } from "./useItemLevelSwitch";
import type { useLineDrag } from "./useLineDrag";

export function useRowActions(p: {
  s: EditorSession;
  message: Message | null;
  setMessage: (message: Message | null) => void;
  itemLevel: ItemLevelSwitch;
  drag: ReturnType<typeof useLineDrag>;
  // The rows and their quantity boxes as drawn, by line key.
  rowRefs: Map<string, HTMLTableRowElement>;
  qtyRefs: Map<string, HTMLInputElement>;
  focusRow: (key: string | undefined) => void;
  setLive: (change: (live: Record<string, Quantity | null>) => Record<string, Quantity | null>) => void;
  openDetails: (key: string) => void;
  openNote: (key: string) => void;
}) {
  const { s, message, setMessage, itemLevel, drag, rowRefs, qtyRefs, focusRow } = p;
  const { model } = s;
  const lines = model.state.lines;
  const undoIds = useRef<string[]>([]);
  const rateBad = useRef(new Set<string>());

  // Undo toasts still open go when the editor closes.
  useEffect(
    () => () => {
      for (const id of undoIds.current) toasts.dismissUndo(id);
    },
    [],
  );

  const remove = (line: DraftLine) => {
    if (line.buildId) setMessage({ text: BUILD_NOTICE, tone: "info" });
    const at = model.state.lines.findIndex((l) => l.key === line.key);
    s.change((m) => m.removeLine(line.key));
    const id = toasts.undo(`Removed ${firstLine(line)}`, () => s.change((m) => m.restoreLine(line, at)));
    undoIds.current = [...undoIds.current.filter((u) => u !== id), id];
  };

  const move = (line: DraftLine, step: -1 | 1) => {
    if (line.buildId) setMessage({ text: BUILD_NOTICE, tone: "info" });
    s.change((m) => m.moveLine(line.key, step));
    requestAnimationFrame(() => focusRow(line.key));
  };

  const commitQty = (line: DraftLine, qty: Quantity | null) => {
    if (qty === null || qty <= 0) {
      setMessage({ text: QTY_ABOVE_ZERO, tone: "error" });
      return;
    }
    if (Math.max(line.serialIds?.length ?? 0, line.serialNames?.length ?? 0) > Math.floor(qty / 1000)) {
      setMessage({ text: TOO_MANY_SERIALS, tone: "error" });
      return;
    }
    s.change((m) => m.setLineQty(line.key, qty));
    setMessage(null);
  };

  const commitRate = (line: DraftLine, price: Money) => {
    const list = line.listRate ?? line.rate;
    if (line.productId && price < list) {
      itemLevel.ask(() => s.change((m) => m.setLinePrice(line.key, price)));
    } else {
      s.change((m) => m.setLinePrice(line.key, price));
    }
  };

  const onRowKey = (e: KeyboardEvent<HTMLTableRowElement>, line: DraftLine, index: number) => {
    if (e.target !== e.currentTarget) return;
    if (e.altKey && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
      e.preventDefault();
      move(line, e.key === "ArrowUp" ? -1 : 1);
      return;
    }
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === "ArrowUp") {
      e.preventDefault();
      focusRow(index === 0 ? undefined : lines[index - 1].key);
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      focusRow(lines[index + 1]?.key);
    } else if (e.key === "Enter" || e.key === "F2") {
      e.preventDefault();
      p.openDetails(line.key);
    } else if (e.key === "Delete") {
      e.preventDefault();
      const next = lines.length === 1 ? undefined : (lines[index + 1] ?? lines[index - 1]).key;
      remove(line);
      requestAnimationFrame(() => focusRow(next));
    }
  };

  const onRowClick = (e: MouseEvent<HTMLTableRowElement>, line: DraftLine) => {
    const target = e.target as HTMLElement;
    if (target.closest("input,button,a,select,textarea") || drag.justDragged.current) return;
    p.openNote(line.key);
  };

  // The rows' handlers, always the latest: the rows themselves draw only when they change.
  const act = useRef<RowActions | null>(null);
  act.current = {
    rowKey: onRowKey,
    rowClick: onRowClick,
    rowRef: (key, el) => {
      if (el) rowRefs.set(key, el);
      else rowRefs.delete(key);
    },
    qtyRef: (key, el) => {
      if (el) qtyRefs.set(key, el);
      else qtyRefs.delete(key);
    },
    live: (key, qty) => p.setLive((l) => ({ ...l, [key]: qty })),
    commitQty,
    commitRate,
    rateBad: (key, bad) => {
      if (bad) rateBad.current.add(key);
      else rateBad.current.delete(key);
      if (bad) setMessage({ text: RATE_HINT, tone: "error" });
      else if (message?.text === RATE_HINT) setMessage(null);
    },
    commitDiscount: (line, discount) => itemLevel.ask(() => s.change((m) => m.setLineDiscount(line.key, discount))),
    focusRow,
    remove,
    move,
    grip: drag.grip,
  };

  return { act, remove };
}
