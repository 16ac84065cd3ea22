// The main window's sender of the customer display's messages: snapshots through the
// throttle, each delivery a new seq; heartbeats repeating the last snapshot with a new beat;
// saved messages sharing the seq. One session per page.
import { throttle, type Clock } from "./throttle";
import type { Snapshot, SnapshotBody } from "./protocol";

export const THROTTLE_MS = 120;

export function newSession(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return `s${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`;
}

export interface SenderTarget {
  snapshot(message: Snapshot): void;
  saved(message: { v: 1; session: string; seq: number; total: string; change: string | null }): void;
}

export function createSender(target: SenderTarget, clock?: Clock, session: string = newSession()) {
  let seq = 0;
  let beat = 0;
  let last: Snapshot | null = null;
  const t = throttle<SnapshotBody>(THROTTLE_MS, (body) => {
    seq += 1;
    last = { v: 1, session, seq, beat, ...body };
    target.snapshot(last);
  }, clock);
  return {
    session,
    push: (body: SnapshotBody) => t.push(body),
    beat() {
      if (!last) return;
      beat += 1;
      last = { ...last, beat };
      target.snapshot(last);
    },
    resend() {
      if (last) target.snapshot(last);
    },
    saved(total: string, change: string | null) {
      seq += 1;
      target.saved({ v: 1, session, seq, total, change });
    },
    reset() {
      t.reset();
      last = null;
    },
  };
}

export type Sender = ReturnType<typeof createSender>;
