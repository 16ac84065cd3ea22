// The customer window on real monitors: the real binary under Xorg's dummy driver, whose
// second output is plugged and unplugged with xrandr while the program runs (Xvfb gives GDK
// a single monitor). The main page of a touch terminal opens the display by itself and checks
// it every 3 seconds. With no window manager, full screen only moves the window, so where the
// window is is read as the monitor holding its centre.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { BIN } from "./host.mjs";
import { monitorOf, skipWithoutDummy, startDummyXorg, until } from "./dummy_xorg.mjs";

const skip = skipWithoutDummy;

let xorg;
let display;
let x;
let plug;
let unplug;
let geometry;
let closeTool;

before(async () => {
  if (skip) return;
  xorg = await startDummyXorg();
  ({ display, x, plug, unplug, geometry } = xorg);
  // What a window manager's close button sends, built here from its source.
  closeTool = join(xorg.work, "x11_close");
  const cc = spawnSync("cc", ["-o", closeTool, join(dirname(fileURLToPath(import.meta.url)), "x11_close.c"), "-lX11"], { encoding: "utf8" });
  if (cc.status !== 0) throw new Error(`cc x11_close.c: ${cc.stderr}`);
});

after(() => xorg?.stop());

test("the customer window goes to the second monitor, falls back when it is unplugged, and returns", { skip }, async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-cd-"));
  const user = mkdtempSync(join(tmpdir(), "vorn-cd-user-"));
  writeFileSync(join(home, "local-storage.json"), JSON.stringify({ "vorn-pos.terminal-type": "touch" }));
  const env = { ...process.env, HOME: user, XDG_CONFIG_HOME: join(user, ".config"), DISPLAY: display, VORN_POS_HOME: home, VORN_POS_TRACE_IPC: "1" };
  const app = spawn(BIN, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  const log = () => `; the program printed:\n${stderr.slice(-3000)}`;
  const checks = () => stderr.split("ipc main customer_display_check 200").length - 1;
  const afterChecks = async (n) => {
    const start = checks();
    await until(`${n} checks`, () => checks() >= start + n, 30000, log);
  };
  try {
    await until("the main window", () => x("xdotool", "search", "--name", "^VORN POS$").length > 0, 60000, log);
    await until("the display to open", () => stderr.includes("ipc main customer_display_open 200"), 120000, log);
    const found = () => {
      const ids = x("xdotool", "search", "--onlyvisible", "--name", "^VORN POS Customer display$");
      return ids.length === 1 ? ids : null;
    };
    const [id] = await until("the customer window", found, 20000, log);
    const where = () => `; the window: ${JSON.stringify(geometry(id))} (${id}); monitors: ${x("xrandr", "--listmonitors").join(" | ")}`;
    await until("the window on DUMMY1", () => monitorOf(geometry(id)) === "DUMMY1", 20000, () => where() + log());

    unplug();
    await until("the fall-back to DUMMY0", () => {
      const g = geometry(id);
      return monitorOf(g) === "DUMMY0" && g.w === 960 && g.h === 540 && g.x === 480 && g.y === 270;
    }, 20000, log);

    plug();
    await until("the return to DUMMY1", () => monitorOf(geometry(id)) === "DUMMY1", 20000, log);

    // A move by the user after the fall-back keeps the window where the user put it.
    unplug();
    await until("the second fall-back", () => monitorOf(geometry(id)) === "DUMMY0", 20000, log);
    await new Promise((r) => setTimeout(r, 700));
    x("xdotool", "windowmove", "--sync", id, "100", "100");
    plug();
    await afterChecks(2);
    assert.equal(monitorOf(geometry(id)), "DUMMY0");

    // The user closing the window switches the display off on this PC: the main page hears
    // that it closed, keeps "off" in its storage, and its checks open no window again.
    const closed = spawnSync(closeTool, [id], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
    assert.equal(closed.status, 0, closed.stderr);
    await until("the window to close", () => x("xdotool", "search", "--name", "^VORN POS Customer display$").length === 0, 20000, log);
    const stored = () => {
      const record = JSON.parse(readFileSync(join(home, "local-storage.json"), "utf8"))["vorn-pos.customer-display.config"];
      return record ? JSON.parse(record) : null;
    };
    await until("the display kept off", () => stored()?.on === false, 20000, log);
    const opens = stderr.split("ipc main customer_display_open").length;
    // Two of the main page's 3-second checks: a window opened again would show by now.
    await new Promise((r) => setTimeout(r, 7000));
    assert.equal(x("xdotool", "search", "--name", "^VORN POS Customer display$").length, 0);
    assert.equal(stderr.split("ipc main customer_display_open").length, opens, "no open after the user closed it");
    assert.ok(!stderr.includes("ipc customer "), "the customer page called no command");
  } finally {
    const exited = new Promise((r) => app.once("exit", (c, s) => r({ c, s })));
    app.kill("SIGTERM");
    // A program that does not end on SIGTERM must not hold the test run open.
    const stuck = setTimeout(() => app.kill("SIGKILL"), 15000);
    await exited;
    clearTimeout(stuck);
    plug();
    rmSync(home, { recursive: true, force: true });
    rmSync(user, { recursive: true, force: true });
  }
});
