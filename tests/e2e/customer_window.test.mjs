// The customer window on real monitors: the real binary under Xorg's dummy driver, whose
// second output is plugged and unplugged with xrandr while the program runs (Xvfb gives GDK
// a single monitor). The main page of a touch terminal opens the display by itself and checks
// it every 3 seconds. With no window manager, full screen only moves the window, so where the
// window is is read as the monitor holding its centre.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { BIN } from "./host.mjs";

const DUMMY_DRIVER = ["/usr/lib/xorg/modules/drivers/dummy_drv.so", "/usr/lib/x86_64-linux-gnu/xorg/modules/drivers/dummy_drv.so"];
const haveDummy = DUMMY_DRIVER.some((p) => existsSync(p)) && spawnSync("which", ["Xorg"]).status === 0;
const skip = haveDummy ? false : "Xorg's dummy driver is not installed (xserver-xorg-video-dummy): no second monitor to plug";

const CONF = `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s0"
  Device "dummy"
  Monitor "m0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
`;

let xorg;
let display;
let work;
let closeTool;

function x(cmd, ...args) {
  const r = spawnSync(cmd, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  if (r.status !== 0 && cmd === "xrandr") throw new Error(`xrandr ${args.join(" ")}: ${r.stderr}`);
  return r.status === 0 ? r.stdout.trim().split("\n").filter(Boolean) : [];
}

// The dummy driver has no hotplug of its own: a change of its outputs reaches the clients
// (GDK among them) only once something asks the server to probe them, as `xrandr` does
// when it lists the monitors. Without it a program started next still sees the old layout.
const probe = () => x("xrandr", "--listmonitors");
const plug = () => {
  x("xrandr", "--output", "DUMMY1", "--mode", "M1920", "--pos", "1920x0");
  probe();
};
const unplug = () => {
  x("xrandr", "--output", "DUMMY1", "--off");
  probe();
};

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), "vorn-xorg-"));
  // What a window manager's close button sends, built here from its source.
  closeTool = join(work, "x11_close");
  const cc = spawnSync("cc", ["-o", closeTool, join(dirname(fileURLToPath(import.meta.url)), "x11_close.c"), "-lX11"], { encoding: "utf8" });
  if (cc.status !== 0) throw new Error(`cc x11_close.c: ${cc.stderr}`);
  writeFileSync(join(work, "xorg.conf"), CONF);
  xorg = spawn("Xorg", ["-displayfd", "3", "-noreset", "-nolisten", "tcp", "-config", join(work, "xorg.conf"),
    "-logfile", join(work, "xorg.log")], { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  display = await new Promise((resolve, reject) => {
    let text = "";
    xorg.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xorg.once("exit", (c) => reject(new Error(`Xorg exited with ${c}`)));
  });
  x("xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0");
  x("xrandr", "--newmode", "M1920", "173.00", "1920", "2048", "2248", "2576", "1080", "1083", "1088", "1120", "-hsync", "+vsync");
  x("xrandr", "--addmode", "DUMMY1", "M1920");
  plug();
});

after(() => {
  xorg?.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function until(what, check, ms = 30000, log = () => "") {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${log()}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

function geometry(id) {
  const text = x("xdotool", "getwindowgeometry", id).join(" ");
  const [, px, py] = text.match(/Position: (-?\d+),(-?\d+)/) ?? [];
  const [, w, h] = text.match(/Geometry: (\d+)x(\d+)/) ?? [];
  return { x: Number(px), y: Number(py), w: Number(w), h: Number(h) };
}

const monitorOf = (g) => {
  const cx = g.x + Math.floor(g.w / 2);
  return cx >= 1920 ? "DUMMY1" : cx >= 0 ? "DUMMY0" : "none";
};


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
