// The updater's parts of the window as a person sees them, in Chromium: the start screen,
// the title bar's pill (green, then amber three days after the update was ready), the
// update dialog and each title-bar notice, at 1280×800 and 1024×640 in the light and the
// dark theme. The page's own modules are bundled over a stand-in of the host's updater
// service (the host's side is tested on its own). Each notice is read whole on one bar and
// the pill is drawn in its colours; a screenshot of each is kept in a folder the test
// prints (VORN_LOOK_DIR names it; a fresh temporary folder otherwise).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser } from "./host.mjs";
import { servicesBundle } from "./page_bundle.mjs";

const WEB_DIST = new URL("../../web/dist/", import.meta.url).pathname;
const DIST = join(WEB_DIST, "assets");
const SIZES = [
  [1280, 800],
  [1024, 640],
];
const THEMES = ["light", "dark"];

// The scenes the page can be put in; each renders the window's frame with the title bar.
const HARNESS = `
import { createRoot } from "react-dom/client";
import { createUpdater, checkNotice, INSTALL_FAILED_TEXT, UPDATE_HOLD_TEXT, updateHolds } from "./updater";
import { UpdaterContext } from "../shell/UpdaterControls";
import { TitleBar } from "../shell/TitleBar";
import { StartScreen } from "../shell/UpdateGate";
import { applyTheme } from "../shell/theme";
import { release, updaterStandIn } from "../../testing/updaterStandIn";

const DAY = 86_400_000;
let root = null;

window.scene = async ({ name, theme, readyDaysAgo = 0, notice = null, neededOffline = false }) => {
  applyTheme(theme);
  const stand = updaterStandIn();
  stand.downloadMs = 0;
  stand.check = () => Promise.resolve(neededOffline ? release("0.2.0", "0.2.0") : release("0.2.0"));
  if (neededOffline) stand.installFails = new Error("not installed");
  const updater = createUpdater({
    service: stand.service,
    runningVersion: async () => "0.1.12",
    holds: updateHolds,
    now: () => Date.now() - readyDaysAgo * DAY,
  });
  if (neededOffline) await updater.requiredAtStart(15000);
  else if (name !== "start") await updater.checkNow();
  if (notice) updater.showNotice(notice);
  root?.unmount();
  document.body.innerHTML = '<div id="root"></div>';
  root = createRoot(document.getElementById("root"));
  root.render(
    <UpdaterContext.Provider value={updater}>
      {name === "start" ? (
        <StartScreen />
      ) : (
        <div className="flex h-screen flex-col">
          <TitleBar full={false} toggleFull={() => undefined} />
          <main className="flex-1 bg-bg p-6 text-fg">The shop's pages</main>
        </div>
      )}
    </UpdaterContext.Provider>,
  );
  await new Promise((r) => setTimeout(r, 100));
};
window.notices = {
  ...Object.fromEntries(["ready", "up-to-date", "check-failed", "busy", "download-failed"].map((a) => [a, checkNotice(a, "0.2.0")])),
  hold: { text: UPDATE_HOLD_TEXT, tone: "warn" },
  "install-failed": { text: INSTALL_FAILED_TEXT, tone: "warn" },
};
`;

let browser;
let look;
let html;

before(async () => {
  const css = readdirSync(DIST)
    .filter((f) => f.endsWith(".css"))
    .map((f) => readFileSync(join(DIST, f), "utf8"))
    .join("\n");
  const script = await servicesBundle(HARNESS, { loader: "tsx" });
  html = `<!doctype html><html><head><meta charset="utf-8"><style>${css}</style></head><body></body></html>`;
  html = { page: html, script };
  browser = await launchBrowser();
  look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-updater-look-"));
  mkdirSync(look, { recursive: true });
  console.log(`updater screenshots: ${look}`);
});

after(async () => {
  await browser?.close();
});

async function open(width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  // The built front end's files (the product mark) are served; the page's calls to the
  // host, which is not there, fail quietly.
  await page.route("**/*", (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === "/") return route.fulfill({ contentType: "text/html", body: html.page });
    const file = join(WEB_DIST, path);
    if (path.endsWith(".png") && existsSync(file)) return route.fulfill({ contentType: "image/png", body: readFileSync(file) });
    return route.fulfill({ status: 404, body: "" });
  });
  await page.goto("http://look.test/");
  await page.addScriptTag({ content: `window.__VORN__ = { key: "look", label: "main" };\n${html.script}` });
  return page;
}

const bar = (page) => page.getByRole("banner");

for (const [width, height] of SIZES) {
  for (const theme of THEMES) {
    const at = `${width}x${height}-${theme}`;

    test(`start screen and pill, ${at}`, async () => {
      const page = await open(width, height);
      try {
        await page.evaluate((t) => window.scene({ name: "start", theme: t }), theme);
        const mark = page.getByRole("region", { name: "Starting VORN POS" }).getByRole("img", { name: "VORN POS" });
        await mark.waitFor();
        assert.ok(await mark.evaluate((img) => img.complete && img.naturalWidth > 0), "the product mark is drawn");
        await page.screenshot({ path: join(look, `start-${at}.png`) });

        for (const [tone, days, colour] of [
          ["green", 0, "rgb(127, 214, 160)"],
          ["amber", 4, "rgb(242, 196, 107)"],
        ]) {
          await page.evaluate(([t, d]) => window.scene({ name: "pill", theme: t, readyDaysAgo: d }), [theme, days]);
          const pill = bar(page).getByRole("button", { name: "Update ready" });
          await pill.waitFor();
          assert.equal(await pill.evaluate((el) => getComputedStyle(el).backgroundColor), colour);
          assert.equal(await pill.evaluate((el) => getComputedStyle(el).color), "rgb(11, 16, 56)");
          await page.screenshot({ path: join(look, `pill-${tone}-${at}.png`) });
        }

        await bar(page).getByRole("button", { name: "Update ready" }).click();
        const dialog = page.getByRole("dialog", { name: "Update ready" });
        await dialog.waitFor();
        await page.screenshot({ path: join(look, `dialog-${at}.png`) });
      } finally {
        await page.close();
      }
    });

    test(`each title-bar notice reads whole, ${at}`, async () => {
      const page = await open(width, height);
      try {
        const names = await page.evaluate(() => Object.keys(window.notices));
        for (const name of [...names, "needed-offline"]) {
          await page.evaluate(
            ([t, n]) =>
              n === "needed-offline"
                ? window.scene({ name: "notice", theme: t, neededOffline: true })
                : window.scene({ name: "notice", theme: t, notice: window.notices[n] }),
            [theme, name],
          );
          const notice = bar(page).getByRole("status");
          await notice.waitFor();
          // Neither clipped by its two lines nor pushed under the clock.
          const fit = await notice.evaluate((el) => {
            const text = el.querySelector("span");
            const clock = document.querySelector("header time").getBoundingClientRect();
            const brand = [...document.querySelectorAll("header span")].find((s) => s.textContent === "VORN POS");
            return {
              whole: text.scrollHeight <= text.clientHeight + 1,
              brandOneLine: brand.getBoundingClientRect().height < 20,
              clear: el.getBoundingClientRect().right <= clock.left,
              inBar: el.getBoundingClientRect().bottom <= el.closest("header").getBoundingClientRect().bottom,
            };
          });
          assert.deepEqual(fit, { whole: true, brandOneLine: true, clear: true, inBar: true }, `${name} at ${at}`);
          await page.screenshot({ path: join(look, `notice-${name}-${at}.png`), clip: { x: 0, y: 0, width, height: 120 } });
        }
      } finally {
        await page.close();
      }
    });
  }
}
