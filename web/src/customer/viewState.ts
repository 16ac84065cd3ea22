// The customer page's view state: which screen shows (idle, bill, thank-you), driven by the
// messages received and by time. Pure: each signal takes the current time.

export const EMPTY_BILL_MS = 10_000;
export const THANKS_MS = 5_000;
export const SILENCE_MS = 6_000;

export interface ViewState {
  view: "idle" | "bill" | "thanks";
  waiting: boolean;
  deadline: number | null;
  lines: number;
  seen: { session: string; seq: number } | null;
  heardAt: number | null;
  silent: boolean;
}

export const initialView: ViewState = {
  view: "idle", waiting: false, deadline: null, lines: 0, seen: null, heardAt: null, silent: false,
};

const idle = (s: ViewState): ViewState => ({ ...s, view: "idle", waiting: false, deadline: null });

export function onSnapshot(s: ViewState, session: string, seq: number, n: number, now: number): ViewState {
  if (s.seen && s.seen.session === session && s.seen.seq >= seq) return s;
  const next = { ...s, seen: { session, seq }, lines: n };
  if (n > 0) return { ...next, view: "bill", waiting: false, deadline: null };
  if (s.view === "bill" && !s.waiting) return { ...next, waiting: true, deadline: now + EMPTY_BILL_MS };
  return next;
}

export function onSaved(s: ViewState, now: number): ViewState {
  if (s.view !== "bill") return s;
  return { ...s, view: "thanks", waiting: false, deadline: now + THANKS_MS };
}

export function onAlive(s: ViewState, now: number): ViewState {
  const next = { ...s, heardAt: now, silent: false };
  if (s.silent && s.lines > 0) return { ...next, view: "bill", waiting: false, deadline: null };
  return next;
}

export function onTick(s: ViewState, now: number): ViewState {
  let next = s;
  if (next.deadline !== null && now >= next.deadline) next = idle(next);
  if (!next.silent && next.heardAt !== null && now >= next.heardAt + SILENCE_MS) next = { ...idle(next), silent: true };
  return next;
}

/** Milliseconds until the next tick is due, or null when nothing waits. */
export function nextTickIn(s: ViewState, now: number): number | null {
  const times: number[] = [];
  if (s.deadline !== null) times.push(s.deadline);
  if (!s.silent && s.heardAt !== null) times.push(s.heardAt + SILENCE_MS);
  if (times.length === 0) return null;
  return Math.max(0, Math.min(...times) - now);
}

export interface Density {
  level: 1 | 2 | 3;
  step: number;
  name: number;
  sub: number;
  amount: number;
  side: number;
  vertical: number;
  nameLines: number;
}

const DENSITIES: Density[] = [
  { level: 1, step: 1, name: 2.75, sub: 1.75, amount: 3.5, side: 2.5, vertical: 0.75, nameLines: 2 },
  { level: 2, step: 0.85, name: 2.4, sub: 1.5, amount: 3.1, side: 2.25, vertical: 0.6, nameLines: 1 },
  { level: 3, step: 0.72, name: 2, sub: 1.375, amount: 2.75, side: 2, vertical: 0.5, nameLines: 1 },
];

// How many rows of a density fit the list's 57.5 rem.
const fits = (d: Density) => Math.floor(57.5 / (d.name * 1.2 + 0.15 + d.sub * 1.3 + 2 * d.vertical));

export function densityFor(lines: number): Density {
  if (lines <= fits(DENSITIES[0])) return DENSITIES[0];
  if (lines <= fits(DENSITIES[1])) return DENSITIES[1];
  return DENSITIES[2];
}

/** The root font size in percent for a window: 100 at 1920 x 1080, within 30..220. */
export function rootPercent(width: number, height: number): number {
  if (!(width > 0) || !(height > 0)) return 100;
  return Math.min(220, Math.max(30, 100 * Math.min(height / 1080, width / 1920)));
}

/** Keys that would reload, zoom or print the page. */
export function blockedKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  if (e.key === "F5" || e.key === "F11" || e.key === "F12") return true;
  return (e.ctrlKey || e.metaKey) && ["r", "R", "p", "P", "+", "-", "=", "0"].includes(e.key);
}

/** "1 item" for exactly one, else "{n} items" with n to three decimals. */
export function itemsText(count: number): string {
  if (count === 1) return "1 item";
  return `${Math.round(count * 1000) / 1000} items`;
}
