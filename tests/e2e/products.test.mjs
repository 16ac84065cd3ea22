// The product pages of the real binary, in Chromium: a product made through the form (its
// margin shown while typing) is found in the list with its stock in the low tone, and a
// quick stock-in from its row menu raises its stock to the ok tone. The list switched to
// grid is still a grid after the host is stopped and started again on the same folder.
// With VORN_LOOK_DIR set, the list and the form are kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expectSoon, launchBrowser, startHost, themeShots, withShopPage, workerBeside } from "./host.mjs";

const look = process.env.VORN_LOOK_DIR;
if (look) mkdirSync(look, { recursive: true });

test("a product made through the form, found in the list and adjusted from its row", async () => {
  await withShopPage(async ({ page, query }) => {
    const main = page.getByRole("main");
    await page.evaluate(() => (window.location.hash = "#/products/new"));
    await main.getByLabel("Name", { exact: true }).waitFor({ timeout: 20000 });
    await main.getByLabel("Name", { exact: true }).fill("Garden Hose");
    await main.getByLabel("Unit", { exact: true }).fill("Pcs");
    await main.getByLabel("Sale rate", { exact: true }).fill("150");
    await main.getByLabel("Buy rate", { exact: true }).fill("120");
    await main.getByText("Profit 30.00 · Margin 20.00%").waitFor({ timeout: 10000 });
    await main.getByLabel("Opening stock", { exact: true }).fill("4");
    await main.getByLabel("Opening rate", { exact: true }).fill("120");
    await themeShots(page, look, "product-new");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForFunction(() => /^#\/products\/[\w-]+\/edit$/.test(window.location.hash), null, { timeout: 20000 });
    const id = (await page.evaluate(() => window.location.hash)).split("/")[2];
    // Saved with its opening stock, which now cannot change.
    await assert.doesNotReject(main.getByText("Opening stock cannot change once stock has moved.", { exact: false }).waitFor({ timeout: 10000 }));
    assert.equal(await main.getByLabel("Opening stock", { exact: true }).isDisabled(), true);
    await themeShots(page, look, "product-edit");

    await page.evaluate(() => (window.location.hash = "#/products"));
    await main.getByLabel("Search products").fill("hose");
    const table = main.getByRole("grid", { name: "Products" });
    const row = table.getByRole("row").filter({ hasText: "Garden Hose" });
    await row.waitFor({ timeout: 20000 });
    assert.equal(await row.locator('[data-tone="low"]').innerText(), "4.00");
    await themeShots(page, look, "products-list");

    await row.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Adjust stock" }).click();
    const dialog = page.getByRole("dialog", { name: "Adjust Stock" });
    await dialog.getByText("4.00 Pcs on hand", { exact: false }).waitFor({ timeout: 10000 });
    await dialog.getByLabel("Quantity", { exact: true }).fill("3");
    await dialog.getByLabel("Rate", { exact: true }).fill("120");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden", timeout: 10000 });
    await row.locator('[data-tone="ok"]').waitFor({ timeout: 10000 });
    assert.equal(await row.locator('[data-tone="ok"]').innerText(), "7.00");
    assert.equal((await query("productStock", { id })).onHand, 7000);
  });
});

async function openProducts(host, browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
  await page.evaluate(() => (window.location.hash = "#/products"));
  return page;
}

test("the grid view survives a restart of the host", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-e2e-products-"));
  const browser = await launchBrowser();
  try {
    let host = await startHost({ home });
    try {
      const page = await openProducts(host, browser);
      const worker = await workerBeside(host, page);
      await worker.command("productSave", { id: null, input: { name: "Rake", unit: "Pcs", saleRate: 90000 } });
      worker.close();
      const main = page.getByRole("main");
      await main.getByRole("grid", { name: "Products" }).getByRole("row").filter({ hasText: "Rake" }).waitFor({ timeout: 20000 });
      await main.getByRole("radio", { name: "Grid" }).click();
      await main.getByRole("list", { name: "Products" }).getByRole("button", { name: "Rake" }).waitFor({ timeout: 10000 });
      await themeShots(page, look, "products-grid");
      // The view is written to the host in the background: wait until its file holds it.
      const stored = () => {
        try {
          return JSON.parse(readFileSync(join(home, "local-storage.json"), "utf8"))["vorn.products.view"];
        } catch {
          return undefined;
        }
      };
      await expectSoon(() => stored() === "grid", "the view written to the host's storage file", 10000);
      await page.close();
    } finally {
      await host.stop({ keepFolder: true });
    }
    host = await startHost({ home });
    try {
      const page = await openProducts(host, browser);
      const main = page.getByRole("main");
      await main.getByRole("list", { name: "Products" }).getByRole("button", { name: "Rake" }).waitFor({ timeout: 20000 });
      assert.equal(await main.getByRole("radio", { name: "Grid" }).getAttribute("aria-checked"), "true");
      await page.close();
    } finally {
      await host.stop({ keepFolder: true });
    }
  } finally {
    await browser.close();
    rmSync(home, { recursive: true, force: true });
  }
});
