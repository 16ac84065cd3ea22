// A long bill draws the rows of its first screen (a tall window's worth) with the page and
// the rest a chunk at a time after the first paint, so opening it waits for no row below
// the screen. A row asked for before its turn (moving down by keyboard) draws every row.
import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import type { DraftModel } from "../../model/draftModel";

export const FIRST_ROWS = 40;
export const ROWS_PER_TURN = 40;
export const ALL_ROWS = Number.POSITIVE_INFINITY;
// When the next chunk of rows draws: when the page is idle (what the user does comes first),
// and within half a second at the latest; the next turn where there is no idle callback.
// Tests hold the turns back.
export const rowTurns = {
  next: (draw: () => void): (() => void) => {
    if (typeof requestIdleCallback === "function") {
      const idle = requestIdleCallback(draw, { timeout: 500 });
      return () => cancelIdleCallback(idle);
    }
    const turn = setTimeout(draw, 0);
    return () => clearTimeout(turn);
  },
};

// How many rows are drawn so far (ALL_ROWS once every row is), and a way to draw them all now.
export function useRowChunks(model: DraftModel) {
  const [drawn, setDrawn] = useState(() => (model.state.lines.length > FIRST_ROWS ? FIRST_ROWS : ALL_ROWS));

  // The rows not drawn yet follow, one chunk a turn.
  useEffect(() => {
    if (drawn === ALL_ROWS) return;
    return rowTurns.next(() =>
      setDrawn((d) => (d + ROWS_PER_TURN >= model.state.lines.length ? ALL_ROWS : d + ROWS_PER_TURN)),
    );
  }, [drawn, model]);

  // Draws every row before returning, so the row asked for is there to take the focus.
  const drawAll = () => {
    if (drawn !== ALL_ROWS) flushSync(() => setDrawn(ALL_ROWS));
  };
  return { drawn, drawAll };
}
