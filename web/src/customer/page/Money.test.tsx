// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "../../../testing/pageKit";
import { COUNT_MS, COUNT_STEP_MS, Money } from "./screens";

// Animation frames run by hand, at the times the test gives.
function frames() {
  let queue: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => (queue.push(cb), queue.length));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  return (t: number) =>
    act(() => {
      const due = queue;
      queue = [];
      for (const cb of due) cb(t);
    });
}

afterEach(() => vi.unstubAllGlobals());

describe("a money figure's count-up", () => {
  it("counts from the old figure to the new one in a few steps, at most one each 50 ms, and ends on the new text", async () => {
    const frame = frames();
    const shown = await render(<Money text="Rs 1,000.00" />);
    const text = () => shown.container.textContent;
    expect(text()).toBe("Rs 1,000.00");
    shown.rerender(<Money text="Rs 2,000.00" />);
    const start = performance.now();
    const seen: string[] = [];
    // Frames at the display's rate (16 ms) through the count and beyond.
    for (let t = 16; t <= COUNT_MS + 48; t += 16) {
      frame(start + t);
      if (seen.at(-1) !== text()) seen.push(text()!);
    }
    expect(seen.at(-1)).toBe("Rs 2,000.00");
    const steps = seen.slice(0, -1);
    expect(steps.length).toBeGreaterThan(2);
    expect(steps.length).toBeLessThanOrEqual(Math.ceil(COUNT_MS / COUNT_STEP_MS));
    const values = seen.map((s) => Number(s.replace(/[^\d.]/g, "")));
    expect(values.every((v, i) => i === 0 || v > values[i - 1])).toBe(true);
    expect(values.every((v) => v > 1000 && v <= 2000)).toBe(true);
  });
});
