// The reports through the pages of the real binary, in Chromium: the report list found by a
// search of two words and opened with Enter; the sales/payment report's range changed to a
// year, its groups expanded, the comparison switched on in its filter dialog (a card with
// the year before) and the report saved as CSV through the save dialog and read back; a
// range given in the address opens the purchase report on it. With
// VORN_LOOK_DIR set, the list and the report are kept at 1280×800 and 1024×640, light and
// dark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sizeShots, withShopPage } from "./host.mjs";

test("a report's range is changed, compared with the year before and saved as CSV", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), "vorn-reports-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "sales.csv");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  try {
    await withShopPage(async ({ page, command: ok }) => {
      const year = new Date().getFullYear();
      const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
      const clients = [];
      for (const name of ["Perera Stores", "Silva & Sons, Galle", "Fernando Traders"]) {
        clients.push((await ok("partyCreate", { kind: "client", name })).id);
      }
      // One invoice a month for each client this year and last, every second one paid.
      for (const y of [year - 1, year]) {
        for (let m = 1; m <= 6; m++) {
          for (const [i, client] of clients.entries()) {
            const day = `${y}-${String(m).padStart(2, "0")}-${String(3 + i).padStart(2, "0")}`;
            const id = await ok("createDraft", {
              input: { type: "invoice", partyId: client, issueDate: day, discountLevel: "overall",
                lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 10000 * (m + i), taxIds: [] }] },
            });
            await ok("docIssue", { id });
            if ((m + i) % 2 === 0) await ok("docReceive", { documentId: id, amount: 10000 * (m + i), paidOn: day });
          }
        }
      }

      const main = page.getByRole("main");
      await page.evaluate(() => (window.location.hash = "#/reports"));
      const search = main.getByLabel("Search reports");
      await search.waitFor();
      await main.getByRole("region", { name: "Sales" }).getByRole("button", { name: "Sales Payments" }).waitFor();
      await sizeShots(page, look, "reports");
      await search.fill("payments  sales");
      await main.getByRole("button", { name: "Purchase Payments" }).waitFor({ state: "detached" });
      await search.press("Enter");
      await main.getByRole("heading", { name: "Sales/Payment Report" }).waitFor({ timeout: 20000 });

      // This year: six monthly groups, each expanding into its clients.
      await main.getByLabel("Time").selectOption("yearly");
      const table = main.getByRole("table", { name: "Sales/Payment Report" });
      await main.getByText(`Showing For 01-01-${year} To 31-12-${year}`).waitFor({ timeout: 20000 });
      await table.getByRole("row", { name: new RegExp(`^Jun ${year}`) }).waitFor();
      assert.equal(await table.getByRole("row", { name: /^Jan / }).count(), 1);
      await page.keyboard.press("Control+e");
      await table.getByRole("row", { name: /^Silva & Sons, Galle/ }).first().waitFor();
      // Jan: 100.00 + 200.00 + 300.00 invoiced, 200.00 paid.
      assert.match(await table.getByRole("row", { name: new RegExp(`^Jan ${year}`) }).innerText(), /600\.00\s+600\.00\s+200\.00/);

      // The comparison, saved with the report's preferences.
      await main.getByRole("button", { name: "Filter", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Filter" });
      await dialog.getByRole("checkbox", { name: "Compare with previous period" }).click();
      await dialog.getByRole("button", { name: "Apply" }).click();
      const card = main.getByRole("region", { name: "Comparison" });
      await card.waitFor({ timeout: 20000 });
      assert.match(await card.innerText(), new RegExp(`Invoice Value[\\s\\S]*${year - 1}:`));
      await sizeShots(page, look, "report-sales-payment");

      await main.getByRole("button", { name: "Export" }).click();
      await page.getByRole("menu", { name: "Export" }).getByRole("menuitem", { name: "CSV" }).click();
      await page.locator("[data-sonner-toast]").filter({ hasText: "sales.csv" }).waitFor({ timeout: 20000 });
      const csv = readFileSync(saved, "utf8");
      assert.ok(csv.startsWith("\ufeffSales/Payment Report\r\n"));
      assert.ok(csv.includes(`Showing For 01-01-${year} To 31-12-${year}\r\n`));
      assert.ok(csv.includes(`Jan ${year},600.00,600.00,200.00\r\n`));
      assert.ok(csv.includes('"Silva & Sons, Galle"'), "a name with a comma is quoted");
      // Every invoice of the year, 100.00 × (month + the client's place), and those paid.
      assert.ok(csv.endsWith('Total,"8,100.00","8,100.00","4,200.00"\r\n'), csv.slice(-80));

      // A range given in the address becomes the report's custom range, and leaves it.
      await page.evaluate((y) => (window.location.hash = `#/reports/purchase-payment?from=${y}-03-01&to=${y}-03-10`), year);
      await main.getByText(`Showing For 01-03-${year} To 10-03-${year}`).waitFor({ timeout: 20000 });
      await page.waitForFunction(() => !window.location.hash.includes("from="));
    });
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    rmSync(folder, { recursive: true, force: true });
  }
});
