// The real binary with its window under Xvfb: the main window opens, its page loads and
// calls the host, a press in its title bar moves it, and a second launch brings the running
// window back instead of opening another; the full-window screens (the lock screen, the
// switch-user screen) are drawn in the real window, and a screenshot of each is kept in the
// folder the test prints.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, exchangeCode, invoke, startHost, workerCommands, startXvfb } from "./host.mjs";

let xvfb;
let display;

before(async () => {
  ({ xvfb, display } = await startXvfb());
});

after(() => {
  xvfb?.kill();
  for (const f of userFolders) rmSync(f, { recursive: true, force: true });
});

// A user folder of the run's own, as the headless tests have: the backup the host makes when
// the data opens goes to $HOME/VORN POS Backups, never into the real home.
function windowEnv(home, more = {}) {
  const user = mkdtempSync(join(tmpdir(), "vorn-win-user-"));
  userFolders.push(user);
  return {
    ...process.env,
    HOME: user,
    XDG_CONFIG_HOME: join(user, ".config"),
    DISPLAY: display,
    VORN_POS_HOME: home,
    VORN_POS_TRACE_IPC: "1",
    ...more,
  };
}
const userFolders = [];


function xdotool(...args) {
  const r = spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  return r.status === 0 ? r.stdout.trim().split("\n").filter(Boolean) : [];
}

// The first start of the desktop libraries in a fresh user folder can take a long while on a
// busy machine (the web engine's first run under the sanitizers): waits are generous, and
// what the window printed is shown when one runs out.
async function until(what, check, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("the main window opens, its page calls the host, its title bar moves it, and a second launch raises it", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-win-"));
  const env = windowEnv(home);
  const app = spawn(BIN, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  try {
    // The page ran with its injected key and reached the home page, past the data gate and
    // the staff session: the home page's command reached the bridge and succeeded.
    await until("the home page's command", () => stderr.includes("ipc main device_name 200"), 90000).catch((e) => {
      throw new Error(`${e.message}; the window printed:\n${stderr.slice(-4000)}`);
    });
    const windows = await until("the main window", () => xdotool("search", "--onlyvisible", "--name", "^VORN POS$"));
    assert.equal(windows.length, 1);

    // The window shows the home page: the shell's menu and the welcome heading are drawn.
    const shot = join(home, "main.png");
    await until("the home page drawn", () => {
      execFileSync("import", ["-window", windows[0], shot], { env: { ...process.env, DISPLAY: display } });
      return SCREENS["the owner's home page"](shot);
    });

    // A press in the title bar's empty area (between the product's name and the clock)
    // moves the window with the pointer; with no window manager here, GTK moves it itself.
    const position = () => {
      const [, x, y] = xdotool("getwindowgeometry", windows[0]).join(" ").match(/Position: (-?\d+),(-?\d+)/) ?? [];
      return [Number(x), Number(y)];
    };
    const [x0, y0] = position();
    xdotool("mousemove", "--sync", String(x0 + 400), String(y0 + 17));
    xdotool("mousedown", "1");
    await until("the move to start", () => stderr.includes("ipc main plugin:window|start_dragging 200"));
    // The pointer moves while the button is held; a motion that came before the move took
    // hold is not followed, so each look that finds the window still in place moves the
    // pointer again (a pixel short, then to the end).
    xdotool("mousemove", "--sync", String(x0 + 520), String(y0 + 77));
    const moved = await until("the window to follow the pointer", () => {
      const [x, y] = position();
      if (x === x0 + 120 && y === y0 + 60) return [x, y];
      xdotool("mousemove", "--sync", String(x0 + 519), String(y0 + 77));
      xdotool("mousemove", "--sync", String(x0 + 520), String(y0 + 77));
      return false;
    }, 10000).catch(() => position());
    xdotool("mouseup", "1");
    assert.deepEqual(moved, [x0 + 120, y0 + 60]);
    assert.deepEqual(position(), moved);

    // Take the window off the screen, then launch again: the running window comes back and
    // no second window or process stays.
    xdotool("windowunmap", "--sync", windows[0]);
    assert.equal(xdotool("search", "--onlyvisible", "--name", "^VORN POS$").length, 0);
    const second = spawnSync(BIN, [], { env, encoding: "utf8", timeout: 20000 });
    assert.equal(second.status, 0, second.stderr);
    const back = await until("the window to come back", () => xdotool("search", "--onlyvisible", "--name", "^VORN POS$"));
    assert.deepEqual(back, windows);
    assert.equal(xdotool("search", "--name", "^VORN POS$").length, 1);
  } finally {
    const exited = new Promise((r) => app.once("exit", (c, s) => r({ c, s })));
    app.kill("SIGTERM");
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
});

// Reading a screenshot of the 1280x800 window: the full-window screens centre their card
// (the logo, the title, then the PIN field or the people, 432 px wide) in the space below
// the 34 px title bar, and the shell's pages keep the menu in the first 47 px at the left.
// A screen counts as drawn when its known parts cover their boxes and the parts it lacks
// leave theirs empty, each box measured against the colour around it.

// The colour of one pixel, as ImageMagick writes it ("srgb(11,15,20)").
function colourAt(file, x, y) {
  return execFileSync("convert", [file, "-format", `%[pixel:p{${x},${y}}]`, "info:"], { encoding: "utf8" }).trim();
}

// The share of a box's pixels (x, y, width, height) that differ from `colour`.
function covered(file, [x, y, w, h], colour) {
  const share = execFileSync(
    "convert",
    [file, "-crop", `${w}x${h}+${x}+${y}`, "+repage", "-alpha", "set", "-fuzz", "4%", "-transparent", colour,
      "-alpha", "extract", "-format", "%[fx:mean]", "info:"],
    { encoding: "utf8" },
  );
  return Number(share);
}

const LOGO = [628, 300, 24, 24];
const PIN_FIELD = [440, 470, 400, 20];
const FIRST_PERSON = [440, 435, 400, 40];
const SECOND_PERSON = [440, 500, 400, 40];
const DIALOG_TOP = [440, 215, 400, 60];
// Left of the card, where the full-window screens draw nothing.
const EMPTY = [100, 300];

// What each screen shows, as boxes that its parts fill (>= 0.95 of their pixels differ from
// the background) or leave empty (<= 0.3: a line of text at most).
const SCREENS = {
  "the lock screen": (file) => {
    const bg = colourAt(file, ...EMPTY);
    return covered(file, LOGO, bg) >= 0.95 && covered(file, PIN_FIELD, bg) >= 0.95 && covered(file, SECOND_PERSON, bg) <= 0.3;
  },
  "the switch-user screen": (file) => {
    const bg = colourAt(file, ...EMPTY);
    return covered(file, LOGO, bg) >= 0.95 && covered(file, FIRST_PERSON, bg) >= 0.95 &&
      covered(file, SECOND_PERSON, bg) >= 0.95 && covered(file, DIALOG_TOP, bg) <= 0.05;
  },
  "the owner's PIN dialog over the people": (file) => {
    const bg = colourAt(file, ...EMPTY);
    return covered(file, DIALOG_TOP, bg) >= 0.95 && covered(file, SECOND_PERSON, bg) >= 0.95;
  },
  // The shell: the page's own light or dark ground, even, over the main area (no gate colour left), the menu's first item
  // (the home page's, chosen) filled at its top, and the welcome heading's text on the page.
  "the owner's home page": (file, gate) => {
    const ground = colourAt(file, 600, 500);
    const menu = colourAt(file, 24, 720);
    const heading = covered(file, [72, 108, 224, 24], ground);
    return ground !== gate && covered(file, [300, 300, 900, 400], ground) <= 0.01 &&
      covered(file, [8, 44, 32, 24], menu) >= 0.5 && heading >= 0.05 && heading <= 0.7;
  },
};

test("the lock screen and the switch-user screen are drawn in the real window", async (t) => {
  const home = mkdtempSync(join(tmpdir(), "vorn-win-gate-"));
  const folder = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
  mkdirSync(folder, { recursive: true });
  t.diagnostic(`screenshots: ${folder}`);
  // A shop with a second person (staff mode on, nobody remembered) and the app lock on.
  const setup = await startHost({ home });
  try {
    const { body } = await exchangeCode(setup);
    // The lock is turned on while the owner is the only person (with staff accounts in use,
    // only those who may change settings may turn it on).
    const first = await workerCommands(setup, body.key, [["staffSetPin", { id: null, pin: "9876" }]]);
    assert.deepEqual(first.map((r) => r.ok), [true], JSON.stringify(first.map((r) => r.error)));
    const lock = await invoke(setup, body.key, "app_lock_enable", { pin: "2468", hint: "back room" });
    assert.equal(lock.body.enabled, true);
    const replies = await workerCommands(setup, body.key, [["staffCreate", { name: "Nimal Perera", role: "cashier", pin: "1234" }]]);
    assert.deepEqual(replies.map((r) => r.ok), [true], JSON.stringify(replies.map((r) => r.error)));
  } finally {
    await setup.stop();
  }

  const env = windowEnv(home);
  const app = spawn(BIN, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  const shot = (name) => {
    const file = join(folder, name);
    execFileSync("import", ["-window", windows[0], file], { env: { ...process.env, DISPLAY: display } });
    return file;
  };
  let windows;
  try {
    await until("the lock's state", () => stderr.includes("ipc main app_lock_state 200"), 90000);
    windows = await until("the main window", () => xdotool("search", "--onlyvisible", "--name", "^VORN POS$"));
    // Each screen is waited for until the window shows it, and kept as it was seen.
    const drawn = (screen, name, ...more) =>
      until(screen, () => {
        const file = shot(name);
        return SCREENS[screen](file, ...more) && file;
      });
    const locked = await drawn("the lock screen", "window-lock-screen.png");
    const gate = colourAt(locked, ...EMPTY);

    // The PIN field has the focus: typing the PIN's four digits unlocks.
    xdotool("windowfocus", "--sync", windows[0]);
    xdotool("type", "--delay", "80", "2468");
    await until("the PIN's check", () => stderr.includes("ipc main app_lock_verify 200"));
    await drawn("the switch-user screen", "window-switch-user.png");

    // Past the title bar's five buttons, the first person is the owner: open, PIN, Switch.
    for (let i = 0; i < 6; i++) xdotool("key", "Tab");
    xdotool("key", "Return");
    await drawn("the owner's PIN dialog over the people", "window-switch-user-pin.png");
    xdotool("type", "--delay", "80", "9876");
    xdotool("key", "Return");
    await drawn("the owner's home page", "window-dashboard.png", gate);
  } finally {
    const exited = new Promise((r) => app.once("exit", (c, s) => r({ c, s })));
    app.kill("SIGTERM");
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
});

test("SIGTERM from the desktop session ends the windowed host as a closed window does", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-win-"));
  // The exit status is what this test reads, so the leak check stays off: the desktop
  // libraries keep memory for the life of the process, and telling it apart from ours needs
  // each allocation's whole stack, which slows the window past any sane wait (platform_tests
  // does that check). The headless tests check the same closing steps for leaks.
  const env = windowEnv(home, { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ""}:detect_leaks=0` });
  const app = spawn(BIN, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((r) => app.once("exit", (code, signal) => r({ code, signal })));
  try {
    // The home page is shown: the shop's database is open.
    await until("the home page's command", () => stderr.includes("ipc main device_name 200"), 90000);
    assert.ok(existsSync(join(home, "db", "vorn.db-wal")));
    app.kill("SIGTERM");
    // The process ends by itself, not by the signal, after its closing steps: the write-ahead
    // log was checkpointed and the database closed.
    assert.deepEqual(await exited, { code: 0, signal: null }, stderr);
    assert.equal(existsSync(join(home, "db", "vorn.db-wal")), false);
    assert.doesNotMatch(stderr, /stopped after/);
  } finally {
    if (app.exitCode === null && app.signalCode === null) app.kill("SIGKILL");
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
});
