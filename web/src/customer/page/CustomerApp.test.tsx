// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "../../../testing/pageKit";
import { CONFIG_EVENT, READY_EVENT, SAVED_EVENT, SNAPSHOT_EVENT } from "../protocol";
import { CustomerApp, type CustomerChannel } from "./CustomerApp";
import { FADE_MS, FADE_STEPS } from "./screens";

function channel() {
  const handlers = new Map<string, (p: unknown) => void>();
  const sent: string[] = [];
  const c: CustomerChannel = {
    listen: async (event, h) => {
      handlers.set(event, h);
      return () => handlers.delete(event);
    },
    emitTo: async (_label, event) => void sent.push(event),
  };
  const send = (event: string, payload: unknown) => act(() => handlers.get(event)!(payload));
  return { c, sent, send, handlers };
}

const line = (i: number) => ({ id: `k${i}`, name: `Item ${i}`, qty: "1", unit: "Rs 10.00", total: "Rs 10.00" });
const snapshot = (seq: number, n: number, over: Record<string, unknown> = {}) => ({
  v: 1, session: "s", seq, beat: 0, lines: Array.from({ length: n }, (_, i) => line(i)), hidden: 0, itemCount: n,
  subtotal: "Rs 10.00", discount: null, taxes: [], shipping: null, total: `Rs ${n}0.00`, unreadable: false, ...over,
});
const config = (slides: string[] = []) => ({ v: 1, shopName: "Lanka Traders", phone: "077 123", welcome: "Welcome!", secondsPerSlide: 3, slides, theme: "light" });
const view = () => document.querySelector("main")!.getAttribute("data-view");

let now = 0;
beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-12-16T09:41:00"), toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  now = 0;
});
afterEach(() => vi.useRealTimers());

async function mount(load: (name: string) => Promise<string> = async (n) => `blob:${n}`) {
  const ch = channel();
  await render(<CustomerApp channel={ch.c} load={load} now={() => now} />);
  await act(async () => undefined);
  return ch;
}

const advance = async (ms: number) => {
  now += ms;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

describe("the customer page", () => {
  it("with its own clock, says ready once however many messages it hears", async () => {
    const ch = channel();
    await render(<CustomerApp channel={ch.c} load={async (n) => `blob:${n}`} />);
    await act(async () => undefined);
    ch.send(CONFIG_EVENT, config());
    ch.send(SNAPSHOT_EVENT, snapshot(1, 2));
    ch.send(CONFIG_EVENT, config());
    await act(async () => undefined);
    expect(view()).toBe("bill");
    expect(ch.sent).toEqual([READY_EVENT]);
  });

  it("says ready once it listens, shows the bill, waits on an empty bill, thanks after a sale, then idles", async () => {
    const ch = await mount();
    expect(ch.sent).toEqual([READY_EVENT]);
    expect(ch.handlers.size).toBe(3);
    ch.send(CONFIG_EVENT, config());
    expect(view()).toBe("idle");
    expect(document.body.textContent).toContain("Lanka Traders");
    ch.send(SNAPSHOT_EVENT, snapshot(1, 3));
    expect(view()).toBe("bill");
    expect(document.body.textContent).toContain("3 items");
    ch.send(SNAPSHOT_EVENT, snapshot(2, 0));
    await advance(5000);
    ch.send(SNAPSHOT_EVENT, { ...snapshot(2, 0), beat: 1 }); // a heartbeat keeps it alive
    await advance(4000);
    expect(view()).toBe("bill");
    await advance(1000);
    expect(view()).toBe("idle");

    ch.send(SNAPSHOT_EVENT, snapshot(3, 1));
    ch.send(SAVED_EVENT, { v: 1, session: "s", seq: 4, total: "Rs 10.00", change: "Rs 490.00" });
    expect(view()).toBe("thanks");
    expect(document.body.textContent).toContain("Thank you!");
    expect(document.body.textContent).toContain("Your change");
    await advance(4999);
    expect(view()).toBe("thanks");
    await advance(1);
    expect(view()).toBe("idle");
  });

  it("drops a bad snapshot whole and keeps the last good bill; goes idle on silence and back on a beat", async () => {
    const ch = await mount();
    ch.send(SNAPSHOT_EVENT, snapshot(1, 2));
    ch.send(SNAPSHOT_EVENT, snapshot(2, 5, { discount: undefined }));
    expect(document.querySelectorAll("[data-row]")).toHaveLength(2);
    await advance(6000);
    expect(view()).toBe("idle");
    ch.send(SNAPSHOT_EVENT, { ...snapshot(1, 2), beat: 3 });
    expect(view()).toBe("bill");
  });

  it.each([[7, "1"], [8, "2"], [10, "3"]])("%s lines use density %s", async (n, level) => {
    const ch = await mount();
    ch.send(SNAPSHOT_EVENT, snapshot(1, n));
    expect(document.querySelector("[data-density]")!.getAttribute("data-density")).toBe(level);
  });

  it("keeps Ctrl+P and F5 from the page", async () => {
    await mount();
    for (const init of [{ key: "p", ctrlKey: true }, { key: "F5" }, { key: "+", ctrlKey: true }]) {
      const e = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      expect(e.defaultPrevented, init.key).toBe(true);
    }
    const typed = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    window.dispatchEvent(typed);
    expect(typed.defaultPrevented).toBe(false);
    const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    window.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });

  it("turns its pictures with a fade of a few steps, over the one before, and keeps each picture it loaded", async () => {
    const ch = await mount();
    ch.send(CONFIG_EVENT, config(["promo-a-a.png", "promo-b-b.png"]));
    await act(async () => undefined);
    const img = (name: string) => document.querySelector<HTMLImageElement>(`img[data-slide="${name}"]`)!;
    const drawn = () => [...document.querySelectorAll<HTMLImageElement>("img[data-slide]")]
      .filter((i) => i.style.visibility === "visible").map((i) => i.dataset.slide);
    const first = img("promo-a-a.png");
    expect(drawn()).toEqual(["promo-a-a.png"]);
    await advance(3000);
    // The new picture above the old one, from nothing.
    expect(drawn()).toEqual(["promo-a-a.png", "promo-b-b.png"]);
    expect(img("promo-b-b.png").style.opacity).toBe("0");
    expect(Number(img("promo-b-b.png").style.zIndex)).toBeGreaterThan(Number(first.style.zIndex));
    const seen = new Set<string>();
    for (let t = 0; t < FADE_MS; t += 25) {
      await advance(25);
      seen.add(img("promo-b-b.png").style.opacity);
    }
    // From nothing in a handful of steps, not one a frame; then only the new picture is drawn.
    expect(seen.size).toBe(FADE_STEPS + 1);
    expect(drawn()).toEqual(["promo-b-b.png"]);
    expect(img("promo-b-b.png").style.opacity).toBe("1");
    await advance(3000 - FADE_MS);
    expect(drawn()).toEqual(["promo-a-a.png", "promo-b-b.png"]);
    // Back to the first picture: the same element, nothing loaded or decoded again.
    expect(img("promo-a-a.png")).toBe(first);
    expect(first.style.opacity).not.toBe("1");
  });

  it("drops a slide that fails to load, and with none left shows the brand screen", async () => {
    const ch = await mount(async (name) => (name === "promo-bad-a.png" ? Promise.reject(new Error("404")) : `blob:${name}`));
    ch.send(CONFIG_EVENT, config(["promo-bad-a.png"]));
    await act(async () => undefined);
    expect(document.querySelector("[data-testid=brand-clock]")).not.toBeNull();
    ch.send(CONFIG_EVENT, config(["promo-bad-a.png", "promo-good-a.png"]));
    await act(async () => undefined);
    expect(document.querySelector("img[data-slide]")?.getAttribute("data-slide")).toBe("promo-good-a.png");
    expect(document.querySelector("[data-testid=brand-clock]")).toBeNull();
  });
});
