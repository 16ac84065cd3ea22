// Moving a line by its grip: the pressed pointer is captured, the dragged row follows it,
// the rows it passes make room, and the release drops the line where the mark shows.
import { useRef, useState, type CSSProperties, type PointerEvent } from "react";

interface Drag {
  key: string;
  from: number;
  startY: number;
  dy: number;
  height: number;
  mids: number[];
  slot: number;
}

/** The drop slot: the first row whose middle lies below the pointer, the end when none. */
export function dropSlot(mids: readonly number[], y: number): number {
  const at = mids.findIndex((mid) => mid > y);
  return at < 0 ? mids.length : at;
}

export function useLineDrag(keys: readonly string[], rowOf: (key: string) => HTMLElement | undefined, onDrop: (key: string, to: number) => void) {
  const [drag, setDrag] = useState<Drag | null>(null);
  // A click right after a drag is not a click on the row.
  const justDragged = useRef(false);

  const target = drag ? (drag.slot > drag.from ? drag.slot - 1 : drag.slot) : -1;

  const grip = (key: string) => ({
    onPointerDown: (e: PointerEvent<HTMLElement>) => {
      if (e.pointerType === "mouse" && e.button !== 0) return;
      const rects = keys.map((k) => rowOf(k)?.getBoundingClientRect());
      const from = keys.indexOf(key);
      if (from < 0 || rects.some((r) => !r)) return;
      e.preventDefault();
      e.currentTarget.setPointerCapture?.(e.pointerId);
      const mids = rects.map((r) => r!.top + r!.height / 2);
      setDrag({ key, from, startY: e.clientY, dy: 0, height: rects[from]!.height, mids, slot: from });
    },
    onPointerMove: (e: PointerEvent<HTMLElement>) => {
      if (!drag || drag.key !== key) return;
      setDrag({ ...drag, dy: e.clientY - drag.startY, slot: dropSlot(drag.mids, e.clientY) });
    },
    onPointerUp: () => {
      if (!drag || drag.key !== key) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      setDrag(null);
      if (target !== drag.from) onDrop(key, target);
    },
    onPointerCancel: () => setDrag(null),
  });

  const rowStyle = (index: number): CSSProperties | undefined => {
    if (!drag) return undefined;
    if (index === drag.from) return { transform: `translateY(${drag.dy}px)`, position: "relative", zIndex: 1 };
    let shift = 0;
    if (target > drag.from && index > drag.from && index <= target) shift = -drag.height;
    if (target < drag.from && index >= target && index < drag.from) shift = drag.height;
    return { transform: `translateY(${shift}px)`, transition: "transform 150ms ease" };
  };

  // The mark before the slot row, or after the last row.
  const markBefore = (index: number) => drag !== null && drag.slot === index && index !== drag.from && index !== drag.from + 1;
  const markAfterLast = drag !== null && drag.slot === keys.length && drag.from !== keys.length - 1;

  return { grip, rowStyle, markBefore, markAfterLast, dragging: drag !== null, justDragged };
}
