// Two figures of the shell. Not a test: it asserts nothing.
// 1. Cold start of the real binary under Xvfb to the first interactive page: from the
//    spawn to the home page's first host command (it is sent once the data gate and the
//    staff session have let the page through). The median of several starts, each with a
//    new, empty application folder.
// 2. The frame time of scrolling the list kit's table over 100,000 rows in Chromium: a
//    bench-only page (bench/table_harness/) built with the front end's own build, scrolled
//    a fixed distance on every animation frame; the times between frames are measured.
//   A Release build with -DVORN_TEST_SEAMS=ON (its host reports each page call on stderr):
//   VORN_POS_BIN=build-bench/host/vorn-pos node bench/shell_bench.mjs [starts]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";

const BIN = process.env.VORN_POS_BIN ?? new URL("../build/host/vorn-pos", import.meta.url).pathname;
const starts = Number(process.argv[2] ?? 5);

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

const times = [];
try {
  for (let i = 0; i < starts; i++) {
    const home = mkdtempSync(join(tmpdir(), "vorn-bench-"));
    const began = performance.now();
    const app = spawn(BIN, [], {
      env: { ...process.env, DISPLAY: display, VORN_POS_HOME: home, VORN_POS_TRACE_IPC: "1" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    const ms = await new Promise((resolve, reject) => {
      let err = "";
      const timer = setTimeout(() => reject(new Error(`no home page after 60 s:\n${err}`)), 60000);
      app.stderr.on("data", (d) => {
        err += d;
        if (err.includes("ipc main device_name 200")) {
          clearTimeout(timer);
          resolve(performance.now() - began);
        }
      });
    });
    times.push(ms);
    const exited = new Promise((r) => app.once("exit", r));
    app.kill("SIGTERM");
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
} finally {
  xvfb.kill();
}
times.sort((a, b) => a - b);
if (times.length > 0) console.log(`cold start to the home page: median ${times[times.length >> 1].toFixed(0)} ms over ${starts} starts (${times.map((t) => t.toFixed(0)).join(", ")})`);

// The table harness, built into a temporary folder and served from loopback.
const { build } = await import("vite");
const { default: tailwindcss } = await import("@tailwindcss/vite");
const harness = fileURLToPath(new URL("./table_harness/", import.meta.url));
const out = mkdtempSync(join(tmpdir(), "vorn-table-"));
await build({
  root: harness,
  base: "./",
  logLevel: "error",
  esbuild: { jsx: "automatic" },
  plugins: [tailwindcss()],
  build: { outDir: out, emptyOutDir: true },
});
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = join(out, new URL(req.url, "http://x").pathname.replace(/^\/$/, "/index.html"));
  try {
    const body = readFileSync(path);
    res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const { launchBrowser } = await import("../tests/e2e/host.mjs");
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.getByRole("grid", { name: "Invoices" }).waitFor();
  const frames = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const grid = document.querySelector('[role="grid"]');
        const deltas = [];
        let last = null;
        const step = (now) => {
          if (last !== null) deltas.push(now - last);
          last = now;
          // About a screen's height every 8 frames: a fast, steady scroll through the list.
          grid.scrollTop += 90;
          if (deltas.length < 600 && grid.scrollTop + grid.clientHeight < grid.scrollHeight) requestAnimationFrame(step);
          else resolve({ deltas, reached: grid.scrollTop, rows: grid.getAttribute("aria-rowcount") });
        };
        requestAnimationFrame(step);
      }),
  );
  const d = frames.deltas.slice(5).sort((a, b) => a - b);
  const at = (q) => d[Math.min(d.length - 1, Math.floor(q * d.length))].toFixed(1);
  const slow = d.filter((x) => x > 1000 / 60 + 2).length;
  console.log(
    `scrolling ${Number(frames.rows) - 1} rows: ${d.length} frames, median ${at(0.5)} ms, p95 ${at(0.95)} ms, ` +
      `max ${d.at(-1).toFixed(1)} ms, ${slow} frames over 18.7 ms (${((1000 * d.length) / d.reduce((a, b) => a + b, 0)).toFixed(1)} fps)`,
  );
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
