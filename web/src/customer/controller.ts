// The main window's controller of the customer display: opens the customer window when the
// display is wanted and the page is visible, closes it when it is no longer wanted, watches it
// every 3 seconds, and while it is open sends the config, the bill (throttled) with a
// heartbeat every 2 seconds, and the finished sales. Runs on the page's one thread; open and
// close runs are queued so that a quick off and on never overlap two host calls.
import { currentCart, onCartChange, onSale } from "./cart";
import type { DisplayConfig, Snapshot, Saved, Theme } from "./protocol";
import { CLOSED_EVENT, CONFIG_EVENT, CUSTOMER_LABEL, READY_EVENT, SAVED_EVENT, SNAPSHOT_EVENT } from "./protocol";
import { createSender, type Sender } from "./sender";
import type { DisplaySettings, SettingsStore } from "./settings";
import { buildSnapshot, emptySnapshot } from "./snapshot";
import type { Clock } from "./throttle";

export const HEARTBEAT_MS = 2000;
export const CHECK_MS = 3000;

export interface DisplayResult {
  placement: "secondary" | "windowed" | "none";
  screen: string;
  changed: "fellBack" | "restored" | null;
}

export interface ControllerHost {
  open(remembered: string | null): Promise<DisplayResult>;
  check(remembered: string | null): Promise<DisplayResult>;
  close(): Promise<unknown>;
  emitTo(label: string, event: string, payload: unknown): Promise<unknown>;
  /** Listens when the page runs inside the host; undefined elsewhere. */
  listen?(event: string, handler: () => void): Promise<() => void>;
}

export interface ControllerNotices {
  success(text: string): void;
  error(text: string): void;
  warning(text: string): void;
}

export interface ControllerInputs {
  terminal: "pc" | "touch";
  visible: boolean;
  shopName: string;
  phone: string;
  theme: Theme;
}

export interface DisplayStatus {
  busy: boolean;
  lastError: string | null;
  reopen: number;
  open: boolean;
}

export const TEXTS = {
  openedSecond: "Customer display opened on the second screen",
  openedWindow: "Customer display opened as a window (one screen found)",
  couldNotOpen: "The customer display could not open.",
  fellBack: "The second screen was disconnected. The customer display is now a normal window.",
  restored: "Customer display is back on the second screen",
};

export function configMessage(settings: DisplaySettings, inputs: Pick<ControllerInputs, "shopName" | "phone" | "theme">): DisplayConfig {
  return {
    v: 1,
    shopName: settings.showName ? inputs.shopName : "",
    phone: inputs.phone,
    welcome: settings.welcome,
    secondsPerSlide: settings.seconds,
    slides: settings.slides,
    theme: inputs.theme,
  };
}

interface Timers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const realTimers: Timers = {
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export function createController(deps: {
  host: ControllerHost;
  settings: SettingsStore;
  notices: ControllerNotices;
  inputs: ControllerInputs;
  clock?: Clock;
  timers?: Timers;
  log?: (text: string, e: unknown) => void;
}) {
  const { host, settings, notices } = deps;
  const timers = deps.timers ?? realTimers;
  let inputs = deps.inputs;
  let status: DisplayStatus = { busy: false, lastError: null, reopen: 0, open: false };
  const statusListeners = new Set<(s: DisplayStatus) => void>();
  const sender: Sender = createSender({
    snapshot: (m: Snapshot) => void host.emitTo(CUSTOMER_LABEL, SNAPSHOT_EVENT, m).catch(() => undefined),
    saved: (m: Saved) => void host.emitTo(CUSTOMER_LABEL, SAVED_EVENT, m).catch(() => undefined),
  }, deps.clock);
  let queue: Promise<void> = Promise.resolve();
  let stopOpen: (() => void) | null = null;
  let lastConfig = "";
  let disposed = false;
  const unlisten: Promise<() => void>[] = [];

  const setStatus = (change: Partial<DisplayStatus>) => {
    status = { ...status, ...change };
    for (const l of [...statusListeners]) l(status);
  };
  const wanted = () => inputs.terminal === "touch" && settings.get().on;

  const sendConfig = (force = false) => {
    const text = JSON.stringify(configMessage(settings.get(), inputs));
    if (!force && text === lastConfig) return;
    lastConfig = text;
    void host.emitTo(CUSTOMER_LABEL, CONFIG_EVENT, JSON.parse(text)).catch(() => undefined);
  };
  const pushSnapshot = () => sender.push(buildSnapshot(currentCart()));

  const markClosed = () => {
    stopOpen?.();
    stopOpen = null;
    sender.reset();
    setStatus({ open: false });
  };

  const startOpen = () => {
    setStatus({ open: true });
    lastConfig = "";
    sendConfig(true);
    pushSnapshot();
    const offCart = onCartChange(() => pushSnapshot());
    const offSale = onSale((sale) => sender.saved(sale.total, sale.change));
    const beat = timers.setInterval(() => sender.beat(), HEARTBEAT_MS);
    const check = timers.setInterval(() => {
      host.check(settings.get().remembered).then((r) => {
        if (!status.open) return;
        if (r.placement === "none") {
          markClosed();
          settings.update({ on: false });
        } else if (r.changed === "fellBack") {
          notices.warning(TEXTS.fellBack);
        } else if (r.changed === "restored") {
          notices.success(TEXTS.restored);
        }
      }, () => undefined);
    }, CHECK_MS);
    const offSettings = settings.subscribe(() => sendConfig());
    stopOpen = () => {
      offCart();
      offSale();
      offSettings();
      timers.clearInterval(beat);
      timers.clearInterval(check);
    };
  };

  const runOnce = async () => {
    if (disposed) return;
    if (wanted() && !status.open && inputs.visible) {
      setStatus({ busy: true, lastError: null });
      try {
        const remembered = settings.get().remembered;
        const r = await host.open(remembered);
        startOpen();
        if (r.placement === "secondary" && r.screen !== remembered) settings.update({ remembered: r.screen });
        notices.success(r.placement === "secondary" ? TEXTS.openedSecond : TEXTS.openedWindow);
      } catch (e) {
        const text = e instanceof Error ? e.message : String(e);
        deps.log?.("The customer display could not open:", e);
        setStatus({ lastError: text });
        notices.error(`${TEXTS.couldNotOpen} ${text.trim()}`);
      } finally {
        setStatus({ busy: false });
      }
    } else if (!wanted() && status.open) {
      setStatus({ busy: true });
      try {
        await host.close();
      } catch {
        // closing never fails the page
      }
      markClosed();
      setStatus({ busy: false });
    }
  };
  const enqueue = () => {
    queue = queue.then(runOnce, runOnce);
    return queue;
  };

  const listenTo = (event: string, handler: () => void) => {
    if (!host.listen) return;
    const off = host.listen(event, handler);
    off.catch(() => undefined); // outside the host nothing is heard
    unlisten.push(off);
  };
  {
    listenTo(READY_EVENT, () => {
      if (!status.open) return;
      sendConfig(true);
      sender.resend();
      pushSnapshot();
    });
    listenTo(CLOSED_EVENT, () => {
      if (!status.open) return;
      markClosed();
      settings.update({ on: false });
    });
  }

  let lastKey = "";
  const keyOf = () => JSON.stringify([inputs.terminal, settings.get().on, inputs.visible, status.reopen]);
  const maybeRun = () => {
    const key = keyOf();
    if (key === lastKey) return queue;
    lastKey = key;
    if (inputs.terminal !== "touch" && status.lastError !== null) setStatus({ lastError: null });
    return enqueue();
  };
  const offOn = settings.subscribe(() => void maybeRun());

  return {
    /** Starts the first run (call once mounted). */
    start: () => maybeRun(),
    setInputs(next: ControllerInputs) {
      inputs = next;
      if (status.open) sendConfig();
      return maybeRun();
    },
    status: () => status,
    subscribe(listener: (s: DisplayStatus) => void): () => void {
      statusListeners.add(listener);
      return () => statusListeners.delete(listener);
    },
    /** The settings panel asks for a new open (the "Test" button, the switch turned on). */
    reopen() {
      setStatus({ reopen: status.reopen + 1 });
      return maybeRun();
    },
    clearError() {
      setStatus({ lastError: null });
    },
    /** Idle for tests: resolves when the queued runs are done. */
    settled: () => queue,
    dispose() {
      disposed = true;
      if (status.open) sender.push(emptySnapshot());
      stopOpen?.();
      offOn();
      for (const u of unlisten) void u.then((f) => f(), () => undefined);
    },
  };
}

export type CustomerController = ReturnType<typeof createController>;
