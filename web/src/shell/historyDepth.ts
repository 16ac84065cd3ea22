// How many history entries of this page lie before the current one, so that the header's
// Back goes back one step when there is an earlier entry and to the parent path when the
// location was opened directly. Counted from the router's own history moves: a push adds
// one, a replace none, back and forward one each way. An address typed or set by hand is
// a new entry the router did not push (it sees a move of unknown size): it counts as one
// more. A reload starts the count again.
import type { RouterHistory } from "@tanstack/react-router";

const depths = new WeakMap<RouterHistory, { depth: number }>();

export function followHistoryDepth(history: RouterHistory): void {
  if (depths.has(history)) return;
  const seen = { depth: 0 };
  depths.set(history, seen);
  history.subscribe(({ action }) => {
    if (action.type === "PUSH" || action.type === "FORWARD") seen.depth += 1;
    else if (action.type === "BACK") seen.depth = Math.max(0, seen.depth - 1);
    else if (action.type === "GO") {
      seen.depth = Number.isFinite(action.index) ? Math.max(0, seen.depth + action.index) : seen.depth + 1;
    }
  });
}

/** Whether the history holds an earlier entry of this page. */
export function hasEarlierEntry(history: RouterHistory): boolean {
  return (depths.get(history)?.depth ?? 0) > 0;
}
