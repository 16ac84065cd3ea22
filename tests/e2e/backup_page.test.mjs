// The backup page against the real binary: the host's backup services start with the data,
// "Backup now" writes a checked backup into the default folder ($HOME/VORN POS Backups, in a
// home of the test's own) and the page lists it. Screenshots of the page in the light and the
// dark theme are kept in VORN_LOOK_DIR (a fresh temporary folder otherwise).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser, chooseTheme } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("Backup now saves a checked backup and the page lists it", async () => {
  const shots = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
  mkdirSync(shots, { recursive: true });
  const home = mkdtempSync(join(tmpdir(), "vorn-backup-home-"));
  process.env.VORN_E2E_HOME = home;
  const host = await startHost();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    await page.evaluate(() => (window.location.hash = "#/settings/backup"));
    const backupNow = page.getByRole("button", { name: "Backup now", exact: true });
    await backupNow.waitFor({ timeout: 30000 });
    await backupNow.click();
    const status = page.getByRole("status");
    try {
      await page.waitForFunction(
        () => [...document.querySelectorAll("[role='status']")].some((s) => s.textContent === "Saved"),
        null,
        { timeout: 60000 },
      );
    } catch (e) {
      const said = await status.allTextContents().catch(() => []);
      throw new Error(`${e.message}\nstatus: ${said.join(" | ")}\nhost: ${host.stderr().slice(-3000)}`);
    }
    // The list is read again after the backup: every file in the folder shows there.
    const grid = page.getByRole("grid", { name: "Backups on this PC" });
    let files = [];
    let names = [];
    for (const end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 250))) {
      files = readdirSync(join(home, "VORN POS Backups")).filter((f) => f.endsWith(".vbk"));
      names = (await grid.count()) > 0 ? await grid.getByRole("gridcell").allTextContents() : [];
      if (files.length > 0 && files.every((f) => names.includes(f))) break;
    }
    assert.ok(files.length >= 1, `files: ${files}`);
    for (const f of files) assert.ok(names.includes(f), `${f} is listed among ${names}`);
    assert.ok((await grid.textContent()).includes("Verified"));
    assert.equal(await page.getByRole("region", { name: "On this PC" }).getByText("No backup yet").count(), 0);

    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await page.screenshot({ path: join(shots, `settings_backup-1280x800-${theme.toLowerCase()}.png`) });
      // The rest of the page, scrolled to its end.
      await page.getByRole("button", { name: "Restore from a backup" }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `settings_backup-1280x800-${theme.toLowerCase()}-end.png`) });
      await page.getByRole("main").evaluate((m) => m.querySelectorAll("*").forEach((e) => (e.scrollTop = 0)));
    }
    console.log(`screenshots: ${shots}`);
  } finally {
    delete process.env.VORN_E2E_HOME;
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
