// Xorg with its dummy driver, for the tests and benchmarks of the customer window: two
// outputs, DUMMY0 at (0,0) and DUMMY1 beside it, which `plug` and `unplug` turn on and off
// while programs run (Xvfb gives GDK a single monitor).
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const DUMMY_DRIVER = ["/usr/lib/xorg/modules/drivers/dummy_drv.so", "/usr/lib/x86_64-linux-gnu/xorg/modules/drivers/dummy_drv.so"];
export const haveDummy = DUMMY_DRIVER.some((p) => existsSync(p)) && spawnSync("which", ["Xorg"]).status === 0;
export const skipWithoutDummy = haveDummy ? false : "Xorg's dummy driver is not installed (xserver-xorg-video-dummy): no second monitor to plug";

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

export { until } from "./host.mjs";

// Starts the server with DUMMY1 plugged; `stop` ends it and removes its folder.
export async function startDummyXorg() {
  const work = mkdtempSync(join(tmpdir(), "vorn-xorg-"));
  writeFileSync(join(work, "xorg.conf"), CONF);
  const xorg = spawn("Xorg", ["-displayfd", "3", "-noreset", "-nolisten", "tcp", "-config", join(work, "xorg.conf"),
    "-logfile", join(work, "xorg.log")], { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xorg.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xorg.once("exit", (c) => reject(new Error(`Xorg exited with ${c}`)));
  });
  const x = (cmd, ...args) => {
    const r = spawnSync(cmd, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
    if (r.status !== 0 && cmd === "xrandr") throw new Error(`xrandr ${args.join(" ")}: ${r.stderr}`);
    return r.status === 0 ? r.stdout.trim().split("\n").filter(Boolean) : [];
  };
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
  x("xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0");
  x("xrandr", "--newmode", "M1920", "173.00", "1920", "2048", "2248", "2576", "1080", "1083", "1088", "1120", "-hsync", "+vsync");
  x("xrandr", "--addmode", "DUMMY1", "M1920");
  plug();
  const geometry = (id) => {
    const text = x("xdotool", "getwindowgeometry", id).join(" ");
    const [, px, py] = text.match(/Position: (-?\d+),(-?\d+)/) ?? [];
    const [, w, h] = text.match(/Geometry: (\d+)x(\d+)/) ?? [];
    return { x: Number(px), y: Number(py), w: Number(w), h: Number(h) };
  };
  return {
    display,
    work,
    x,
    probe,
    plug,
    unplug,
    geometry,
    env: { DISPLAY: display },
    stop() {
      xorg.kill();
      rmSync(work, { recursive: true, force: true });
    },
  };
}

// With no window manager, full screen only moves the window: where it is, is the monitor
// holding its centre.
export const monitorOf = (g) => {
  const cx = g.x + Math.floor(g.w / 2);
  return cx >= 1920 ? "DUMMY1" : cx >= 0 ? "DUMMY0" : "none";
};
