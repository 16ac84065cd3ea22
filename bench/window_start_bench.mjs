// Start to the home page with the real window, under Xvfb: from the spawn of `vorn-pos` to
// the home page's first host command (device_name, sent once the page is on screen: the data
// gate, the app lock and the staff session have let it through and the page has rendered).
// For a new application folder, the shop of an earlier start (closed cleanly), and, with
// VORN_BENCH_SHOP=<a shop file> (bench/shop_file prints the kept benchmark shop's), that shop
// copied into a folder of its own, after a clean close and after a close that left no
// clean-close marker (VORN_BENCH_UNCLEAN=0 leaves those out). The median and the worst of
// several starts of each, interleaved, with the load average at each round. Not a test: it
// prints figures.
//   A build with -DVORN_TEST_SEAMS=ON (its host reports each page call on stderr):
//   VORN_POS_BIN=build-release/host/vorn-pos node bench/window_start_bench.mjs [starts]
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

const BIN = process.env.VORN_POS_BIN ?? new URL("../build/host/vorn-pos", import.meta.url).pathname;
const starts = Number(process.argv[2] ?? 5);
const shopFile = process.env.VORN_BENCH_SHOP;
const unclean = process.env.VORN_BENCH_UNCLEAN !== "0";

const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp"], {
  stdio: ["ignore", "ignore", "ignore", "pipe"],
});
const display = await new Promise((resolve) => {
  let text = "";
  xvfb.stdio[3].on("data", (d) => {
    text += d;
    if (text.includes("\n")) resolve(":" + text.trim());
  });
});
const user = mkdtempSync(join(tmpdir(), "vorn-bench-user-"));

// One start to the home page; the host is then asked to end and its end awaited, so that
// the next start finds the shop closed cleanly.
async function toHome(home, timeout = 60000) {
  const began = performance.now();
  const app = spawn(BIN, [], {
    env: { ...process.env, DISPLAY: display, VORN_POS_HOME: home, VORN_POS_TRACE_IPC: "1", HOME: user, XDG_CONFIG_HOME: join(user, ".config") },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const exited = new Promise((r) => app.once("exit", r));
  try {
    return await new Promise((resolve, reject) => {
      let err = "";
      const timer = setTimeout(() => reject(new Error(`no home page after ${timeout / 1000} s:\n${err}`)), timeout);
      app.stderr.on("data", (d) => {
        err += d;
        if (err.includes("ipc main device_name 200")) {
          clearTimeout(timer);
          resolve(performance.now() - began);
        }
      });
    });
  } finally {
    app.kill("SIGTERM");
    await exited;
  }
}

const fresh = [];
const existing = [];
const largeClean = [];
const largeUnclean = [];
const loads = [];
let largeHome;
try {
  if (shopFile) {
    largeHome = mkdtempSync(join(tmpdir(), "vorn-window-large-"));
    mkdirSync(join(largeHome, "db"), { recursive: true, mode: 0o700 });
    copyFileSync(shopFile, join(largeHome, "db", "vorn.db"));
    // The first start of the copy checks it in full and closes it cleanly.
    await toHome(largeHome, 600000);
  }
  // The binary, its libraries and the web process into the page cache first.
  const warmup = mkdtempSync(join(tmpdir(), "vorn-window-warmup-"));
  await toHome(warmup);
  rmSync(warmup, { recursive: true, force: true });
  for (let i = 0; i < starts; i++) {
    loads.push(loadavg()[0]);
    const home = mkdtempSync(join(tmpdir(), "vorn-window-"));
    fresh.push(await toHome(home));
    existing.push(await toHome(home));
    rmSync(home, { recursive: true, force: true });
    if (largeHome) {
      largeClean.push(await toHome(largeHome));
      if (unclean) {
        rmSync(join(largeHome, "db", "vorn.db-closed"), { force: true });
        largeUnclean.push(await toHome(largeHome));
      }
    }
  }
} finally {
  xvfb.kill();
  rmSync(user, { recursive: true, force: true });
  if (largeHome) rmSync(largeHome, { recursive: true, force: true });
}
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
const show = (list) =>
  `median ${median(list).toFixed(0)} ms, worst ${Math.max(...list).toFixed(0)} ms (${list.map((t) => t.toFixed(0)).join(", ")})`;
console.log(`window, new folder to the home page:    ${show(fresh)}`);
console.log(`window, existing shop to the home page: ${show(existing)}`);
if (shopFile) {
  const mb = (statSync(shopFile).size / 1e6).toFixed(0);
  console.log(`window, ${mb} MB shop after a clean close: ${show(largeClean)}`);
  if (largeUnclean.length) console.log(`window, ${mb} MB shop after an unclean close:  ${show(largeUnclean)}`);
}
console.log(`load average (1 min) at each round: ${loads.map((l) => l.toFixed(2)).join(", ")}`);
