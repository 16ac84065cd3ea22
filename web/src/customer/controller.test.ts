import { afterEach, describe, expect, it, vi } from "vitest";
import { announceSale, publishCart } from "./cart";
import { createController, TEXTS, type ControllerHost, type DisplayResult } from "./controller";
import { CLOSED_EVENT, READY_EVENT } from "./protocol";
import { createSettingsStore, SETTINGS_KEY } from "./settings";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = { ...initial };
  return { values, getItem: (k: string) => values[k] ?? null, setItem: (k: string, v: string) => void (values[k] = v) };
}

function fakeHost(answers: { open?: DisplayResult | Error; check?: DisplayResult } = {}) {
  const emitted: { event: string; payload: unknown }[] = [];
  const handlers = new Map<string, () => void>();
  const calls: string[] = [];
  const host: ControllerHost = {
    open: async (remembered) => {
      calls.push(`open ${remembered}`);
      const a = answers.open ?? { placement: "windowed", screen: "DUMMY0", changed: null };
      if (a instanceof Error) throw a;
      return a;
    },
    check: async () => answers.check ?? { placement: "windowed", screen: "DUMMY0", changed: null },
    close: async () => void calls.push("close"),
    emitTo: async (_l, event, payload) => void emitted.push({ event, payload }),
    listen: async (event, h) => {
      handlers.set(event, h);
      return () => handlers.delete(event);
    },
  };
  return { host, emitted, handlers, calls };
}

const notices = () => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn() });
const inputs = { terminal: "touch" as const, visible: true, shopName: "Corner Shop", phone: "077", theme: "light" as const };

afterEach(() => {
  vi.useRealTimers();
  publishCart(null);
});

describe("customer display controller", () => {
  it("opens on one screen as a window, sends config and bill, and leaves the remembered name", async () => {
    const { host, emitted, calls } = fakeHost();
    const n = notices();
    const settings = createSettingsStore(memoryStorage());
    const c = createController({ host, settings, notices: n, inputs });
    await c.start();
    expect(calls).toEqual(["open null"]);
    expect(n.success).toHaveBeenCalledWith(TEXTS.openedWindow);
    expect(settings.get().remembered).toBeNull();
    expect(emitted.map((e) => e.event)).toEqual(["customer-display:config", "customer-display:snapshot"]);
    expect(emitted[0].payload).toMatchObject({ shopName: "Corner Shop", secondsPerSlide: 8, theme: "light" });
    c.dispose();
  });

  it("remembers the second screen it opened on", async () => {
    const { host } = fakeHost({ open: { placement: "secondary", screen: "DUMMY1", changed: null } });
    const n = notices();
    const settings = createSettingsStore(memoryStorage());
    const c = createController({ host, settings, notices: n, inputs });
    await c.start();
    expect(settings.get().remembered).toBe("DUMMY1");
    expect(n.success).toHaveBeenCalledWith(TEXTS.openedSecond);
    c.dispose();
  });

  it("an open failure keeps the display closed with its error until asked again", async () => {
    const { host, calls } = fakeHost({ open: new Error("no screen") });
    const n = notices();
    const c = createController({ host, settings: createSettingsStore(memoryStorage()), notices: n, inputs });
    await c.start();
    expect(c.status()).toMatchObject({ open: false, busy: false, lastError: "no screen" });
    expect(n.error).toHaveBeenCalledWith("The customer display could not open. no screen");
    await c.setInputs({ ...inputs, shopName: "Other" });
    expect(calls).toHaveLength(1);
    await c.reopen();
    expect(calls).toHaveLength(2);
    c.dispose();
  });

  it("the user's close turns the display off and it stays off", async () => {
    const { host, handlers, calls } = fakeHost();
    const storage = memoryStorage();
    const settings = createSettingsStore(storage);
    const c = createController({ host, settings, notices: notices(), inputs });
    await c.start();
    await Promise.resolve();
    handlers.get(CLOSED_EVENT)!();
    await c.settled();
    expect(c.status().open).toBe(false);
    expect(JSON.parse(storage.values[SETTINGS_KEY]).on).toBe(false);
    expect(calls).toEqual(["open null"]);
    c.dispose();
  });

  it("a hidden page opens nothing until it is shown; a pc terminal closes an open display", async () => {
    const { host, calls } = fakeHost();
    const c = createController({ host, settings: createSettingsStore(memoryStorage()), notices: notices(), inputs: { ...inputs, visible: false } });
    await c.start();
    expect(calls).toEqual([]);
    await c.setInputs(inputs);
    expect(calls).toEqual(["open null"]);
    await c.setInputs({ ...inputs, terminal: "pc" });
    expect(calls).toEqual(["open null", "close"]);
    expect(c.status().open).toBe(false);
    c.dispose();
  });

  it("while open: cart changes throttled, heartbeats, sales, ready resends, and the check's notices", async () => {
    vi.useFakeTimers();
    const { host, emitted, handlers } = fakeHost({ check: { placement: "windowed", screen: "DUMMY0", changed: "fellBack" } });
    const n = notices();
    const c = createController({ host, settings: createSettingsStore(memoryStorage()), notices: n, inputs });
    await c.start();
    const snapshots = () => emitted.filter((e) => e.event === "customer-display:snapshot").map((e) => e.payload as { seq: number; beat: number; lines: unknown[] });
    const line = (key: string) => ({ key, description: key, qty: 1000, rate: 100 });
    const cart = (keys: string[]) => ({
      state: { lines: keys.map(line), docTaxIds: [] },
      totals: { lines: keys.map(() => ({ net: 100, amount: 100, discount: 0 })), subtotal: 100 * keys.length, discountTotal: 0, taxByTax: {}, shipping: 0, adjustment: 0, total: 100 * keys.length },
      taxes: [], paid: null,
    });
    publishCart(cart(["a"]));
    publishCart(cart(["a", "b"]));
    await vi.advanceTimersByTimeAsync(130);
    expect(snapshots().map((s) => s.lines.length)).toEqual([0, 2]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(snapshots().at(-1)).toMatchObject({ seq: 2, beat: 1 });
    announceSale("Rs 2.00", null);
    expect(emitted.at(-1)).toMatchObject({ event: "customer-display:saved", payload: { seq: 3, total: "Rs 2.00", change: null } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(n.warning).toHaveBeenCalledWith(TEXTS.fellBack);
    const before = emitted.length;
    handlers.get(READY_EVENT)!();
    expect(emitted.slice(before).map((e) => e.event)).toEqual(["customer-display:config", "customer-display:snapshot"]);
    c.dispose();
  });
});
