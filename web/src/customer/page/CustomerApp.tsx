// The customer window's page: listens for the main window's messages, keeps the view state,
// and shows the idle screen, the bill or the thank-you. It has no input of its own: keys that
// would reload, zoom or print, the context menu and drops are blocked.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { CONFIG_EVENT, MAIN_LABEL, READY_EVENT, SAVED_EVENT, SNAPSHOT_EVENT, parseConfig, parseSaved, parseSnapshot, type DisplayConfig, type Saved, type Snapshot } from "../protocol";
import { blockedKey, initialView, nextTickIn, onAlive, onSaved, onSnapshot, onTick, rootPercent, type ViewState } from "../viewState";
import { BillScreen, IdleScreen, ThanksScreen, type PictureLoader } from "./screens";

export interface CustomerChannel {
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
}

type Signal =
  | { kind: "snapshot"; session: string; seq: number; n: number }
  | { kind: "saved" }
  | { kind: "alive" }
  | { kind: "tick" };

function reduce(s: ViewState, sig: Signal & { now: number }): ViewState {
  switch (sig.kind) {
    case "snapshot": return onSnapshot(s, sig.session, sig.seq, sig.n, sig.now);
    case "saved": return onSaved(s, sig.now);
    case "alive": return onAlive(s, sig.now);
    default: return onTick(s, sig.now);
  }
}

const DEFAULT_CONFIG: DisplayConfig = { v: 1, shopName: "", phone: "", welcome: "", secondsPerSlide: 8, slides: [], theme: "system" };

function useFrame() {
  useEffect(() => {
    const size = () => {
      document.documentElement.style.fontSize = `${rootPercent(window.innerWidth, window.innerHeight)}%`;
      const full = screen.width > 0 && window.innerWidth >= screen.width - 2 && window.innerHeight >= screen.height - 2;
      document.documentElement.classList.toggle("customer-full", full);
    };
    const block = (e: Event) => e.preventDefault();
    const keys = (e: KeyboardEvent) => {
      if (blockedKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    size();
    window.addEventListener("resize", size);
    window.addEventListener("contextmenu", block);
    window.addEventListener("dragover", block);
    window.addEventListener("drop", block);
    window.addEventListener("keydown", keys, true);
    return () => {
      window.removeEventListener("resize", size);
      window.removeEventListener("contextmenu", block);
      window.removeEventListener("dragover", block);
      window.removeEventListener("drop", block);
      window.removeEventListener("keydown", keys, true);
    };
  }, []);
}

function useDark(theme: DisplayConfig["theme"]) {
  useEffect(() => {
    document.documentElement.classList.toggle("dark", theme === "dark");
  }, [theme]);
}

// One clock for every render: a clock made anew at each render would change the listeners'
// effect's inputs, so that each message heard would listen again and say "ready" again, and the
// main window would answer with its config and snapshot again, without end.
const systemNow = () => Date.now();

export function CustomerApp({ channel, load, now = systemNow }: { channel: CustomerChannel; load: PictureLoader; now?: () => number }) {
  const [view, dispatch] = useReducer(reduce, initialView);
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [saved, setSaved] = useState<Saved | null>(null);
  const [config, setConfig] = useState<DisplayConfig | null>(null);
  const [failed, setFailed] = useState<string[]>([]);
  const accepted = useRef<{ session: string; seq: number } | null>(null);
  const send = useCallback((sig: Signal) => dispatch({ ...sig, now: now() }), [now]);
  useFrame();
  useDark(config?.theme ?? "light");

  useEffect(() => {
    let live = true;
    const offs: (() => void)[] = [];
    const listeners: [string, (p: unknown) => void][] = [
      [SNAPSHOT_EVENT, (p) => {
        const s = parseSnapshot(p);
        if (!s) return;
        send({ kind: "alive" });
        const last = accepted.current;
        if (last && last.session === s.session && s.seq <= last.seq) return;
        accepted.current = { session: s.session, seq: s.seq };
        setSnapshot(s);
        send({ kind: "snapshot", session: s.session, seq: s.seq, n: s.lines.length });
      }],
      [SAVED_EVENT, (p) => {
        const s = parseSaved(p);
        if (!s) return;
        send({ kind: "alive" });
        setSaved(s);
        send({ kind: "saved" });
      }],
      [CONFIG_EVENT, (p) => {
        const c = parseConfig(p);
        if (!c) return;
        send({ kind: "alive" });
        setConfig(c);
      }],
    ];
    void Promise.all(listeners.map(([event, h]) => channel.listen(event, h))).then((fns) => {
      if (!live) return fns.forEach((f) => f());
      offs.push(...fns);
      void channel.emitTo(MAIN_LABEL, READY_EVENT, null).catch(() => undefined);
    }, () => undefined);
    return () => {
      live = false;
      offs.forEach((f) => f());
    };
  }, [channel, send]);

  useEffect(() => {
    const wait = nextTickIn(view, now());
    if (wait === null) return;
    const timer = setTimeout(() => send({ kind: "tick" }), wait);
    return () => clearTimeout(timer);
  }, [view, now, send]);

  // The same record while nothing it holds changes, so that a heartbeat redraws no screen.
  const idleConfig = useMemo(() => {
    const shown = config ?? DEFAULT_CONFIG;
    return { ...shown, slides: shown.slides.filter((s) => !failed.includes(s)) };
  }, [config, failed]);
  const drop = useCallback((name: string) => setFailed((f) => (f.includes(name) ? f : [...f, name])), []);
  return (
    <main className="customer-page fixed inset-0 overflow-hidden" data-view={view.view === "bill" && snapshot ? "bill" : view.view === "thanks" && saved ? "thanks" : "idle"}>
      {view.view === "bill" && snapshot ? <BillScreen snapshot={snapshot} />
        : view.view === "thanks" && saved ? <ThanksScreen saved={saved} config={config} />
        : <IdleScreen config={idleConfig} load={load} onFailed={drop} />}
    </main>
  );
}
