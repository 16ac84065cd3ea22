// The customer display in the real binary under Xorg's dummy driver (both windows real).
// Not a test: it prints figures.
//  - A cart change to the customer page painted: "+" on the till's active line (one more of
//    it, no look-up), sent by the main window's probe itself, to the customer window's frame
//    showing the new quantity; and a scanner's run (the code's keys and Enter, sent in the
//    page) to the frame showing the new line. No key of these goes through X.
//  - The same scan typed through X (xdotool: the code, then Enter) to the customer window's
//    frame, split into the till's steps. Beside them, the raw references measured in the same
//    run: an /events round trip of the customer window to itself, and the xdotool keystroke
//    alone (the spawn and the X request the typed figure includes).
//  - An idle slide show: the CPU of the host and its web processes while the customer window
//    turns its pictures (3 s a picture), beside the same with the welcome screen (no pictures).
//   VORN_POS_BIN=build/host/vorn-pos node --experimental-websocket bench/customer_display_bench.mjs [rounds]
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDummyXorg, until } from "../tests/e2e/dummy_xorg.mjs";
import { DRIVEN, ECHO, HEARD, PAINTED, PRODUCTS, SEEN, STEPS, keys, prepareShop, probed, startWindowed } from "../tests/e2e/customer_windowed.mjs";

const rounds = Math.max(5, Number(process.argv[2] ?? 5));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (xs, unit = "ms") => !xs.length ? "no samples" : `median ${median(xs).toFixed(1)} ${unit}, worst ${Math.max(...xs).toFixed(1)} ${unit} (best ${Math.min(...xs).toFixed(1)}, n ${xs.length})`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU time (ticks) of a process and everything it started, by program name.
const TICK = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
function treeTicks(root) {
  const stats = [];
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const text = readFileSync(`/proc/${d}/stat`, "utf8");
      const comm = text.slice(text.indexOf("(") + 1, text.lastIndexOf(")"));
      const rest = text.slice(text.lastIndexOf(")") + 2).split(" ");
      stats.push({ pid: Number(d), comm, ppid: Number(rest[1]), ticks: Number(rest[11]) + Number(rest[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const inTree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const s of stats) if (!inTree.has(s.pid) && inTree.has(s.ppid)) (inTree.add(s.pid), (grew = true));
  }
  const by = {};
  for (const s of stats) if (inTree.has(s.pid)) by[`${s.comm}`] = (by[`${s.comm}`] ?? 0) + s.ticks;
  return by;
}
const sum = (by) => Object.values(by).reduce((a, b) => a + b, 0);
// Shares of a core over `windows` spans of `ms`, and the last span's share by program.
async function cpuShare(pid, windows, ms) {
  const out = [];
  let parts = {};
  for (let i = 0; i < windows; i++) {
    const t0 = performance.now();
    const c0 = treeTicks(pid);
    await sleep(ms);
    const c1 = treeTicks(pid);
    const secs = (performance.now() - t0) / 1000;
    out.push(((sum(c1) - sum(c0)) / TICK / secs) * 100);
    parts = Object.fromEntries(Object.keys(c1).map((k) => [k, Math.round((((c1[k] - (c0[k] ?? 0)) / TICK / secs) * 100) * 10) / 10]));
  }
  out.parts = parts;
  return out;
}

const xorg = await startDummyXorg();
const homes = [];
try {
  // Three promo pictures as the settings page stores them, and the record naming them.
  const home = mkdtempSync(join(tmpdir(), "vorn-cd-bench-"));
  homes.push(home);
  const promo = join(home, "promo");
  mkdirSync(promo, { mode: 0o700 });
  const slides = ["promo-bench-a.jpg", "promo-bench-b.jpg", "promo-bench-c.jpg"];
  const colours = ["gradient:orange-purple", "gradient:teal-navy", "plasma:fractal"];
  slides.forEach((name, i) => {
    execFileSync("convert", ["-size", "1920x1080", colours[i], "-quality", "85", join(promo, name)]);
    chmodSync(join(promo, name), 0o600);
  });
  const record = { v: 2, on: true, seconds: 3, welcome: "Fresh stock every Friday", slides, showName: true, remembered: null };
  await prepareShop(home, { storage: { "vorn-pos.customer-display.config": JSON.stringify(record) } });
  // The main probe's own steps: a scan of a product not yet on the bill, then "+" twice on it.
  const driven = PRODUCTS.slice(0, Math.min(PRODUCTS.length, 2 * rounds));
  const plan = [...driven.flatMap((p) => [{ scan: p.code }, { more: true }, { more: true }]), { save: true }];
  const win = await startWindowed(home, xorg, { echoes: 4 * rounds, drive: plan, pause: 400 });
  const k = keys(xorg, win.main);
  const change = [];
  const toHeard = [];
  const heardToPainted = [];
  const keystroke = [];
  const scans = []; // {t0, heard}: each scan's Enter and its snapshot heard, for the till's steps
  try {
    k.goTo("Quick Invoice");
    await sleep(3000);
    for (let r = 0; r < rounds; r++) {
      for (let i = 0; i < 4; i++) {
        const p = PRODUCTS[(r * 4 + i) % PRODUCTS.length];
        const from = (probed(home, PAINTED) ?? []).length;
        k.focus();
        xorg.x("xdotool", "type", "--delay", "5", p.code);
        const t0 = Date.now();
        xorg.x("xdotool", "key", "Return");
        const seen = await until(`line ${i + 1} painted`, () => (probed(home, PAINTED) ?? []).slice(from).find((e) => e.view === "bill" && e.rows === i + 1 && e.first === p.name), 20000, win.log);
        change.push(seen.at - t0);
        // Where the time went: the snapshot with this line reaching the customer window, and
        // from there to its frame.
        const heard = await until("the snapshot heard", () => (probed(home, HEARD) ?? []).find((e) => e.lines === i + 1 && e.first === p.name && e.at >= t0), 5000, win.log);
        toHeard.push(heard.at - t0);
        heardToPainted.push(seen.at - heard.at);
        scans.push({ t0, heard: heard.at });
        await sleep(300);
      }
      const sold = (probed(home, PAINTED) ?? []).length;
      k.key("F12");
      await until("the thank-you", () => (probed(home, PAINTED) ?? []).slice(sold).some((e) => e.view === "thanks"), 20000,
        () => `; the customer page drew: ${JSON.stringify((probed(home, PAINTED) ?? []).slice(-8))}`);
      await until("the idle screen again", () => probed(home, SEEN)?.view === "idle", 20000, win.log);
      // The xdotool keystroke alone, to a key the till does nothing with.
      for (let i = 0; i < 2; i++) {
        const t0 = performance.now();
        xorg.x("xdotool", "key", "shift");
        keystroke.push(performance.now() - t0);
      }
    }
    // The cart changes sent in the page (F20 starts the main probe's steps).
    const paintedFrom = (probed(home, PAINTED) ?? []).length;
    k.key("F20");
    const ran = await until("the main probe's steps", () => Array.isArray(probed(home, DRIVEN)) && probed(home, DRIVEN), 120000, win.log);
    const painted = (probed(home, PAINTED) ?? []).slice(paintedFrom);
    const drivenScan = { painted: [], shown: [] };
    const drivenMore = { painted: [], shown: [] };
    let missed = 0;
    ran.forEach((r, i) => {
      const line = Math.floor(i / 3);
      const p = driven[line];
      if (r.kind === "save") return;
      const seen = r.kind === "scan"
        ? painted.find((e) => e.at >= r.at && e.view === "bill" && e.rows === line + 1 && e.first === p.name)
        : painted.find((e) => e.at >= r.at && e.view === "bill" && e.first === p.name && e.sub?.startsWith(`${(i % 3) + 1} x`));
      if (!seen || r.shown === null) return void missed++;
      const into = r.kind === "scan" ? drivenScan : drivenMore;
      into.painted.push(seen.at - r.at);
      into.shown.push(r.shown - r.at);
    });
    await until("the idle screen after the driven sale", () => probed(home, SEEN)?.view === "idle", 30000, win.log);
    const echo = await until("the probe's round trips", () => probed(home, ECHO), 60000, win.log);
    // The till's side of each scan, from the main window's probe: the Enter reaching the page,
    // the scan sent to the worker, its answer, the snapshot sent to the customer window.
    await sleep(1500);
    const steps = probed(home, STEPS) ?? [];
    const split = { keyToPage: [], pageToScan: [], scanToAnswer: [], answerToEmit: [], emitToHeard: [] };
    for (const { t0, heard } of scans) {
      const after = (kind, from) => steps.find(([k, at]) => k === kind && at >= from)?.[1];
      const enter = after("enter", t0);
      const scan = enter === undefined ? undefined : after("scan", enter);
      const answer = scan === undefined ? undefined : after("answer", scan);
      const emit = answer === undefined ? undefined : after("emit", answer);
      if (emit === undefined || emit > heard) continue;
      split.keyToPage.push(enter - t0);
      split.pageToScan.push(scan - enter);
      split.scanToAnswer.push(answer - scan);
      split.answerToEmit.push(emit - answer);
      split.emitToHeard.push(heard - emit);
    }
    await until("the slide show", () => probed(home, SEEN)?.view === "idle", 30000, win.log);
    await sleep(4000);
    const slidesCpu = await cpuShare(win.app.pid, rounds, 10000);
    spawnSync("uptime", { stdio: "inherit" });
    console.log(`cart change ("+" on the active line, sent in the page) to customer page painted: ${f(drivenMore.painted)}`);
    console.log(`  the till's own frame showing it: ${f(drivenMore.shown)}`);
    console.log(`scan (a scanner's keys sent in the page) to customer page painted: ${f(drivenScan.painted)}`);
    console.log(`  the till's own frame showing the line: ${f(drivenScan.shown)}`);
    if (missed) console.log(`  (${missed} driven steps not seen on both screens)`);
    console.log(`scan typed through X (xdotool, the Enter) to customer page painted: ${f(change)}`);
    console.log(`  of which the Enter to the snapshot heard by the customer window: ${f(toHeard)}`);
    console.log(`  and the snapshot heard to its frame painted: ${f(heardToPainted)}`);
    if (split.keyToPage.length) {
      console.log(`  the till's side: the Enter (xdotool) to the page's keydown: ${f(split.keyToPage)}`);
      console.log(`    keydown to the scan sent: ${f(split.pageToScan)}`);
      console.log(`    the scan sent to answered: ${f(split.scanToAnswer)}`);
      console.log(`    answered to the snapshot sent: ${f(split.answerToEmit)}`);
      console.log(`    sent to heard by the customer window: ${f(split.emitToHeard)}`);
    } else console.log("  the till's side: no scan's steps were recorded");
    console.log(`  raw reference, /events round trip, customer window to itself: ${f(echo)}`);
    console.log(`  raw reference, the xdotool keystroke alone: ${f(keystroke)}`);
    console.log(`idle slide show (3 pictures, 3 s each), host and web processes, % of a core, 10 s windows: ${f(slidesCpu, "%")}`);
    console.log(`  by program, the last window: ${JSON.stringify(slidesCpu.parts)}`);
  } finally {
    await win.stop();
  }

  // The reference of the idle figure: the same shop with the welcome screen, no pictures.
  const plain = mkdtempSync(join(tmpdir(), "vorn-cd-bench-"));
  homes.push(plain);
  await prepareShop(plain, { storage: { "vorn-pos.customer-display.config": JSON.stringify({ ...record, slides: [] }) } });
  const still = await startWindowed(plain, xorg);
  try {
    await sleep(8000);
    const brandCpu = await cpuShare(still.app.pid, rounds, 10000);
    spawnSync("uptime", { stdio: "inherit" });
    console.log(`  reference, idle welcome screen (no pictures), same processes: ${f(brandCpu, "%")}`);
    console.log(`  by program, the last window: ${JSON.stringify(brandCpu.parts)}`);
  } finally {
    await still.stop();
  }
} finally {
  xorg.stop();
  if (process.env.VORN_BENCH_KEEP) console.log(`kept: ${homes.join(" ")}`);
  else for (const h of homes) rmSync(h, { recursive: true, force: true });
}
