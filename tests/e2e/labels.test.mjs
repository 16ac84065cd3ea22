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
import { startHost, launchBrowser, workerBeside, chooseTheme, themeShots } from "./host.mjs";

test("20 labels from slot 5 of a 3 x 7 sheet save as a PDF of two pages", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), "vorn-labels-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "Labels.pdf");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  const started = await Promise.allSettled([startHost(), launchBrowser()]);
  const [host, browser] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    const worker = await workerBeside(host, page);
    const saveProduct = await worker.command("productSave", {
      id: null,
      input: { name: "Ceylon Tea 400g", unit: "Pcs", inventoryEnabled: true, barcode: "4006381333931", saleRate: 125000 },
    });
    assert.ok(saveProduct.ok, JSON.stringify(saveProduct.error));
    worker.close();

    // The host cannot lay out a page without windows: the page's PDF request is printed by
    // Chromium instead, from the very HTML and page size the page sent.
    const asked = [];
    const printer = await browser.newPage();
    await page.route("**/ipc/print_to_pdf", async (route) => {
      const request = route.request();
      asked.push({ headers: request.headers(), html: request.postDataBuffer().toString() });
      await printer.setContent(asked.at(-1).html);
      const pdf = await printer.pdf({ preferCSSPageSize: true, printBackground: true });
      await route.fulfill({ status: 200, contentType: "application/octet-stream", body: pdf });
    });

    await page.evaluate(() => (window.location.hash = "#/inventory/labels"));
    const main = page.getByRole("main");
    await main.getByLabel("Label size").selectOption("s3x7");
    const products = main.getByRole("grid", { name: "Products" });
    await products.getByRole("row").filter({ hasText: "Ceylon Tea 400g" }).getByRole("button", { name: "Add" }).click();
    await main.getByLabel("Copies of Ceylon Tea 400g").fill("20");
    await main.getByLabel("Start position").fill("5");
    await main.getByRole("status").filter({ hasText: "1 products, 20 labels, 2 sheets" }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "inventory-labels", 300);

    await main.getByRole("button", { name: "Save PDF" }).click();
    await page.getByText("Labels.pdf").first().waitFor({ timeout: 30000 });
    assert.equal(asked.length, 1);
    assert.equal(asked[0].headers["x-page-mm"], "210x297");
    assert.equal((asked[0].html.match(/<section/g) ?? []).length, 2);
    const info = execFileSync("pdfinfo", [saved], { encoding: "utf8" });
    assert.match(info, /^Pages:\s+2$/m);
    assert.match(info, /^Page size:\s+.* pts \(A4\)$/m);
    assert.equal(readFileSync(saved).subarray(0, 5).toString(), "%PDF-");
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    await browser?.close();
    await host?.stop();
  }
});
