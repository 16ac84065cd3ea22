// The stock pages of the real binary, in Chromium: stock added on the adjust page shows on
// the stock page, a count typed on the stock take page survives a reload as its draft and
// is applied, the low-stock and stock value pages read the same books. A scanner is a
// keyboard that types a code fast and ends it with Enter; both pages take scans. With
// VORN_LOOK_DIR set, each of the five pages (and the adjust page's scan dialogs) is kept as
// a screenshot in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { withShopPage, chooseTheme, themeShots } from "./host.mjs";

// A keyboard-wedge scan: the code's keys in one fast run, then Enter, sent as key events to
// the focused element in one go (keys typed from outside the page can be spread out past a
// scanner's pace on a busy machine). The page's window-wide listener tells it from typing.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

// A dialog covers the theme button: it is opened once in each theme for its screenshots.
async function dialogShots(page, look, name, open, close) {
  for (const theme of look ? ["Light", "Dark"] : [null]) {
    if (theme) await chooseTheme(page, theme);
    await open();
    if (theme) await page.screenshot({ path: join(look, `${name}-1280x800-${theme.toLowerCase()}.png`) });
    await close();
  }
  if (look) await chooseTheme(page, "Light");
}

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);

test("stock is adjusted, counted with a draft that survives a reload, and read back on every stock page", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok }) => {
    await ok("productSave", { id: null, input: { name: "Ceylon Tea 400g", unit: "Pcs", inventoryEnabled: true, minStock: 9000, barcode: "4790001112223" } });
    await ok("productSave", { id: null, input: { name: "Basmati Rice 5kg", unit: "Pcs", inventoryEnabled: true } });
    const sock = await ok("productSave", { id: null, input: { name: "Cotton Sock", unit: "Pair", inventoryEnabled: true, barcode: "SOCK-1" } });
    await ok("variantMake", { productId: sock.id, sizes: ["S", "M"], colours: [] });
    worker.close();
    const main = page.getByRole("main");

    // Scans on the adjust page: a parent offers its sizes, an unknown code says so, a
    // barcode takes its product into the line.
    await go(page, "/inventory/adjust");
    await main.getByLabel("Product").waitFor({ timeout: 20000 });
    const chooser = page.getByRole("dialog", { name: "Choose a Size or Colour" });
    await dialogShots(
      page,
      look,
      "inventory-adjust-sizes",
      async () => {
        // Scanned with the focus in the product field, where it is after choosing a theme.
        await main.getByLabel("Product").focus();
        await scan(page, "SOCK-1");
        await chooser.getByText("Cotton Sock comes in sizes and colours.").waitFor({ timeout: 20000 });
        await chooser.getByRole("button", { name: /Cotton Sock \(M\)/ }).waitFor();
      },
      () => chooser.getByRole("button", { name: "Cancel" }).click(),
    );
    const notFound = page.getByRole("dialog", { name: "No Product found" });
    await dialogShots(
      page,
      look,
      "inventory-adjust-not-found",
      async () => {
        await main.getByLabel("Product").focus();
        await scan(page, "NOPE-404");
        await notFound.getByText("No Product found with the Barcode NOPE-404").waitFor({ timeout: 20000 });
      },
      () => notFound.getByRole("button", { name: "Close" }).click(),
    );
    await scan(page, "4790001112223");
    await main.getByRole("button", { name: "Change product" }).waitFor({ timeout: 20000 });
    await page.waitForFunction(() => document.activeElement?.id === "adjust-qty");
    assert.match(await main.getByRole("group", { name: "Add stock" }).innerText(), /Ceylon Tea 400g/);
    await main.getByRole("button", { name: "Change product" }).click();

    // An adjustment: ten packets in at 50.
    await main.getByLabel("Product").fill("ceylon");
    await main.getByRole("option", { name: /Ceylon Tea 400g/ }).click();
    await main.getByLabel("Quantity").fill("10");
    await main.getByLabel("Rate").fill("50");
    await main.getByLabel("Comment").fill("First delivery");
    await themeShots(page, look, "inventory-adjust");
    await main.getByRole("button", { name: "Done" }).click();

    const stock = main.getByRole("grid", { name: "Stock" });
    const tea = stock.getByRole("row").filter({ hasText: "Ceylon Tea 400g" });
    await tea.getByText(/^10(\.00)? Pcs$/).waitFor({ timeout: 20000 });
    assert.match(await tea.innerText(), /500\.00/);
    await tea.getByRole("button", { name: "Ceylon Tea 400g" }).click();
    await stock.getByText(/Adjustment {2}First delivery/).waitFor();
    await themeShots(page, look, "inventory-status");

    // A count of 8, typed where the scan of the barcode put the focus, kept as the draft
    // through a reload, then applied.
    await go(page, "/inventory/stock-take");
    const counted = main.getByLabel("Counted Ceylon Tea 400g");
    await counted.waitFor({ timeout: 20000 });
    await scan(page, "4790001112223");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === null && document.activeElement?.labels?.[0]?.textContent === "Counted Ceylon Tea 400g", null, { timeout: 20000 });
    // The count is kept in the host's page storage as the draft of 8 units before the reload.
    const draftKept = page.waitForResponse(
      (res) => {
        if (new URL(res.url()).pathname !== "/host/storage" || res.request().method() !== "POST") return false;
        const set = JSON.parse(res.request().postData() ?? "{}").set ?? {};
        return Object.entries(set).some(
          ([key, text]) => key.startsWith("stocktake.draft.") && Object.values(JSON.parse(text).counts ?? {}).includes(8000),
        );
      },
      { timeout: 20000 },
    );
    await page.keyboard.type("8");
    await counted.press("Tab");
    assert.equal((await draftKept).status(), 200);
    await page.reload();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    await main.getByText("1 count came back from your last visit.").waitFor({ timeout: 20000 });
    assert.match(await main.getByLabel("Counted Ceylon Tea 400g").inputValue(), /^8(\.00)?$/);
    await themeShots(page, look, "inventory-stock-take");
    await main.getByRole("button", { name: "Apply" }).click();
    const review = main.getByRole("table", { name: "Differences" });
    assert.match(await review.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).innerText(), /-2/);
    await main.getByRole("button", { name: "Done" }).click();
    await stock.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).getByText(/^8(\.00)? Pcs$/).waitFor({ timeout: 20000 });

    // The draft went with the applied count.
    await go(page, "/inventory/stock-take");
    await main.getByLabel("Counted Ceylon Tea 400g").waitFor();
    assert.equal(await main.getByLabel("Counted Ceylon Tea 400g").inputValue(), "");
    assert.equal(await main.getByText("came back from your last visit").count(), 0);

    // 8 is under the minimum of 9.
    await go(page, "/inventory/alerts");
    const low = main.getByRole("grid", { name: "Low stock" });
    await low.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).waitFor({ timeout: 20000 });
    assert.equal(await low.getByRole("row").filter({ hasText: "Basmati" }).count(), 0);
    await themeShots(page, look, "inventory-alerts");

    await go(page, "/inventory/valuation");
    const value = main.getByRole("grid", { name: "Stock value" });
    await value.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).waitFor({ timeout: 20000 });
    assert.match(await main.getByRole("region", { name: "Stock Value" }).innerText(), /Total\s*(Rs )?400\.00/);
    await themeShots(page, look, "inventory-valuation");
    await main.getByRole("radio", { name: "By year" }).click();
    const year = main.getByRole("grid", { name: "Stock value by year" });
    await year.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "inventory-valuation-year");
  });
});
