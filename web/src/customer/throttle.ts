// Sends at most one value per interval, always the newest, and never one whose JSON text
// equals the last one sent. The clock and timers are injectable for tests.

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: Clock = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface Throttle<T> {
  push(value: T): void;
  reset(): void;
}

export function throttle<T>(interval: number, deliver: (value: T) => void, clock: Clock = realClock): Throttle<T> {
  let lastText: string | null = null;
  let lastAt = -Infinity;
  let pending: { value: T; text: string } | null = null;
  let timer: unknown = null;

  const cancel = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };
  const send = () => {
    cancel();
    if (!pending || pending.text === lastText) return;
    const { value, text } = pending;
    pending = null;
    lastText = text;
    lastAt = clock.now();
    deliver(value);
  };
  return {
    push(value) {
      const text = JSON.stringify(value);
      pending = { value, text };
      if (text === lastText) {
        cancel();
        return;
      }
      const wait = lastAt + interval - clock.now();
      if (wait <= 0) send();
      else if (timer === null) timer = clock.setTimeout(send, wait);
    },
    reset() {
      cancel();
      pending = null;
      lastText = null;
      lastAt = -Infinity;
    },
  };
}
