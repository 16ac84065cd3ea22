// Cold start to the interactive home page, in headless Chromium against the real binary:
// from the spawn of `vorn-pos --headless` to the Dashboard's welcome on screen, for a new
// application folder (the worker creates the shop) and for an existing shop (the folder
// of an earlier start, closed cleanly). Beside it, in the same sitting, the raw reference:
// the same front-end bundle served statically to the same browser, timed from the request
// to its load event. Beside the wall times, the host's own CPU time to the welcome. The
// median of several starts of each, interleaved. Not a test: it prints figures.
//   VORN_POS_BIN=build-release/host/vorn-pos node bench/cold_start_bench.mjs [starts]
// With VORN_BENCH_SHOP=<a shop file> (bench/shop_file prints the kept benchmark shop's), the
// same sitting also starts that shop, copied once into a folder of its own: after a clean
// close (the host's own stop), and after a close that left no clean-close marker (as a crash
// does), which checks the whole file before the shop opens (VORN_BENCH_UNCLEAN=0 leaves
// those out: on the default shop each takes minutes).
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { startHost, launchBrowser } from "../tests/e2e/host.mjs";

const starts = Number(process.argv[2] ?? 5);
const DIST = new URL("../web/dist/", import.meta.url).pathname;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

const browser = await launchBrowser();

async function toHome(home, timeout = 30000) {
  // The page (the browser's renderer) is made before the clock starts, as for the
  // reference: both time what follows from the browser being ready.
  const page = await browser.newPage();
  const began = performance.now();
  const host = await startHost({ home });
  try {
    await page.goto(host.url);
    await page.getByText("Welcome to VORN POS").waitFor({ timeout });
    const ms = performance.now() - began;
    // The host's own CPU time (user and system, in clock ticks of 10 ms) up to the welcome:
    // what the start costs the host, which a busy machine stretches less than the wall time.
    const stat = readFileSync(`/proc/${host.child.pid}/stat`, "utf8").split(") ")[1].split(" ");
    hostCpu.push((Number(stat[11]) + Number(stat[12])) * 10);
    return ms;
  } finally {
    await page.close();
    await host.stop({ keepFolder: true });
  }
}

async function staticLoad() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    try {
      const body = readFileSync(join(DIST, path === "/" ? "index.html" : path));
      res.writeHead(200, { "Content-Type": TYPES[extname(path || ".html")] ?? "text/html" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const page = await browser.newPage();
  const began = performance.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: "load" });
  const ms = performance.now() - began;
  await page.close();
  server.close();
  return ms;
}

const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
let hostCpu = [];
const freshCpu = [];
const existingCpu = [];
const fresh = [];
const existing = [];
const reference = [];
const shopFile = process.env.VORN_BENCH_SHOP;
const largeClean = [];
const largeUnclean = [];
const largeCleanCpu = [];
const largeUncleanCpu = [];
const loads = [];
let largeHome;
try {
  if (shopFile) {
    largeHome = mkdtempSync(join(tmpdir(), "vorn-cold-large-"));
    mkdirSync(join(largeHome, "db"), { recursive: true, mode: 0o700 });
    copyFileSync(shopFile, join(largeHome, "db", "vorn.db"));
    // The first start of the copy checks it in full and closes it cleanly.
    await toHome(largeHome, 600000);
  }
  // The binary and the browser into the page cache first.
  const warmup = mkdtempSync(join(tmpdir(), "vorn-cold-warmup-"));
  await toHome(warmup);
  rmSync(warmup, { recursive: true, force: true });
  for (let i = 0; i < starts; i++) {
    const home = mkdtempSync(join(tmpdir(), "vorn-cold-"));
    hostCpu = freshCpu;
    fresh.push(await toHome(home));
    hostCpu = existingCpu;
    existing.push(await toHome(home));
    reference.push(await staticLoad());
    rmSync(home, { recursive: true, force: true });
    if (largeHome) {
      loads.push(loadavg()[0]);
      hostCpu = largeCleanCpu;
      largeClean.push(await toHome(largeHome));
      if (process.env.VORN_BENCH_UNCLEAN !== "0") {
        rmSync(join(largeHome, "db", "vorn.db-closed"), { force: true });
        hostCpu = largeUncleanCpu;
        largeUnclean.push(await toHome(largeHome));
      }
    }
  }
} finally {
  await browser.close();
  if (largeHome) rmSync(largeHome, { recursive: true, force: true });
}
const show = (list) => `median ${median(list).toFixed(0)} ms (${list.map((t) => t.toFixed(0)).join(", ")})`;
console.log(`new folder to the home page:      ${show(fresh)}`);
console.log(`existing shop to the home page:   ${show(existing)}`);
console.log(`reference, the bundle served statically: ${show(reference)}`);
console.log(`host CPU to the home page: new ${show(freshCpu)}; existing ${show(existingCpu)}`);
if (shopFile) {
  const worst = (list) => Math.max(...list).toFixed(0);
  console.log(`large shop (${(statSync(shopFile).size / 1e6).toFixed(0)} MB) after a clean close: ${show(largeClean)}, worst ${worst(largeClean)} ms`);
  if (largeUnclean.length) console.log(`large shop after an unclean close (full check first): ${show(largeUnclean)}, worst ${worst(largeUnclean)} ms`);
  console.log(`host CPU, large shop: clean ${show(largeCleanCpu)}${largeUncleanCpu.length ? `; unclean ${show(largeUncleanCpu)}` : ""}`);
  console.log(`load average (1 min) at each round: ${loads.map((l) => l.toFixed(2)).join(", ")}`);
}
