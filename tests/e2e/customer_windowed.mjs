// The customer window in the real binary under Xorg's dummy driver, for its tests and
// benchmark: a shop to sell from, the windowed binary, keys to its main window, and a probe.
//
// The probe: a script run in the real customer window (through the test builds' VORN_TEST_CUSTOMER_SCRIPT),
// with the window's own key: it reports what the page shows into the host's page storage,
// which the test reads back from local-storage.json. It keeps:
//   PAINTED  each change of view, of the bill's rows or of the newest row's quantity line, once
//            drawn: {view, rows, first, sub (that line), at}
//            (`at` on the wall clock, in ms), the last 400
//   SEEN     the page once still for 400 ms: {view, rows (the names), text, size ([w, h])}
//   WRITE    what `promo_write` answered the window: [status, text]
//   ECHO     with `echoes`, that many /events round trips of this window to itself, in ms
//   HEARD    each snapshot message the window received with a new seq: {seq, lines, first, at}, the last 400
// And one in the main window (VORN_TEST_MAIN_SCRIPT), with the main window's key:
//   FOCUSED  the element that has the focus, each time it moves: {id, path} (the page's route)
//   STEPS    the till's side of a scan, for the benchmark: [kind, at] for each Enter pressed,
//            editorScan sent and answered, and snapshot sent to the customer window (the last 400)
//   DRIVEN   with `drive` (a list of steps), the steps the probe ran itself once F20 reached the
//            window, for the benchmarks: no key of theirs goes through X. Each step
//            {kind, at, shown}: when it began and when the till's frame showed it (wall clock,
//            ms; shown null when it never did); "started" while they run. Steps: {go: hash}
//            (to a page by its address, shown once the till's cart is there), {scan: code} (the
//            code's keys and Enter as a scanner's run, to one more line in the cart),
//            {more: true} (the "+" key: one more of the active line, no look-up), {save: true}
//            (F12, to the empty cart).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, exchangeCode, startHost, workerCommands } from "./host.mjs";
import { until } from "./dummy_xorg.mjs";

export const PAINTED = "vorn-pos.test.customer-painted";
export const SEEN = "vorn-pos.test.customer-seen";
export const WRITE = "vorn-pos.test.customer-promo-write";
export const ECHO = "vorn-pos.test.customer-echo";
export const HEARD = "vorn-pos.test.customer-heard";
export const FOCUSED = "vorn-pos.test.main-focused";
export const STEPS = "vorn-pos.test.main-steps";
export const DRIVEN = "vorn-pos.test.main-driven";

const body = `
const KEY = window.__VORN__.key;
let chain = Promise.resolve();
const store = (name, value) => {
  chain = chain.then(() => fetch("/host/storage", {
    method: "POST",
    headers: { Authorization: "Bearer " + KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ set: { [name]: JSON.stringify(value) } }),
  })).catch(() => undefined);
};
const look = () => {
  const main = document.querySelector("main.customer-page");
  if (!main) return null;
  const rows = [...main.querySelectorAll("[data-row] p:first-child")].map((p) => p.textContent);
  const sub = main.querySelector("[data-row] p:nth-child(2)")?.textContent ?? null;
  return { view: main.dataset.view, rows, sub };
};
const painted = [];
let lastKey = "";
let pending = false;
let still = 0;
const changed = () => {
  clearTimeout(still);
  still = setTimeout(() => {
    const now = look();
    if (now) store(${JSON.stringify(SEEN)}, { ...now, text: document.querySelector("main.customer-page").innerText, size: [innerWidth, innerHeight] });
  }, 400);
  if (pending) return;
  pending = true;
  // After the frame that draws the change: the next animation frame, then the task after it.
  requestAnimationFrame(() => setTimeout(() => {
    pending = false;
    const now = look();
    if (!now) return;
    const key = now.view + "|" + now.sub + "|" + now.rows.join("|");
    if (key === lastKey) return;
    lastKey = key;
    painted.push({ view: now.view, rows: now.rows.length, first: now.rows[0] ?? null, sub: now.sub, at: performance.timeOrigin + performance.now() });
    if (painted.length > 400) painted.shift();
    store(${JSON.stringify(PAINTED)}, painted);
  }, 0));
};
new MutationObserver(changed).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
// The snapshots as they arrive, beside what the page draws of them: a line that reaches the
// window but is not drawn is the page's fault, one that never arrives the main window's.
const heard = [];
let lastSeq = -1;
const tap = new WebSocket("ws://" + location.host + "/events", ["vorn.v1", "key." + KEY]);
tap.onopen = () => tap.send(JSON.stringify({ op: "listen", event: "customer-display:snapshot" }));
tap.onmessage = (m) => {
  const msg = JSON.parse(m.data);
  const p = msg.payload;
  if (msg.event !== "customer-display:snapshot" || !p || p.seq === lastSeq) return;
  lastSeq = p.seq;
  const lines = Array.isArray(p.lines) ? p.lines : [];
  heard.push({ seq: p.seq, lines: lines.length, first: lines.at(-1)?.name ?? null, at: performance.timeOrigin + performance.now() });
  if (heard.length > 400) heard.shift();
  store(${JSON.stringify(HEARD)}, heard);
};
`;

// The main window's probe: where its focus is.
const mainBody = `
const KEY = window.__VORN__.key;
let chain = Promise.resolve();
const store = (name, value) => {
  chain = chain.then(() => fetch("/host/storage", {
    method: "POST",
    headers: { Authorization: "Bearer " + KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ set: { [name]: JSON.stringify(value) } }),
  })).catch(() => undefined);
};
const steps = [];
let stepsTimer = null;
const step = (kind) => {
  steps.push([kind, Date.now()]);
  if (steps.length > 400) steps.shift();
  if (stepsTimer === null) stepsTimer = setTimeout(() => { stepsTimer = null; store(${JSON.stringify(STEPS)}, steps); }, 1000);
};
document.addEventListener("keydown", (e) => { if (e.key === "Enter") step("enter"); }, true);
const send = WebSocket.prototype.send;
// Worker messages are MessagePack: a scan is found by its operation's name in the bytes, and
// taken as answered by the socket's next message.
const hasText = (bytes, text) => {
  const t = [...text].map((c) => c.charCodeAt(0));
  outer: for (let i = 0; i + t.length <= bytes.length; i++) {
    for (let j = 0; j < t.length; j++) if (bytes[i + j] !== t[j]) continue outer;
    return true;
  }
  return false;
};
WebSocket.prototype.send = function (data) {
  if (typeof data === "string") {
    if (data.includes('"emit_to"') && data.includes('"customer"')) step("emit");
  } else {
    const bytes = data instanceof Uint8Array ? data : new Uint8Array(data.buffer ?? data);
    if (hasText(bytes, "editorScan")) {
      step("scan");
      this.__waiting = true;
      if (!this.__stepped) {
        this.__stepped = true;
        this.addEventListener("message", () => { if (this.__waiting) { this.__waiting = false; step("answer"); } });
      }
    }
  }
  return send.call(this, data);
};
document.addEventListener("focusin", () => {
  const el = document.activeElement;
  store(${JSON.stringify(FOCUSED)}, { id: el?.id || null, path: location.pathname + location.hash });
}, true);
`;

const write = `
window.addEventListener("load", async () => {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
  try {
    const res = await fetch("/ipc/promo_write", {
      method: "POST",
      headers: { Authorization: "Bearer " + KEY, "Content-Type": "application/octet-stream", "x-name": "promo-from-window.png" },
      body: png,
    });
    store(${JSON.stringify(WRITE)}, [res.status, await res.text()]);
  } catch (e) {
    store(${JSON.stringify(WRITE)}, [0, String(e)]);
  }
});
`;

const echo = (n) => `
window.addEventListener("load", () => {
  const ws = new WebSocket("ws://" + location.host + "/events", ["vorn.v1", "key." + KEY]);
  const times = [];
  let began = 0;
  const next = () => {
    if (times.length === ${n}) {
      store(${JSON.stringify(ECHO)}, times);
      ws.close();
      return;
    }
    setTimeout(() => {
      began = performance.now();
      ws.send(JSON.stringify({ op: "emit_to", target: "customer", event: "probe-echo", payload: times.length }));
    }, 200);
  };
  ws.onmessage = (m) => {
    const msg = JSON.parse(m.data);
    if (msg.event !== "probe-echo") return;
    times.push(performance.now() - began);
    next();
  };
  ws.onopen = () => {
    ws.send(JSON.stringify({ op: "listen", event: "probe-echo" }));
    setTimeout(next, 3000);
  };
});
`;

// Writes the script into `folder` and answers its path.
export function writeProbe(folder, { promoWrite = false, echoes = 0 } = {}) {
  const file = join(folder, "customer-probe.js");
  writeFileSync(file, `(() => {${body}${promoWrite ? write : ""}${echoes ? echo(echoes) : ""}})();\n`);
  return file;
}

// The steps the main probe runs itself on F20 (see DRIVEN): each begins once the one before it
// is shown and a pause has passed.
const driver = (plan, pause) => `
const now = () => performance.timeOrigin + performance.now();
const cartRows = () => document.querySelectorAll('[aria-label="Cart"] > li[aria-label]').length;
const totalText = () => document.querySelector('[aria-label="Total"]')?.textContent ?? "";
// The time of the frame after the one in which check() first holds: the next animation frame,
// then the task after it.
const shownWhen = (check) => new Promise((resolve) => {
  let done = false;
  const finish = () => {
    if (done || !check()) return;
    done = true;
    watch.disconnect();
    clearTimeout(limit);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(now());
      channel.port2.postMessage(null);
    });
  };
  const watch = new MutationObserver(finish);
  const limit = setTimeout(() => { if (!done) { done = true; watch.disconnect(); resolve(null); } }, 15000);
  watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  finish();
});
const press = (target, key) => target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
const plan = ${JSON.stringify(plan)};
let driving = false;
const drive = async () => {
  if (driving) return;
  driving = true;
  store(${JSON.stringify(DRIVEN)}, "started");
  const ran = [];
  for (const todo of plan) {
    await new Promise((r) => setTimeout(r, ${pause}));
    if (todo.go) {
      const at = now();
      location.hash = todo.go;
      ran.push({ kind: "go", at, shown: await shownWhen(() => document.querySelector('[aria-label="Cart"]') !== null) });
      await new Promise((r) => setTimeout(r, 2000));
    } else if (todo.scan) {
      const want = cartRows() + 1;
      const at = now();
      const target = document.activeElement ?? document.body;
      for (const key of [...todo.scan, "Enter"]) press(target, key);
      ran.push({ kind: "scan", at, shown: await shownWhen(() => cartRows() === want) });
    } else if (todo.more) {
      // The till's keys work outside its fields.
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      const before = totalText();
      const at = now();
      press(document.body, "+");
      ran.push({ kind: "more", at, shown: await shownWhen(() => totalText() !== before) });
    } else if (todo.save) {
      const at = now();
      press(document.body, "F12");
      ran.push({ kind: "save", at, shown: await shownWhen(() => cartRows() === 0) });
    }
  }
  store(${JSON.stringify(DRIVEN)}, ran);
};
document.addEventListener("keydown", (e) => {
  if (e.key !== "F20" || !e.isTrusted) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  void drive();
}, true);
`;

function writeMainProbe(folder, { drive = null, pause = 400 } = {}) {
  const file = join(folder, "main-probe.js");
  writeFileSync(file, `(() => {${mainBody}${drive ? driver(drive, pause) : ""}})();\n`);
  return file;
}

// What the probe stored so far under `name`, or null.
export function probed(home, name) {
  try {
    const text = JSON.parse(readFileSync(join(home, "local-storage.json"), "utf8"))[name];
    return text === undefined ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

// Twelve products with names of 60 characters and barcodes of their own.
export const PRODUCTS = Array.from({ length: 12 }, (_, i) => ({
  name: `Kithul treacle from Ratnapura hills, 750 ml glass bottle, ${String(i + 1).padStart(2, "0")}`,
  code: `4790${String(200000 + i)}`,
  saleRate: 125000 + 2350 * i,
}));

// A shop with the products and a name, made by the binary without windows.
// `storage`: more of this PC's page storage.
export async function prepareShop(home, { theme = "light", storage = {} } = {}) {
  writeFileSync(join(home, "local-storage.json"), JSON.stringify({ "vorn-pos.terminal-type": "touch", theme, ...storage }));
  const setup = await startHost({ home });
  try {
    const { body } = await exchangeCode(setup);
    const replies = await workerCommands(setup, body.key, [
      ["organizationSave", { name: "Lanka Traders & Sons", phone: "077 123 4567", onboarded: true }],
      ...PRODUCTS.map((p) => ["productSave", { id: null, input: { name: p.name, unit: "Pcs", inventoryEnabled: false, saleRate: p.saleRate, barcode: p.code } }]),
    ]);
    assert.deepEqual(replies.map((r) => r.ok), replies.map(() => true), JSON.stringify(replies.map((r) => r.error)));
  } finally {
    await setup.stop();
  }
}

// The windowed binary on `home`, with the probe in its customer window; answers once the
// display is open and its page idle. `probe.drive` (and `probe.pause`, ms): the main probe's
// steps. `displayOn` false: the display stays closed (its record says so) and the start
// answers once the main window shows.
export async function startWindowed(home, xorg, probe = {}, { displayOn = true } = {}) {
  const user = mkdtempSync(join(tmpdir(), "vorn-cd-user-"));
  const env = {
    ...process.env, HOME: user, XDG_CONFIG_HOME: join(user, ".config"), DISPLAY: xorg.display, VORN_POS_HOME: home,
    VORN_POS_TRACE_IPC: "1", VORN_TEST_CUSTOMER_SCRIPT: writeProbe(user, probe),
    VORN_TEST_MAIN_SCRIPT: writeMainProbe(user, probe),
  };
  const app = spawn(BIN, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  const log = () => `; the program printed:\n${stderr.slice(-3000)}`;
  const stop = async () => {
    const exited = new Promise((r) => app.once("exit", (c, s) => r({ c, s })));
    if (app.exitCode === null && app.signalCode === null) app.kill("SIGTERM");
    const stuck = setTimeout(() => app.kill("SIGKILL"), 15000);
    await exited;
    clearTimeout(stuck);
    rmSync(user, { recursive: true, force: true });
  };
  try {
    const one = (name) => () => {
      const ids = xorg.x("xdotool", "search", "--onlyvisible", "--name", name);
      return ids.length === 1 ? ids : null;
    };
    const [main] = await until("the main window", one("^VORN POS$"), 90000, log);
    if (!displayOn) return { app, main, customer: null, stderr: () => stderr, log, stop };
    await until("the display to open", () => stderr.includes("ipc main customer_display_open 200"), 120000, log);
    const [customer] = await until("the customer window", one("^VORN POS Customer display$"), 20000, log);
    await until("the idle customer page", () => probed(home, SEEN)?.view === "idle", 30000, log);
    return { app, main, customer, stderr: () => stderr, log, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// Keys to the main window, as a keyboard (or a scanner acting as one) sends them: real key
// events to the focused window (GTK ignores events sent to a window directly).
export function keys(xorg, main) {
  const x = (...args) => xorg.x("xdotool", ...args);
  const focus = () => x("windowfocus", "--sync", main);
  return {
    focus,
    key: (...names) => (focus(), x("key", "--clearmodifiers", ...names)),
    // The go-to palette: Ctrl+K, the page's name, Enter.
    goTo(name) {
      focus();
      x("key", "ctrl+k");
      x("type", "--delay", "20", name);
      x("key", "Return");
    },
    scan(code) {
      focus();
      x("type", "--delay", "5", code);
      x("key", "Return");
    },
  };
}


export async function shot(xorg, id, file) {
  // The page is kept once two looks a moment apart agree (counting figures, fading rows).
  let last = null;
  await until(`a still picture for ${file}`, () => {
    execFileSync("import", ["-window", id, file], { env: { ...process.env, DISPLAY: xorg.display } });
    const now = execFileSync("md5sum", [file], { encoding: "utf8" }).split(" ")[0];
    const same = now === last;
    last = now;
    return same;
  }, 20000);
}

