// The page's updater in headless Chromium over the real binary, on a pinned clock: a fake
// clock is installed in the page before its scripts run, and the test moves it. The host's
// updater asks a stand-in endpoint (HTTPS from a throw-away CA, releases signed with a key
// pair made here); the program runs from a copy, so an install replaces the copy. Answers
// the stand-in holds back are let go when the page's clock says so.
//
// With VORN_LOOK_DIR set, screenshots of the start screen, the pill (green and amber), the
// update dialog and each title-bar notice (the check button's answers, the failed install,
// the needed-offline warning) are kept there at 1280×800 and 1024×640 in the light and the
// dark theme.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync, existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { decode } from "@msgpack/msgpack";
import { BIN, launchBrowser, expectSoon, chooseTheme } from "./host.mjs";
import { manifest, programFolderReadOnly, recordingRelease, signRelease, startProgram, startStandIn, updateFolder, updaterEnv } from "./updater_stand_in.mjs";

const T0 = new Date("2026-12-01T09:00:00Z").getTime();
const DAY = 86_400_000;
const CHECK = "/desktop/latest.json";
const LOOK = process.env.VORN_LOOK_DIR;

let browser;
before(async () => {
  browser = await launchBrowser();
  if (LOOK) mkdirSync(LOOK, { recursive: true });
});
after(async () => {
  await browser?.close();
});

// One run: the folder with its keys, a stand-in announcing `version` (minimum `minimum`) whose
// release notes its arguments and starts the real program, the program started, and a page
// on a fake clock. The start's check is held until the test lets it go.
// `releaseAt` overrides where the manifest says the release is; `readOnly` makes the
// program's folder one its user cannot write.
async function updateRun(t, { version = "1.0.1", minimum = "0.1.0", releaseAt = null, readOnly = false } = {}) {
  const folder = updateFolder();
  const argsFile = join(folder.dir, "restarted-with.txt");
  const release = recordingRelease(argsFile, folder.real);
  const answers = {};
  const standIn = await startStandIn(folder.dir, answers);
  answers[CHECK] = manifest(version, minimum, releaseAt ?? `${standIn.origin}/release`, signRelease(folder.dir, release, version));
  answers["/release"] = release;
  standIn.hold(CHECK);
  const user = readOnly ? programFolderReadOnly(folder) : {};
  const running = startProgram(folder.program, folder.home, updaterEnv(folder, standIn), ["--headless"], user);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.clock.install({ time: T0 });
  // Headless Chromium reports every page visible; the document's visibility is made to follow
  // the test, as a minimised window's would.
  await context.addInitScript(() => {
    for (const [name, value] of [["visibilityState", (h) => (h ? "hidden" : "visible")], ["hidden", (h) => h]])
      Object.defineProperty(Document.prototype, name, { configurable: true, get: () => value(Boolean(window.__vornHidden)) });
  });
  const page = await context.newPage();
  // The page's calls to the host, by command name.
  const calls = [];
  page.on("request", (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith("/ipc/")) calls.push({ name: decodeURIComponent(path.slice(5)), body: r.postData() });
  });
  // The page asks the worker to open the shop's data with a `start` on the worker socket,
  // which the page may connect before the gate opens.
  const dataAsked = [];
  page.on("websocket", (ws) => {
    if (new URL(ws.url()).pathname !== "/worker") return;
    ws.on("framesent", (frame) => {
      if (typeof frame.payload === "string") return;
      if (decode(frame.payload)?.kind === "start") dataAsked.push(Date.now());
    });
  });
  let failed = true;
  t.after(async () => {
    await context.close();
    await standIn.close();
    try {
      await running.stop(failed);
    } finally {
      folder.remove();
    }
  });
  await page.goto(await running.line(0));
  // The start's check reached the endpoint: the clock stops there.
  await expectSoon(() => standIn.requested.includes(CHECK), "the check at start");
  const asked = await page.evaluate(() => Date.now());
  // A second ahead: on a loaded machine more than a few milliseconds may pass before the
  // pause, and a clock cannot be paused in its past.
  await context.clock.pauseAt(asked + 1_000);
  return {
    folder,
    standIn,
    answers,
    running,
    context,
    page,
    calls,
    dataAsked,
    release,
    argsFile,
    asked,
    clock: context.clock,
    now: () => page.evaluate(() => Date.now()),
    called: (name) => calls.some((c) => c.name === name),
    passed() {
      failed = false;
    },
  };
}

function programUntouched(program) {
  const bytes = readFileSync(program, { encoding: null, flag: "r" }).subarray(0, 4);
  assert.equal(bytes.toString("latin1"), "\x7fELF");
  assert.equal(statSync(program).size, statSync(BIN).size);
}

const bar = (page) => page.getByRole("banner");
const NEEDED_OFFLINE = "This PC needs an update. Connect it to the internet so it can update.";

// The title bar's notice once it reads `text`; answers the notice.
async function expectNotice(page, text) {
  const notice = bar(page).getByRole("status");
  await expectSoon(async () => (await notice.count()) > 0 && (await notice.innerText()).includes(text), `the notice "${text}"`);
  return notice;
}
const pill = (page) => bar(page).getByRole("button", { name: "Update ready" });

// The page is hidden or shown as a minimised window would be: the document reports it (see the
// start script in updateRun), and visibilitychange fires.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    window.__vornHidden = h;
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

// Keeps the page at both sizes in both themes; `show` puts up what is to be seen (a dialog
// is opened after the theme is chosen, since the theme button is behind it) and `hide` takes
// it down again.
async function shots(page, name, { sizes = [[1280, 800], [1024, 640]], show = async () => {}, hide = async () => {} } = {}) {
  if (!LOOK) return;
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      await show();
      await page.screenshot({ path: join(LOOK, `real-${name}-${width}x${height}-${theme.toLowerCase()}.png`) });
      await hide();
    }
  }
  await chooseTheme(page, "Light");
  await page.setViewportSize({ width: 1280, height: 800 });
}

test("an endpoint answering after 20 s at start: the gate opens at 15 s, the late handle is released and nothing is installed", async (t) => {
  // A required update: had it come in time, it would have been installed at start.
  const run = await updateRun(t, { minimum: "1.0.0" });
  const { page, clock, asked } = run;
  const start = page.getByRole("region", { name: "Starting VORN POS" });
  await start.waitFor();

  await clock.runFor(asked + 14_000 - (await run.now()));
  await new Promise((r) => setTimeout(r, 500));
  assert.ok(await start.isVisible(), "the start screen is up at 14 s");
  assert.equal(run.dataAsked.length, 0, "the shop's data is not opened before the gate");

  await clock.runFor(asked + 15_050 - (await run.now()));
  // The gate opened at 15 s: the worker is asked for the shop's data with the clock still stopped.
  await expectSoon(() => run.dataAsked.length > 0, "the data asked for once the gate opened");

  // The endpoint answers at 20 s; the page has given up and releases what it fetched.
  await clock.runFor(asked + 20_000 - (await run.now()));
  run.standIn.release(CHECK);
  await expectSoon(() => run.called("plugin:resources|close"), "the late handle released");
  const found = run.calls.find((c) => c.name === "plugin:updater|check");
  assert.ok(found, "the start asked the host");
  await clock.resume();
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60_000 });
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(run.called("plugin:updater|download"), false);
  assert.equal(run.called("plugin:updater|install"), false);
  assert.deepEqual(run.standIn.requested, [CHECK], "the release was never fetched");
  assert.equal(await pill(page).count(), 0);
  programUntouched(run.folder.program);
  run.passed();
});

test("a page hidden 10 min 20 s after start checks first after 30 s of visible time", async (t) => {
  const run = await updateRun(t, { version: "0.1.12" });
  const { page, clock } = run;
  // The start screen while the start's check is out.
  await page.getByRole("region", { name: "Starting VORN POS" }).waitFor();
  await shots(page, "start");
  run.standIn.release(CHECK);
  // The gate opens on the answer, the clock stopped: the periodic checks count from here.
  await expectSoon(() => run.dataAsked.length > 0, "the gate open");
  await setHidden(page, true);
  await clock.fastForward(620_000);
  assert.equal(run.standIn.requested.length, 1, "no check while hidden");
  await setHidden(page, false);
  await clock.runFor(29_000);
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(run.standIn.requested.length, 1, "no check before 30 s of visible time");
  await clock.runFor(1_100);
  await expectSoon(() => run.standIn.requested.length === 2, "the first periodic check");

  // The check button's answers, as the host gives them, in the title bar's notice.
  await clock.resume();
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60_000 });
  const notice = bar(page).getByRole("status");
  for (const [name, text, answer] of [
    ["up-to-date", "VORN POS is up to date.", () => {}],
    ["check-failed", "Could not check for updates. Check the internet connection and try again.", () => delete run.answers[CHECK]],
  ]) {
    answer();
    await bar(page).getByRole("button", { name: "Check for updates" }).click();
    await expectSoon(async () => (await notice.count()) > 0 && (await notice.innerText()).includes(text), `the ${name} notice`);
    await shots(page, `notice-${name}`);
    await notice.getByRole("button", { name: "Dismiss" }).click();
  }
  run.passed();
});

test("the pill turns amber three days after the update was ready, and the dialog offers it", async (t) => {
  const run = await updateRun(t);
  const { page, clock } = run;
  run.standIn.release(CHECK);
  await expectSoon(() => run.dataAsked.length > 0, "the gate open");
  // The first periodic check finds, downloads and verifies the release, the clock stopped:
  // it is ready at exactly 30 s.
  await clock.runFor(30_000);
  const readySince = await run.now();
  await pill(page).waitFor({ timeout: 60_000 });
  const colour = () => pill(page).evaluate((el) => getComputedStyle(el).backgroundColor);
  // On a loaded machine the pill may first show in the gate's title bar, which the shell's
  // own title bar then replaces: a colour read as the first one goes reads nothing.
  await expectSoon(async () => (await colour()) === "rgb(127, 214, 160)", "the pill green", 10_000);
  assert.equal(await pill(page).getAttribute("title"), "VORN POS 1.0.1 is ready to install.");
  await shots(page, "pill-green");

  await clock.fastForward(readySince + 3 * DAY - 1_000 - (await run.now()));
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await colour(), "rgb(127, 214, 160)", "green a second before three days");
  await clock.runFor(1_000);
  await expectSoon(async () => (await colour()) === "rgb(242, 196, 107)", "the pill amber at three days", 10_000);
  await shots(page, "pill-amber");

  const dialog = page.getByRole("dialog", { name: "Update ready" });
  const openDialog = async () => {
    await pill(page).click();
    await dialog.waitFor();
  };
  const later = async () => {
    await dialog.getByRole("button", { name: "Later" }).click();
    await dialog.waitFor({ state: "detached" });
  };
  await openDialog();
  assert.match(await dialog.innerText(), /VORN POS 1\.0\.1 is ready\. It closes for about a minute and opens again on its own\. Your work is kept\./);
  await later();
  await shots(page, "dialog", { show: openDialog, hide: later });
  programUntouched(run.folder.program);

  // The check button's notices, as the host answers them.
  await bar(page).getByRole("button", { name: "Check for updates" }).click();
  const notice = bar(page).getByRole("status");
  await expectSoon(async () => (await notice.count()) > 0 && /is ready to install/.test(await notice.innerText()), "the ready notice");
  await shots(page, "notice-ready");
  run.passed();
});

test("a dirty form stops the update with its text, and saving it lets the update through into the new program", async (t) => {
  const run = await updateRun(t);
  const { page, clock } = run;
  run.standIn.release(CHECK);
  await clock.resume();
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60_000 });
  await clock.fastForward(30_000);
  await pill(page).waitFor({ timeout: 60_000 });

  await page.evaluate(() => (window.location.hash = "#/settings/profile"));
  const name = page.getByLabel("Business Name");
  await name.waitFor();
  await name.fill("Corner Shop Updated");
  await pill(page).click();
  const notice = bar(page).getByRole("status");
  await notice.waitFor();
  assert.match(await notice.innerText(), /Save or close the open form first, then update\./);
  assert.equal(await page.getByRole("dialog", { name: "Update ready" }).count(), 0);
  await shots(page, "notice-hold");
  assert.equal(run.called("plugin:updater|install"), false);
  programUntouched(run.folder.program);

  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expectSoon(async () => {
    await pill(page).click();
    return (await page.getByRole("dialog", { name: "Update ready" }).count()) > 0;
  }, "the dialog once the form is saved");
  await page.getByRole("dialog", { name: "Update ready" }).getByRole("button", { name: "Update now" }).click();
  // Installed, then the host restarts into the new program with the same arguments.
  const second = await run.running.line(1, 90_000);
  assert.ok(second.startsWith("http://127.0.0.1:"), second);
  assert.equal(readFileSync(run.folder.program, "utf8"), run.release);
  await expectSoon(() => existsSync(run.argsFile), "the new program's note of its arguments");
  assert.equal(readFileSync(run.argsFile, "utf8"), "--headless\n");

  // The page that asked is still up here (a headless host closes no window; its data gate
  // says the data is gone): a check asked while the install is under way answers so.
  await bar(page).getByRole("button", { name: "Check for updates" }).click();
  await expectNotice(page, "Still checking for updates.");
  assert.equal(run.calls.filter((c) => c.name === "plugin:updater|check").length, 2, "the busy check asked nothing");
  await shots(page, "notice-busy");
  run.passed();
});

test("a required update whose release cannot be reached: the shop starts under the lasting needed-offline warning, and a check's failed download is said over it", async (t) => {
  // Nothing listens on port 1 of loopback.
  const run = await updateRun(t, { minimum: "1.0.0", releaseAt: "https://127.0.0.1:1/release" });
  const { page, clock } = run;
  run.standIn.release(CHECK);
  await clock.resume();
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60_000 });
  const notice = await expectNotice(page, NEEDED_OFFLINE);
  assert.equal(await notice.getByRole("button", { name: "Dismiss" }).count(), 0, "the warning cannot be dismissed");
  assert.equal(run.called("plugin:updater|download"), true);
  assert.equal(run.called("plugin:updater|install"), false);
  programUntouched(run.folder.program);
  await shots(page, "notice-needed-offline");

  // The check button finds the release again, and its download fails again.
  await bar(page).getByRole("button", { name: "Check for updates" }).click();
  await expectNotice(page, "An update was found, but it could not finish downloading. It will try again on its own.");
  await shots(page, "notice-download-failed");
  await notice.getByRole("button", { name: "Dismiss" }).click();
  await expectNotice(page, NEEDED_OFFLINE);
  assert.equal(await pill(page).count(), 0);
  programUntouched(run.folder.program);
  run.passed();
});

test("an install into a folder its user cannot write fails with its notice, and the old program runs on", async (t) => {
  const run = await updateRun(t, { readOnly: true });
  const { page, clock } = run;
  run.standIn.release(CHECK);
  await clock.resume();
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60_000 });
  await clock.fastForward(30_000);
  await pill(page).waitFor({ timeout: 60_000 });
  await pill(page).click();
  const dialog = page.getByRole("dialog", { name: "Update ready" });
  await dialog.getByRole("button", { name: "Update now" }).click();
  await expectNotice(page, "The update could not finish installing. It will try again on its own.");
  await dialog.waitFor({ state: "detached" });
  assert.equal(run.called("plugin:updater|install"), true);
  assert.equal(run.called("plugin:process|restart"), false);
  programUntouched(run.folder.program);
  assert.deepEqual(readdirSync(join(run.folder.dir, "bin")), ["vorn-pos"], "nothing is left beside the program");
  assert.equal(await pill(page).count(), 0);
  await shots(page, "notice-install-failed");

  // The old program runs on: the same process, and its page still reaches the shop's data.
  assert.equal(run.running.child.exitCode, null);
  await page.evaluate(() => (window.location.hash = "#/settings/profile"));
  await page.getByLabel("Business Name").waitFor();
  assert.ok(!existsSync(run.argsFile), "the release never ran");
  run.passed();
});
