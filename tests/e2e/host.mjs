// Starts the real vorn-pos binary without windows for a test, speaks its automation
// contract (code exchange, bearer key, sub-protocol key) and opens its page in Chromium.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

export const BIN = process.env.VORN_POS_BIN ?? new URL("../../build/host/vorn-pos", import.meta.url).pathname;

// wrap: a command that runs the host in its place (prlimit, for a test of the limits).
export async function startHost({ home, args = [], wrap = [] } = {}) {
  const folder = home ?? mkdtempSync(join(tmpdir(), "vorn-e2e-"));
  // The user's home of the run (VORN_E2E_HOME, else a fresh one): the backup the host makes
  // when the data opens goes to $HOME/VORN POS Backups, never into the real home.
  const userHome = process.env.VORN_E2E_HOME ?? mkdtempSync(join(tmpdir(), "vorn-e2e-user-"));
  const [program, ...programArgs] = [...wrap, BIN, "--headless", ...args];
  const child = spawn(program, programArgs, {
    env: { ...process.env, VORN_POS_HOME: folder, DISPLAY: "", HOME: userHome, XDG_CONFIG_HOME: join(userHome, ".config") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    // A host that never prints its address is killed, so that the failure ends the test file
    // instead of a live child keeping it open.
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no address printed; stderr: ${stderr}`));
    }, 20000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once("exit", (code) => reject(new Error(`host exited with ${code}; stderr: ${stderr}`)));
  });
  const origin = new URL(url).origin;
  return {
    url,
    origin,
    folder,
    child,
    stderr: () => stderr,
    async stop({ keepFolder = false } = {}) {
      let code = child.exitCode;
      if (code === null) {
        const exited = new Promise((r) => child.once("exit", (c) => r(c)));
        child.kill("SIGTERM");
        code = await exited;
      }
      if (!keepFolder && !home) rmSync(folder, { recursive: true, force: true });
      if (!process.env.VORN_E2E_HOME) rmSync(userHome, { recursive: true, force: true });
      // A clean stop exits 0; the sanitizers turn a memory fault or a leak into a failure here.
      if (code !== 0 && !leakCheckerCrashedAlone(code, stderr))
        throw new Error(`host exited with ${code}; stderr:\n${stderr}`);
    },
  };
}

// The leak checker's own thread can crash while it stops the others at exit
// (google/sanitizers#1353: "Tracer caught signal 11", intermittent, seen on loaded machines).
// Then no leak check ran, which is not a fault of the host: a stop whose only report is that
// crash is said in the test's output and not failed. A memory fault, a leak found or any other
// exit still fails.
export function leakCheckerCrashedAlone(code, stderr) {
  if (code !== 1) return false;
  if (!/^Tracer caught signal \d+/m.test(stderr)) return false;
  if (!/==\d+==LeakSanitizer has encountered a fatal error\./.test(stderr)) return false;
  if (/ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:/.test(stderr)) return false;
  console.log(`# the leak checker crashed at the host's exit; no leak check ran for this stop`);
  return true;
}

// The automation contract: exchange the address's one-time code for the main window's key.
export async function exchangeCode(host) {
  const code = new URL(host.url).hash.replace(/^#code=/, "");
  const res = await fetch(`${host.origin}/host/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code }),
  });
  return { status: res.status, body: res.ok ? await res.json() : await res.text() };
}

export async function invoke(host, key, command, args = {}) {
  const res = await fetch(`${host.origin}/ipc/${encodeURIComponent(command)}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const type = res.headers.get("content-type") ?? "";
  return { status: res.status, body: type.startsWith("application/json") ? await res.json() : await res.text() };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Opens the worker socket with the main window's key, starts the database, sends the
// commands in order and answers their replies; the socket closes afterwards.
export async function workerCommands(host, key, commands) {
  const { encode, decode } = await import("@msgpack/msgpack");
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${key}`]);
  ws.binaryType = "arraybuffer";
  const replies = [];
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the worker did not answer")), 30000);
      ws.onerror = () => reject(new Error("worker socket refused"));
      ws.onopen = () => ws.send(encode({ kind: "start" }));
      const send = (i) => ws.send(encode({ kind: "command", id: i + 1, name: commands[i][0], args: commands[i][1] }));
      ws.onmessage = (m) => {
        const msg = decode(new Uint8Array(m.data));
        if (msg.kind === "state" && msg.state.phase === "open" && replies.length === 0) send(0);
        else if (msg.kind === "reply" && msg.id === replies.length + 1) {
          replies.push(msg);
          if (replies.length === commands.length) {
            clearTimeout(timer);
            resolve(replies);
          } else send(replies.length);
        }
      };
    });
  } finally {
    ws.close();
  }
}

// Starts the binary on a folder it is expected to refuse: answers its exit code and output
// once it ends (a start that prints an address instead is stopped and reported as code -1).
export async function startRefused({ home, args = [] }) {
  const child = spawn(BIN, ["--headless", ...args], {
    env: { ...process.env, VORN_POS_HOME: home, DISPLAY: "" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => {
    stdout += d;
    if (stdout.includes("\n")) child.kill("SIGKILL");
  });
  child.stderr.on("data", (d) => (stderr += d));
  const [code, signal] = await new Promise((r) => child.once("exit", (c, s) => r([c, s])));
  return { code: signal ? -1 : code, stdout, stderr };
}

// A client of the /worker socket as the automation contract gives it: the state phases as
// they arrive, the open phase, and calls answered by their replies.
export async function openWorker(host) {
  const { body } = await exchangeCode(host);
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
  ws.binaryType = "arraybuffer";
  const { encode, decode } = await import("@msgpack/msgpack");
  const states = [];
  const stateWaiters = [];
  const replies = new Map();
  ws.onmessage = (m) => {
    const msg = decode(new Uint8Array(m.data));
    if (msg.kind === "state") {
      states.push(msg.state);
      for (const w of [...stateWaiters]) w();
    } else if (msg.kind === "reply") {
      replies.get(msg.id)?.(msg);
      replies.delete(msg.id);
    }
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error("worker socket refused"));
  });
  let nextId = 1;
  return {
    key: body.key,
    states,
    phases: () => states.map((s) => s.phase),
    send: (message) => ws.send(encode(message)),
    // The first state record with this phase at or after position `from`.
    phase(name, { from = 0, ms = 60000 } = {}) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${name} phase in ${ms} ms; saw ${states.map((s) => s.phase)}`)), ms);
        const look = () => {
          const found = states.slice(from).find((s) => s.phase === name);
          if (!found) return;
          clearTimeout(timer);
          stateWaiters.splice(stateWaiters.indexOf(look), 1);
          resolve(found);
        };
        stateWaiters.push(look);
        look();
      });
    },
    call(kind, name, args) {
      const id = nextId++;
      const reply = new Promise((resolve) => replies.set(id, resolve));
      ws.send(encode({ kind, id, name, args }));
      return reply;
    },
    close: () => ws.close(),
  };
}

// A second client of the page's worker socket, with the page's own key. Replies go to
// every client, so this one uses ids the page never does (from firstId on).
export async function workerBeside(host, page, firstId = 900_000) {
  const { encode, decode } = await import("@msgpack/msgpack");
  const { key } = JSON.parse(await page.evaluate(() => sessionStorage.getItem("vorn-pos.session")));
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${key}`]);
  ws.binaryType = "arraybuffer";
  const waiting = new Map();
  ws.onmessage = (m) => {
    const msg = decode(new Uint8Array(m.data));
    if (msg.kind === "reply" && waiting.has(msg.id)) waiting.get(msg.id)(msg);
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error("worker socket refused"));
  });
  let next = firstId;
  const call = (kind, name, args) => {
    const id = ++next;
    const reply = new Promise((resolve) => waiting.set(id, resolve));
    ws.send(encode({ kind, id, name, args }));
    return reply;
  };
  return {
    command: (name, args) => call("command", name, args),
    query: (name, args) => call("query", name, args),
    close: () => ws.close(),
  };
}

// A shop in the real binary, its main page open in Chromium at 1280×800 once the menu shows,
// and the page's worker beside it. `use` gets them with `command`, `query` and `call(kind,
// name, args)`, which answer the value and fail on a refusal; all is stopped afterwards.
export async function withShopPage(use) {
  const started = await Promise.allSettled([startHost(), launchBrowser()]);
  const [host, browser] = started.map((s) => s.value);
  let worker;
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    worker = await workerBeside(host, page);
    const call = async (kind, name, args) => {
      const reply = await worker[kind](name, args);
      if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
      return reply.value;
    };
    return await use({
      host,
      browser,
      page,
      worker,
      call,
      command: (name, args) => call("command", name, args),
      query: (name, args) => call("query", name, args),
    });
  } finally {
    worker?.close();
    await browser?.close();
    await host?.stop();
  }
}

// Waits until `check()` holds, looking again every 50 ms; fails naming `what` after `ms`.
export async function expectSoon(check, what, ms = 20000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) assert.fail(`not seen in time: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Sets the shell's theme through the banner's theme button, which steps through the themes.
export async function chooseTheme(page, theme) {
  const button = page.getByRole("banner").getByRole("button", { name: /^Theme: / });
  for (let i = 0; i < 3; i++) {
    if ((await button.getAttribute("aria-label")) === `Theme: ${theme}`) return;
    await button.click();
  }
  assert.equal(await button.getAttribute("aria-label"), `Theme: ${theme}`);
}

// Keeps a screenshot of the page at `path` once it has stopped changing: pages that draw
// late (a preview frame, a picture decoded after the list) are kept as a person would see
// them, not half drawn. Fails when the page is still changing after `ms`.
export async function stillShot(page, path, ms = 10000) {
  const end = Date.now() + ms;
  await page.waitForFunction(
    async () => {
      await document.fonts.ready;
      return [...document.images].every((img) => img.complete);
    },
    null,
    { timeout: ms },
  );
  let last = await page.screenshot({ animations: "disabled" });
  for (;;) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const now = await page.screenshot({ animations: "disabled" });
    if (now.equals(last)) {
      writeFileSync(path, now);
      return;
    }
    if (Date.now() > end) assert.fail(`the page was still changing after ${ms} ms: ${path}`);
    last = now;
  }
}

// With a look folder, keeps the page as `{name}-1280x800-light.png` and `-dark.png` there,
// each once the page has stopped changing, and leaves it light again.
export async function themeShots(page, look, name) {
  if (!look) return;
  for (const theme of ["Light", "Dark"]) {
    await chooseTheme(page, theme);
    await stillShot(page, join(look, `${name}-1280x800-${theme.toLowerCase()}.png`));
  }
  await chooseTheme(page, "Light");
}

// With a look folder, keeps the page at 1280×800 and 1024×640, light and dark, as
// `{name}-{width}x{height}-{theme}.png`, each once the page has stopped changing, and leaves
// it light at 1280×800 again.
export async function sizeShots(page, look, name) {
  if (!look) return;
  for (const [width, height] of [
    [1280, 800],
    [1024, 640],
  ]) {
    await page.setViewportSize({ width, height });
    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      await stillShot(page, join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
  }
  await chooseTheme(page, "Light");
  await page.setViewportSize({ width: 1280, height: 800 });
}

// With a look folder, keeps a dialog at both sizes in both themes: the theme is chosen
// before `open()` (an open dialog hides the banner's theme button), which answers the
// dialog's locator; `close(dialog)` shuts it without doing anything (its Cancel button by
// default). Leaves the page light at 1280×800.
export async function dialogSizeShots(page, look, name, open, close = (dialog) => dialog.getByRole("button", { name: "Cancel" }).click()) {
  if (!look) return;
  for (const theme of ["Light", "Dark"]) {
    await chooseTheme(page, theme);
    const dialog = await open();
    for (const [width, height] of [
      [1280, 800],
      [1024, 640],
    ]) {
      await page.setViewportSize({ width, height });
      await stillShot(page, join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await close(dialog);
    await dialog.waitFor({ state: "detached" });
  }
  await chooseTheme(page, "Light");
}

// An Xvfb server of its own, on the free display number it picks and writes to the given
// descriptor; answers the process and its display (":N").
export async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xvfb.once("exit", (c) => reject(new Error(`Xvfb exited with ${c}`)));
  });
  return { xvfb, display };
}

// The host cannot lay out a page without windows: a page's PDF requests are printed by
// Chromium instead, from the very HTML and page size the page sent. Answers the requests
// seen, each {headers, html}.
export async function printPdfInChromium(browser, page) {
  const asked = [];
  const printer = await browser.newPage();
  await page.route("**/ipc/print_to_pdf", async (route) => {
    const request = route.request();
    asked.push({ headers: request.headers(), html: request.postDataBuffer().toString() });
    await printer.setContent(asked.at(-1).html);
    const pdf = await printer.pdf({ preferCSSPageSize: true, printBackground: true });
    await route.fulfill({ status: 200, contentType: "application/octet-stream", body: pdf });
  });
  return asked;
}

// Polls `check` until it gives a value, and fails naming `what` (and what `log` adds) after `ms`.
export async function until(what, check, ms = 30000, log = () => "") {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${log()}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// A browser's walk through redirects (the sign-in's authorization, then the bounce to the
// host's listener), hop by hop as the browser would follow them; the last answer.
export async function followRedirects(url) {
  for (let hop = 0; hop < 5; hop++) {
    const res = await fetch(url, { redirect: "manual" });
    const next = res.headers.get("location");
    if (res.status < 300 || res.status > 399 || !next) return res;
    url = next;
  }
  throw new Error("too many redirects");
}
