import { describe, expect, it } from "vitest";
import { throttle, type Clock } from "./throttle";

function fakeClock() {
  let now = 1000;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let next = 1;
  const clock: Clock = {
    now: () => now,
    setTimeout: (fn, ms) => {
      const id = next++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((t) => t.at <= now)) {
      timers = timers.filter((x) => x !== t);
      t.fn();
    }
  };
  return { clock, advance, pending: () => timers.length };
}

describe("throttle", () => {
  it("sends two identical pushes within the interval once", () => {
    const { clock, advance } = fakeClock();
    const sent: unknown[] = [];
    const t = throttle(120, (v) => sent.push(v), clock);
    t.push({ a: 1 });
    advance(30);
    t.push({ a: 1 });
    advance(200);
    expect(sent).toEqual([{ a: 1 }]);
  });

  it("sends the first of three at once and the newest when the interval is over", () => {
    const { clock, advance, pending } = fakeClock();
    const sent: number[] = [];
    const t = throttle(120, (v: number) => sent.push(v), clock);
    t.push(1);
    advance(10);
    t.push(2);
    advance(10);
    t.push(3);
    expect(sent).toEqual([1]);
    expect(pending()).toBe(1);
    advance(99);
    expect(sent).toEqual([1]);
    advance(1);
    expect(sent).toEqual([1, 3]);
  });

  it("drops a pending value that went back to the last one sent", () => {
    const { clock, advance } = fakeClock();
    const sent: number[] = [];
    const t = throttle(120, (v: number) => sent.push(v), clock);
    t.push(1);
    t.push(2);
    t.push(1);
    advance(500);
    expect(sent).toEqual([1]);
  });

  it("after reset sends even the same value again at once", () => {
    const { clock, advance } = fakeClock();
    const sent: number[] = [];
    const t = throttle(120, (v: number) => sent.push(v), clock);
    t.push(1);
    t.push(2);
    t.reset();
    advance(500);
    expect(sent).toEqual([1]);
    t.push(1);
    expect(sent).toEqual([1, 1]);
  });
});
