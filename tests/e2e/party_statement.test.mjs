// A client's statement and insight in the real binary, in Chromium: a client with a long
// name and more invoices and payments than one page shows its running balance on the
// statement tab, the later entries coming as the table is walked to its end, its statement
// is saved as Excel through the save dialog and read back, and the insight tab shows its
// receivables. With VORN_LOOK_DIR set, both tabs are kept as screenshots at
// 1280×800 and 1024×640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expectSoon, sizeShots, withShopPage } from "./host.mjs";

const NAME = "Sri Lanka Hardware & Electrical Supplies (Pvt) Ltd, Kandy Rd";

test("a client's statement lists its entries with the running balance and saves as Excel", async () => {
  assert.equal(NAME.length, 60);
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), "vorn-statement-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "statement.xls");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  try {
    await withShopPage(async ({ page, command: ok, query }) => {
      const client = await ok("partyCreate", { kind: "client", name: NAME, phone: "0771234567", openingBalance: 100000 });
      await ok("partyCreditLimit", { id: client.id, creditLimit: 2000000 });
      const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
      // 48 invoices from 1 January to 17 February, a receipt on every third: 64 entries.
      for (let i = 1; i <= 48; i++) {
        const day = new Date(Date.UTC(2026, 0, i)).toISOString().slice(0, 10);
        const id = await ok("createDraft", {
          input: { type: "invoice", partyId: client.id, issueDate: day, discountLevel: "overall",
            lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 10000 * i, taxIds: [] }] },
        });
        await ok("docIssue", { id });
        if (i % 3 === 0) await ok("docReceive", { documentId: id, amount: 5000 * i, paidOn: day });
      }
      const { statement, rows } = await query("partyStatement", { kind: "client", id: client.id, limit: 500 });
      assert.equal(rows.length, 64);
      // 1,000.00 opening, 100.00 × (1 + … + 48) billed, 50.00 × (3 + 6 + … + 48) received.
      assert.equal(statement.closing, 100000 + 10000 * 1176 - 5000 * 408);
      assert.equal(rows.at(-1).balance, statement.closing);

      await page.evaluate((id) => (window.location.hash = `#/clients/${id}`), client.id);
      const main = page.getByRole("main");
      const grid = main.getByRole("grid", { name: `${NAME} - Transaction History/Ledger` });
      await grid.getByRole("row").filter({ hasText: "Opening Balance" }).waitFor({ timeout: 20000 });
      assert.match(await main.getByRole("tab", { name: "Transaction History" }).getAttribute("aria-selected"), /true/);
      await sizeShots(page, look, "party-statement");
      // The footer holds the whole statement's totals before its last page is read.
      assert.match(await grid.getByRole("row").last().innerText(), /98,200\.00/);
      // Walked to its end, the table reads the second page: the last entry with the closing balance.
      const last = grid.getByRole("row").filter({ hasText: "17-02-2026" }).last();
      await grid.focus();
      await expectSoon(async () => {
        await grid.press("End");
        return (await last.count()) > 0 && /98,200\.00/.test(await last.innerText());
      }, "the statement's last entry");
      await main.getByRole("tab", { name: "Customer Insights" }).click();
      await main.getByRole("region", { name: "Receivables" }).waitFor({ timeout: 20000 });
      assert.match(await main.getByRole("region", { name: "Available Credit" }).innerText(), /Allowed limit: .*20,000\.00/);
      await sizeShots(page, look, "party-insight");
      await main.getByRole("tab", { name: "Transaction History" }).click();
      await grid.getByRole("row").filter({ hasText: "Opening Balance" }).waitFor({ timeout: 20000 });

      // Saved as Excel through the save dialog: the page the worker wrote, read back.
      await main.getByRole("toolbar", { name: "Transaction History" }).getByRole("button", { name: "Export" }).click();
      await page.getByRole("menu", { name: "Export" }).getByRole("menuitem", { name: "Excel" }).click();
      await page.locator("[data-sonner-toast]").filter({ hasText: "statement.xls" }).waitFor({ timeout: 20000 });
      const excel = readFileSync(saved, "utf8");
      assert.match(excel, /xmlns:x/);
      assert.ok(excel.includes("Transaction History/Ledger"));
      assert.ok(excel.includes("Balance Receivables"));
      assert.ok(excel.includes("24-01-2026"));
      assert.ok(excel.includes("17-02-2026"), "the last entry");
      assert.ok(excel.includes("98,200.00"), "the closing balance");

      // This month, after every entry: nothing listed, the balance carried in.
      await main.getByLabel("Time").selectOption("monthly");
      await main.getByText("Showing For").waitFor();
      await grid.getByRole("row").filter({ hasText: "24-01-2026" }).waitFor({ state: "detached" });
      assert.match(await grid.getByRole("row").filter({ hasText: "Opening Balance" }).innerText(), /98,200\.00/);
    });
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    rmSync(folder, { recursive: true, force: true });
  }
});
