// What the updater's start-up gate adds to a cold start, in headless Chromium against the real
// binary: from the spawn of `vorn-pos --headless` to the Dashboard's welcome on screen, for an
// existing shop, with the updater on and an update endpoint that answers at once (a stand-in
// on loopback: HTTPS from a throw-away CA, a manifest announcing the running version, so
// nothing is fetched), beside the same start with the updater off (no key: the check fails at
// once without a request). Starts of the two kinds alternate; medians of several. Beside them,
// the gate's own check as the page saw it (the first of each process: the only thing the gate
// waits on when nothing is found), and the host's check alone, asked again after each start
// with the updater on. Not a test:
// it prints figures. It needs a build with the test seams (the endpoint, key and CA are read
// from the environment) and openssl and minisign.
//   VORN_POS_BIN=build/host/vorn-pos node bench/updater_gate_bench.mjs [starts]
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, invoke, launchBrowser } from "../tests/e2e/host.mjs";
import { makeKeys, manifest, signRelease, startProgram, startStandIn } from "../tests/e2e/updater_stand_in.mjs";

const starts = Number(process.argv[2] ?? 7);
const dir = mkdtempSync(join(tmpdir(), "vorn-gate-bench-"));
const pubkey = makeKeys(dir);
const answers = {};
const standIn = await startStandIn(dir, answers);
answers["/desktop/latest.json"] = manifest("0.1.12", "0.1.0", `${standIn.origin}/release`, signRelease(dir, "#!/bin/sh\n", "0.1.12"));
const browser = await launchBrowser();
const home = join(dir, "home");
const on = {
  VORN_UPDATE_ENDPOINT: `${standIn.origin}/desktop/latest.json`,
  VORN_UPDATE_PUBKEY: pubkey,
  VORN_UPDATE_CA_FILE: join(dir, "ca.pem"),
};
const off = { VORN_UPDATE_PUBKEY: "" };

// Answers the wall time from the spawn to the welcome, and from the page's navigation to its
// worker socket (the gate open: the page asks for the shop's data only then), which leaves
// out the host's and the shop's own start and so shows the gate's cost with less noise.
async function toHome(env, gate) {
  const page = await browser.newPage();
  const began = performance.now();
  const running = startProgram(BIN, home, env);
  try {
    const url = await running.line(0);
    let socketAt = null;
    page.on("websocket", (ws) => {
      if (socketAt === null && new URL(ws.url()).pathname === "/worker") socketAt = performance.now();
    });
    // The gate's own check, the first of the process, from the page's request to its answer.
    let gateCheck = null;
    page.on("requestfinished", (r) => {
      if (gateCheck === null && decodeURIComponent(new URL(r.url()).pathname) === "/ipc/plugin:updater|check") gateCheck = r.timing().responseEnd;
    });
    const navigated = performance.now();
    await page.goto(url);
    await page.getByText("Welcome to VORN POS").waitFor({ timeout: 60000 });
    gate?.push(socketAt - navigated);
    if (gate) (env === on ? gateChecks.on : gateChecks.off).push(gateCheck);
    const ms = performance.now() - began;
    if (env === on) {
      // The host's check alone, asked again with the page's key (TLS to the stand-in each time).
      const { key } = JSON.parse(await page.evaluate(() => sessionStorage.getItem("vorn-pos.session")));
      const host = { origin: new URL(url).origin };
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        const answer = await invoke(host, key, "plugin:updater|check", { timeout: 30000 });
        if (answer.status !== 200 || answer.body !== null) throw new Error(`check: ${JSON.stringify(answer)}`);
        hostChecks.push(performance.now() - t);
      }
    }
    return ms;
  } finally {
    await page.close();
    await running.stop();
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
const times = { on: [], off: [] };
const gates = { on: [], off: [] };
const hostChecks = [];
const gateChecks = { on: [], off: [] };
const loads = [];
try {
  // The shop is made, and the binary and the browser are in the page cache, before timing.
  await toHome(off);
  await toHome(on);
  const checksBefore = standIn.requested.length;
  for (let i = 0; i < starts; i++) {
    loads.push(loadavg()[0]);
    times.off.push(await toHome(off, gates.off));
    times.on.push(await toHome(on, gates.on));
  }
  if (standIn.requested.length !== checksBefore + 4 * starts) throw new Error(`expected four checks per start with the updater on (the gate's and three asked again), saw ${standIn.requested.length - checksBefore}`);
} finally {
  await browser.close();
  await standIn.close();
  rmSync(dir, { recursive: true, force: true });
}
const show = (list) => `median ${median(list).toFixed(0)} ms (${list.map((t) => t.toFixed(0)).join(", ")})`;
console.log(`updater off, to the home page:                 ${show(times.off)}`);
console.log(`updater on, endpoint answering at once:        ${show(times.on)}`);
const added = times.on.map((t, i) => t - times.off[i]);
console.log(`added by the gate (pairwise):                  ${show(added)}`);
console.log(`navigation to the worker socket, off:         ${show(gates.off)}`);
console.log(`navigation to the worker socket, on:          ${show(gates.on)}`);
console.log(`added to it by the gate (pairwise):            ${show(gates.on.map((t, i) => t - gates.off[i]))}`);
console.log(`the gate's check as the page saw it, off:       ${show(gateChecks.off)}`);
console.log(`the gate's check as the page saw it, on:        ${show(gateChecks.on)}`);
console.log(`the host's check alone, asked again:           ${show(hostChecks)}`);
console.log(`load average (1 min) at each round: ${loads.map((l) => l.toFixed(2)).join(", ")}`);
