// The settings list pages and this PC's display choices, in Chromium against the real
// binary: the shop type and product fields save at once; the display size and terminal
// type follow their rules, answer Ctrl+Plus, survive a restart of the host and are on the
// root element before the first screen draws.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser, workerBeside } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Records the root element's font size and terminal mark when the first screen draws.
function recordFirstScreen() {
  window.__firstScreen = null;
  new MutationObserver((_, observer) => {
    const root = document.getElementById("root");
    if (!root || root.childElementCount === 0) return;
    const html = document.documentElement;
    window.__firstScreen = { fontSize: html.style.fontSize, terminal: html.dataset.terminal ?? null };
    observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
}

async function openApp(host) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript(recordFirstScreen);
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 30000 });
  return page;
}

async function open(page, path, title) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), path);
  await page.getByRole("heading", { name: title, exact: true }).first().waitFor();
}

const rootState = (page) =>
  page.evaluate(() => ({
    fontSize: document.documentElement.style.fontSize,
    terminal: document.documentElement.dataset.terminal ?? null,
  }));

async function waitForRoot(page, fontSize, terminal) {
  await page.waitForFunction(
    ([size, mark]) =>
      document.documentElement.style.fontSize === size && (document.documentElement.dataset.terminal ?? null) === mark,
    [fontSize, terminal],
  );
}

async function settings(worker) {
  const reply = await worker.query("appSettings", {});
  assert.equal(reply.ok, true, JSON.stringify(reply.error));
  return reply.value;
}

async function until(check, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

test("settings pages and display choices", { timeout: 180_000 }, async (t) => {
  const home = mkdtempSync(join(tmpdir(), "vorn-settings-"));
  let host = await startHost({ home });
  try {
    const page = await openApp(host);
    const worker = await workerBeside(host, page);

    await t.test("the shop type saves at once with its notice", async () => {
      await open(page, "/settings/shop-type", "Shop Type");
      await page.getByRole("radio", { name: "Grocery" }).check();
      await page.getByText("Saved", { exact: true }).first().waitFor();
      await until(async () => assert.equal((await settings(worker)).shopType, "grocery"));
    });

    await t.test("a product field switched off stores the difference; the reset drops it", async () => {
      await open(page, "/settings/product-fields", "Product Fields");
      await page.getByText("Shop type: Grocery").waitFor();
      const brand = page.getByRole("switch", { name: "Brand" });
      assert.equal(await brand.getAttribute("aria-checked"), "true");
      await brand.click();
      await until(async () =>
        assert.deepEqual(JSON.parse((await settings(worker)).productFields), { show: [], hide: ["brand"] }),
      );
      await until(async () => assert.equal(await brand.getAttribute("aria-checked"), "false"));
      await page.getByRole("button", { name: "Reset to shop type" }).click();
      await page.getByText("Product fields saved").waitFor();
      await until(async () => assert.equal((await settings(worker)).productFields, ""));
      await until(async () => assert.equal(await brand.getAttribute("aria-checked"), "true"));
    });

    await t.test("display size and terminal type", async () => {
      await open(page, "/settings/terminal", "Terminal Type");
      assert.deepEqual(await rootState(page), { fontSize: "100%", terminal: null });
      await page.getByRole("radio", { name: "Touch screen POS" }).click();
      await waitForRoot(page, "130%", "touch");
      await page.getByRole("radio", { name: "Normal PC shop" }).click();
      await waitForRoot(page, "100%", null);

      // A size chosen in touch mode is kept when the PC leaves it.
      await page.getByRole("radio", { name: "Touch screen POS" }).click();
      await open(page, "/settings/display", "Display Size");
      assert.equal(await page.getByRole("radio", { name: "Extra Large", exact: true }).getAttribute("aria-checked"), "true");
      await page.getByRole("radio", { name: "Large", exact: true }).click();
      await waitForRoot(page, "115%", "touch");
      await open(page, "/settings/terminal", "Terminal Type");
      await page.getByRole("radio", { name: "Normal PC shop" }).click();
      await waitForRoot(page, "115%", null);

      // At the largest size Ctrl+Plus changes nothing but still tells the size.
      await open(page, "/settings/display", "Display Size");
      await page.getByRole("radio", { name: "Huge", exact: true }).click();
      await waitForRoot(page, "150%", null);
      await page.keyboard.press("Control+Equal");
      await page.getByText("Display size: Huge 150%").waitFor();
      assert.equal((await rootState(page)).fontSize, "150%");
      await open(page, "/settings/terminal", "Terminal Type");
      await page.getByRole("radio", { name: "Touch screen POS" }).click();
      await waitForRoot(page, "150%", "touch");
    });
    await page.close();
    worker.close();
    await host.stop();

    await t.test("the choices survive a restart and are on the root before the first screen", async () => {
      host = await startHost({ home });
      const again = await openApp(host);
      assert.deepEqual(await again.evaluate(() => window.__firstScreen), { fontSize: "150%", terminal: "touch" });

      // Values this version does not know read as the defaults.
      const { key } = JSON.parse(await again.evaluate(() => sessionStorage.getItem("vorn-pos.session")));
      const res = await fetch(`${host.origin}/host/storage`, {
        method: "POST",
        headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
        body: JSON.stringify({ set: { "vorn-pos.display-size": "giant", "vorn-pos.terminal-type": "kiosk" } }),
      });
      assert.equal(res.status, 200);
      await again.reload();
      await again.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 30000 });
      assert.deepEqual(await again.evaluate(() => window.__firstScreen), { fontSize: "100%", terminal: null });
      await again.close();
    });
  } finally {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
