// The labels page of the real binary, in Chromium: a product queued 20 times from slot 5 of
// an A4 3 x 7 sheet is saved as a PDF of two pages through the host's save dialog (answered
// by the test build's seam). Without windows the host has no print view to lay the page out
// in, so the PDF's bytes are the same page HTML printed by Chromium with its own page rule;
// the page size the host is asked for, the save dialog and the write are the real host's.
// With VORN_LOOK_DIR set, the page is kept as a screenshot in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { printPdfInChromium, themeShots, withShopPage } from "./host.mjs";

test("20 labels from slot 5 of a 3 x 7 sheet save as a PDF of two pages", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), "vorn-labels-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "Labels.pdf");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  try {
    await withShopPage(async ({ page, browser, command }) => {
      await command("productSave", {
        id: null,
        input: { name: "Ceylon Tea 400g", unit: "Pcs", inventoryEnabled: true, barcode: "4006381333931", saleRate: 125000 },
      });

      const asked = await printPdfInChromium(browser, page);

      await page.evaluate(() => (window.location.hash = "#/inventory/labels"));
      const main = page.getByRole("main");
      await main.getByLabel("Label size").selectOption("s3x7");
      const products = main.getByRole("grid", { name: "Products" });
      await products.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).getByRole("button", { name: "Add" }).click();
      await main.getByLabel("Copies of Ceylon Tea 400g").fill("20");
      await main.getByLabel("Start position").fill("5");
      await main.getByRole("status").filter({ hasText: "1 products, 20 labels, 2 sheets" }).waitFor({ timeout: 20000 });
      await themeShots(page, look, "inventory-labels");

      await main.getByRole("button", { name: "Save PDF" }).click();
      await page.getByText("Labels.pdf").first().waitFor({ timeout: 30000 });
      assert.equal(asked.length, 1);
      assert.equal(asked[0].headers["x-page-mm"], "210x297");
      assert.equal((asked[0].html.match(/<section/g) ?? []).length, 2);
      const info = execFileSync("pdfinfo", [saved], { encoding: "utf8" });
      assert.match(info, /^Pages:\s+2$/m);
      assert.match(info, /^Page size:\s+.* pts \(A4\)$/m);
      assert.equal(readFileSync(saved).subarray(0, 5).toString(), "%PDF-");
    });
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
  }
});

// A purchase's labels link and a product's link fill the queue of the real page: one label
// per whole unit bought, the notice naming the purchase; then the dialogs of the design side.
test("links fill the label queue from a purchase and from a product", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command }) => {
    const supplier = await command("partyCreate", { kind: "supplier", name: "Lanka Traders" });
    const tea = await command("productSave", {
      id: null,
      input: { name: "Ceylon Tea 400g", unit: "Pcs", inventoryEnabled: true, barcode: "4006381333931", saleRate: 125000 },
    });
    const rice = await command("productSave", { id: null, input: { name: "Samba Rice 5kg", unit: "Pcs", inventoryEnabled: true, saleRate: 200000 } });
    const draft = await command("createDraft", {
      input: {
        type: "purchase",
        partyId: supplier.id,
        issueDate: "2026-01-04",
        discountLevel: "overall",
        lines: [
          { productId: tea.id, description: "Ceylon Tea 400g", qty: 3500, rate: 100000, taxIds: [] },
          { productId: rice.id, description: "Samba Rice 5kg", qty: 500, rate: 150000, taxIds: [] },
        ],
      },
    });
    await command("docIssue", { id: draft });

    const main = page.getByRole("main");
    await page.evaluate((id) => (window.location.hash = `#/inventory/labels?purchase=${id}`), draft);
    await page.getByText(/^Queue filled from purchase/).first().waitFor({ timeout: 20000 });
    assert.equal(await main.getByLabel("Copies of Ceylon Tea 400g").inputValue(), "3");
    assert.equal(await main.getByLabel("Copies of Samba Rice 5kg").inputValue(), "1");
    await main.getByRole("status").filter({ hasText: "2 products, 4 labels" }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "inventory-labels-purchase");

    await page.evaluate(() => (window.location.hash = "#/inventory"));
    await main.getByLabel("Copies of Samba Rice 5kg").waitFor({ state: "detached", timeout: 20000 });
    await page.evaluate((id) => (window.location.hash = `#/inventory/labels?product=${id}`), rice.id);
    await main.getByLabel("Copies of Samba Rice 5kg").waitFor({ timeout: 20000 });
    assert.equal(await main.getByLabel("Copies of Samba Rice 5kg").inputValue(), "1");
    assert.equal(await main.getByLabel("Copies of Ceylon Tea 400g").count(), 0);

    // The design side's dialogs, as a shop owner sees them.
    await main.getByLabel("Label size").selectOption("custom");
    await main.getByRole("radio", { name: "Sheet" }).click();
    await main.getByLabel("Label width (mm)").fill("301");
    await main.getByText("Enter a number from 10 to 300, with at most two decimals.").waitFor();
    await themeShots(page, look, "inventory-labels-custom");
    await main.getByLabel("Label width (mm)").fill("63.5");
    await main.getByRole("button", { name: "Save as template" }).click();
    await page.getByRole("dialog").getByLabel("Template name").fill("Shelf strips");
    // The banner's theme button sits behind the open dialog: the dialogs are kept as they are.
    if (look) await page.screenshot({ path: join(look, "inventory-labels-template-1280x800-light.png") });
    await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
    await main.getByLabel("Template").locator("option", { hasText: "Shelf strips" }).waitFor({ state: "attached" });
    await main.getByRole("button", { name: "Preview pages" }).click();
    await page.getByRole("dialog", { name: "Label pages" }).getByRole("img", { name: "Page 1 of 1" }).waitFor();
    if (look) await page.screenshot({ path: join(look, "inventory-labels-pages-1280x800-light.png") });
  });
});
