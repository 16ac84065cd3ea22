// The customer display's settings on a touch terminal, in the real binary without windows:
// opening fails "no screen" and "Test" tries again; a picture chosen through the dialog is
// shrunk in the page, stored by the host and shown as a tile; 20 typed as seconds saves 15;
// the host answers a 1,500,001-byte picture with its own refusal, not the bridge's size limit.
// With VORN_LOOK set, screenshots of the page are kept there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser, startHost, stillShot, chooseTheme } from "./host.mjs";

const LOOK = process.env.VORN_LOOK;

test("the customer display page on a touch terminal", { timeout: 240_000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-cd-e2e-"));
  writeFileSync(join(home, "local-storage.json"), JSON.stringify({ "vorn-pos.terminal-type": "touch" }));
  const picture = join(home, "Shop front photo.png");
  execFileSync("convert", ["-size", "2400x1600", "gradient:orange-purple", picture]);
  const answer = join(home, "dialog-answer");
  writeFileSync(answer, picture);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  process.env.VORN_POS_TRACE_IPC = "1";
  const host = await startHost({ home });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    await page.evaluate(() => (window.location.hash = "#/settings/customer-display"));
    await page.getByRole("heading", { name: "Customer Display", exact: true }).waitFor();

    const alert = page.getByRole("alert").filter({ hasText: "Last error:" });
    await alert.waitFor();
    assert.equal(await alert.innerText(), "Last error: no screen");
    assert.equal(await page.getByRole("switch", { name: "Customer display" }).getAttribute("aria-checked"), "false");
    const opens = () => host.stderr().split("ipc main customer_display_open 400").length - 1;
    const before = opens();
    await page.getByRole("button", { name: "Test", exact: true }).click();
    await page.waitForFunction(() => true);
    const end = Date.now() + 10000;
    while (opens() === before && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    assert.equal(opens(), before + 1, "Test opened again");
    await alert.waitFor();

    // A picture through the file dialog: shrunk in the page, written by the host, a tile.
    await page.getByRole("button", { name: "Add Picture" }).click();
    await page.getByRole("button", { name: "Move picture 1 earlier" }).waitFor({ timeout: 30000 });
    assert.match(await page.getByRole("list", { name: "Added pictures" }).innerText(), /Shop front photo\.png added/);
    const stored = readdirSync(join(home, "promo"));
    assert.equal(stored.length, 1);
    assert.match(stored[0], /^promo-[a-z0-9]+-[a-z0-9]+\.(webp|jpg)$/);
    const bytes = readFileSync(join(home, "promo", stored[0]));
    assert.ok(bytes.length > 0 && bytes.length <= 1_500_000);

    const seconds = page.getByRole("textbox", { name: "Seconds per picture" });
    await seconds.fill("20");
    await seconds.press("Tab");
    await page.waitForFunction(() => document.querySelector("input[aria-label='Seconds per picture']")?.value === "15");
    const saved = () => JSON.parse(JSON.parse(readFileSync(join(home, "local-storage.json"), "utf8"))["vorn-pos.customer-display.config"]);
    const deadline = Date.now() + 5000;
    while (saved().seconds !== 15 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.equal(saved().seconds, 15);
    assert.deepEqual(saved().slides, stored);

    if (LOOK) {
      mkdirSync(LOOK, { recursive: true });
      for (const [w, h] of [[1280, 800], [1024, 640]]) {
        await page.setViewportSize({ width: w, height: h });
        for (const theme of ["Light", "Dark"]) {
          await chooseTheme(page, theme);
          await stillShot(page, join(LOOK, `customer-display-settings-${w}x${h}-${theme.toLowerCase()}.png`), 20000).catch(() =>
            page.screenshot({ path: join(LOOK, `customer-display-settings-${w}x${h}-${theme.toLowerCase()}.png`) }));
        }
      }
      await chooseTheme(page, "Light");
    }

    // The bridge lets a body past 1 MiB through, so the host itself decides on its size.
    const write = (size, name) =>
      page.evaluate(async ([size, name]) => {
        const { key } = JSON.parse(sessionStorage.getItem("vorn-pos.session"));
        const body = new Uint8Array(size);
        body.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
        const res = await fetch("/ipc/promo_write", {
          method: "POST",
          headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/octet-stream", "x-name": name },
          body,
        });
        return [res.status, await res.text()];
      }, [size, name]);
    assert.deepEqual(await write(1_500_001, "promo-big-a.png"), [400, "promo.too_large"]);
    assert.deepEqual(await write(1_500_000, "promo-big-b.png"), [200, "null"]);
    assert.equal(readdirSync(join(home, "promo")).length, 2);
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    await browser.close();
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
