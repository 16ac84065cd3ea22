// Cold start of the real binary under Xvfb to the first interactive page: from the spawn
// to the home page's first host command (it is sent once the data gate and the staff
// session have let the page through). Prints the median of several starts, each with a
// new, empty application folder. Not a test: it asserts nothing.
//   VORN_POS_BIN=build-bench/host/vorn-pos node bench/shell_bench.mjs [starts]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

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
console.log(`cold start to the home page: median ${times[times.length >> 1].toFixed(0)} ms over ${starts} starts (${times.map((t) => t.toFixed(0)).join(", ")})`);
