// The updater with the real window under Xvfb: a required update found at start is installed
// before the shop opens and the window's program restarts into the new one with the same
// arguments; and a window taken off the screen counts as hidden for the periodic checks (no
// check while it is away, the first one once it has been back for the rest of its 30 s).
// The program runs from a copy of the build's executable alone in a folder of its own, and
// the release installed is that executable itself: a release is the one file, and it opens
// its windows with nothing beside it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, leakCheckerCrashedAlone, startXvfb, until } from "./host.mjs";
import { manifest, signRelease, startStandIn, updateFolder, updaterEnv } from "./updater_stand_in.mjs";

const CHECK = "/desktop/latest.json";
let xvfb;
let display;

before(async () => {
  ({ xvfb, display } = await startXvfb());
});

after(() => xvfb?.kill());

function xdotool(...args) {
  const r = spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  return r.status === 0 ? r.stdout.trim().split("\n").filter(Boolean) : [];
}

// The window's program from the run's folder, with the updater pointed at the stand-in, whose
// release is the build's executable.
async function windowedRun(t, args, { version, minimum }) {
  const folder = updateFolder();
  const release = readFileSync(BIN);
  const answers = {};
  const standIn = await startStandIn(folder.dir, answers);
  const signature = signRelease(folder.dir, release, version);
  answers[CHECK] = manifest(version, minimum, `${standIn.origin}/release`, signature);
  answers["/release"] = release;
  const user = mkdtempSync(join(tmpdir(), "vorn-win-user-"));
  const app = spawn(folder.program, args, {
    // The release is the test build's executable, which its sanitizers and debug lines can
    // take past the bound a real release has.
    env: { ...process.env, ...updaterEnv(folder, standIn), VORN_UPDATE_MAX_BYTES: String(2 * release.length), HOME: user, XDG_CONFIG_HOME: join(user, ".config"), DISPLAY: display,
      VORN_POS_HOME: folder.home, VORN_POS_TRACE_IPC: "1" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  app.stderr.on("data", (d) => (stderr += d));
  let failed = true;
  t.after(async () => {
    let code = app.exitCode;
    if (code === null) {
      const exited = new Promise((r) => app.once("exit", (c) => r(c)));
      app.kill("SIGTERM");
      code = await exited;
    }
    await standIn.close();
    folder.remove();
    rmSync(user, { recursive: true, force: true });
    if (!failed && code !== 0 && !leakCheckerCrashedAlone(code, stderr)) assert.fail(`program exited with ${code}; stderr:\n${stderr.slice(-4000)}`);
  });
  return { folder, standIn, answers, signature, app, release, stderr: () => stderr, log: () => `; the window printed:\n${stderr.slice(-4000)}`, passed: () => (failed = false) };
}

test("a required update at start is installed and the window restarts into the new program with the same arguments", async (t) => {
  const run = await windowedRun(t, ["--minimized"], { version: "1.0.1", minimum: "1.0.0" });
  const { folder, app } = run;
  const first = statSync(folder.program).ino;
  await until("the release fetched", () => run.standIn.requested.includes("/release"), 120000, run.log);
  // The new program finds nothing newer: it starts the shop.
  run.answers[CHECK] = manifest("0.1.12", "0.1.0", `${run.standIn.origin}/release`, run.signature);
  // The program's file was replaced, and the same process now runs the new file.
  const runs = (file) => {
    try {
      return statSync(`/proc/${app.pid}/exe`).ino === statSync(file).ino;
    } catch {
      return false; // between the rename and the exec
    }
  };
  await until("the new program started", () => statSync(folder.program).ino !== first && runs(folder.program), 120000, run.log);
  // The first program closed before its shop opened: its home page never asked the host.
  assert.ok(!run.stderr().includes("ipc main device_name 200"), "the old program reached the home page");
  assert.deepEqual(readFileSync(`/proc/${app.pid}/cmdline`, "utf8").split("\0").slice(1), ["--minimized", ""]);
  assert.ok(readFileSync(folder.program).equals(run.release), "the release is installed whole");
  assert.deepEqual(readdirSync(join(folder.dir, "bin")), ["vorn-pos"], "the release is the one file");
  await until("the new program's home page", () => run.stderr().includes("ipc main device_name 200"), 120000, run.log);
  // Its window layer came from the program itself, loaded from memory.
  assert.ok(readFileSync(`/proc/${app.pid}/maps`, "utf8").includes("/memfd:vorn-pos-windows.so"), "the window module is not the program's own");
  await until("the new program's window", () => xdotool("search", "--name", "^VORN POS$").length > 0, 30000, run.log);
  assert.equal(app.exitCode, null, "the same process runs the new program");
  run.passed();
});

test("a window taken off the screen is hidden for the periodic checks", async (t) => {
  const run = await windowedRun(t, [], { version: "0.1.12", minimum: "0.1.0" });
  await until("the home page's command", () => run.stderr().includes("ipc main device_name 200"), 120000, run.log);
  const [win] = await until("the main window", () => xdotool("search", "--onlyvisible", "--name", "^VORN POS$"), 30000, run.log);
  assert.deepEqual(run.standIn.requested, [CHECK], "the start's check");
  // Off the screen, as a minimised window is (with no window manager here, it is unmapped).
  xdotool("windowunmap", "--sync", win);
  await new Promise((r) => setTimeout(r, 45000));
  const whileAway = run.standIn.requested.length;
  xdotool("windowmap", "--sync", win);
  await until("the first periodic check once back", () => run.standIn.requested.length === 2, 45000, run.log);
  assert.equal(whileAway, 1, "no periodic check while the window was off the screen");
  run.passed();
});
