// Starts the real vorn-pos binary without windows for a test, speaks its automation
// contract (code exchange, bearer key, sub-protocol key) and opens its page in Chromium.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const BIN = process.env.VORN_POS_BIN ?? new URL("../../build/host/vorn-pos", import.meta.url).pathname;

// wrap: a command that runs the host in its place (prlimit, for a test of the limits).
export async function startHost({ home, args = [], wrap = [] } = {}) {
  const folder = home ?? mkdtempSync(join(tmpdir(), "vorn-e2e-"));
  const [program, ...programArgs] = [...wrap, BIN, "--headless", ...args];
  const child = spawn(program, programArgs, {
    env: { ...process.env, VORN_POS_HOME: folder, DISPLAY: "" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`no address printed; stderr: ${stderr}`)), 20000);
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
      // A clean stop exits 0; the sanitizers turn a memory fault or a leak into a failure here.
      if (code !== 0) throw new Error(`host exited with ${code}; stderr:\n${stderr}`);
    },
  };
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
