// Partners through the pages of the real binary, in Chromium: a partner is made in the
// form with an opening balance and opened from the list; a settlement of 0 is refused with
// the worker's text and the typed note kept; settling what the shop owes puts the payment on
// the Account tab and settles the partner; a settled partner is archived and restored. A
// second partner holds stock bought for them and sold, so the list and the three tabs show
// real rows. With VORN_LOOK_DIR set, the list and the tabs are kept in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { withShopPage, chooseTheme, expectSoon, themeShots } from "./host.mjs";

test("a partner is made, settled, archived and restored on its pages", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  // The test build records the links it would open instead of starting a browser.
  const scratch = mkdtempSync(join(tmpdir(), "vorn-partner-links-"));
  process.env.VORN_TEST_OPENED_LINKS = join(scratch, "opened.txt");
  try {
    await withShopPage(async ({ page, worker, command: ok }) => {
      // A partner whose goods the shop bought and sold part of, made through the worker.
      const amal = await ok("partnerSave", {
        existingId: null,
        partner: { name: "Amal Traders", phone: "0712345678", note: "", rule: { kind: "commission", bp: 1000 } },
        opening: null,
        previous: null,
      });
      const supplier = await ok("partyCreate", { kind: "supplier", name: "Gem House" });
      const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores" });
      const gem = await ok("productSave", { id: null, input: { name: "Blue sapphire", unit: "Pcs", inventoryEnabled: true } });
      const issue = async (type, partyId, line, on) => {
        const id = await ok("createDraft", {
          input: { type, partyId, issueDate: on, discountLevel: "overall", lines: [{ productId: gem.id, description: "Blue sapphire", taxIds: [], ...line }] },
        });
        await ok("docIssue", { id });
        return id;
      };
      await issue("purchase", supplier.id, { qty: 5000, rate: 10000, partnerId: amal }, "2026-11-02");
      const sale = await issue("invoice", client.id, { qty: 2000, rate: 15000 }, "2026-11-03");

      await page.evaluate(() => (window.location.hash = "#/partners"));
      const main = page.getByRole("main");
      const list = main.getByRole("grid", { name: "Partners" });
      await list.getByText("Amal Traders").waitFor();

      // Made in the form with 1,500.00 the shop owed them before the app.
      await main.getByRole("button", { name: "Add New Partner" }).click();
      const form = page.getByRole("dialog", { name: "Add Partner" });
      await form.getByLabel("Partner Name").fill("Nimal Perera");
      await form.getByLabel("Phone").fill("0771234567");
      await form.getByLabel("Opening balance", { exact: true }).fill("1500");
      await form.getByRole("radio", { name: "Shop profit share %" }).click();
      await form.getByLabel("Shop share (%)").waitFor();
      if (look) await page.screenshot({ path: join(look, "partner-form-1280x800-light.png") });
      await form.getByRole("radio", { name: "Whole sale amount (default)" }).click();
      await form.getByRole("button", { name: "Save" }).click();
      await form.waitFor({ state: "detached" });
      const nimalRow = list.getByRole("row").filter({ hasText: "Nimal Perera" });
      await nimalRow.waitFor();
      assert.match(await nimalRow.innerText(), /No stock[\s\S]*To pay Rs 1,500\.00/);
      assert.match(await list.getByRole("row").filter({ hasText: "Amal Traders" }).innerText(), /3\.00[\s\S]*300\.00[\s\S]*To receive/);
      await themeShots(page, look, "partners-list");

      // The stock partner's three tabs.
      await list.getByText("Amal Traders").dblclick();
      await main.getByText("Shop commission 10%").waitFor();
      await main.getByRole("grid", { name: "Sales" }).getByText("INV1").waitFor();
      await themeShots(page, look, "partner-sales");
      await main.getByRole("tab", { name: "Stock" }).click();
      await main.getByRole("grid", { name: "Stock" }).getByText("Blue sapphire").waitFor();
      await themeShots(page, look, "partner-stock");
      await main.getByRole("tab", { name: "Account" }).click();
      await main.getByRole("grid", { name: "Account" }).getByText(/Stock Cost/).waitFor();
      await themeShots(page, look, "partner-account");
      // Holding stock, it cannot be archived: the worker's text is shown.
      await main.getByRole("button", { name: "Archive partner" }).click();
      await main.getByRole("alert").filter({ hasText: "This partner still holds stock or has a balance. Settle it first." }).waitFor();

      // The partner made in the form, opened from the list.
      await page.evaluate(() => (window.location.hash = "#/partners"));
      await list.getByText("Nimal Perera").dblclick();
      await main.getByText("To pay Nimal Perera Rs 1,500.00").waitFor();

      // The statement goes to the chat app with the partner's number.
      await main.getByRole("button", { name: "WhatsApp" }).click();
      let opened = "";
      await expectSoon(() => {
        try {
          opened = readFileSync(process.env.VORN_TEST_OPENED_LINKS, "utf8");
        } catch {}
        return opened !== "";
      }, "the link written by the host's opener", 5000);
      assert.match(opened, /^https:\/\/wa\.me\/94771234567\?text=/);
      assert.match(decodeURIComponent(opened.split("?text=")[1]), /Nimal Perera/);

      // A settlement of 0 is refused with the worker's text; what was typed stays. (The
      // dialog is seen in the dark theme, the form was seen in the light one.)
      if (look) await chooseTheme(page, "Dark");
      await main.getByRole("button", { name: "Settle" }).click();
      const settle = page.getByRole("dialog", { name: "Settle" });
      assert.equal(await settle.getByLabel("Amount").inputValue(), "Rs 1,500.00");
      // Into the field first, as a person does: the field shows its plain text once focused.
      const amount = settle.getByLabel("Amount");
      await amount.click();
      await amount.fill("0");
      await settle.getByLabel("Note").fill("cash at the counter");
      await settle.getByRole("button", { name: "Save" }).click();
      await settle.getByText("Enter an amount above 0.").waitFor();
      if (look) await page.screenshot({ path: join(look, "partner-settle-1280x800-dark.png") });
      assert.equal(await settle.getByLabel("Note").inputValue(), "cash at the counter");

      // What the shop owes, paid: on the Account tab, and the partner settled.
      await amount.click();
      await amount.fill("1500");
      await settle.getByRole("button", { name: "Save" }).click();
      await settle.waitFor({ state: "detached" });
      if (look) await chooseTheme(page, "Light");
      await main.getByRole("tab", { name: "Account" }).click();
      const account = main.getByRole("grid", { name: "Account" });
      const paid = account.getByRole("row").filter({ hasText: "Paid to Partner" });
      await paid.waitFor();
      assert.match(await paid.innerText(), /cash at the counter[\s\S]*1,500\.00[\s\S]*0\.00/);
      await main.getByText("Settled", { exact: true }).waitFor();

      // Settled and holding nothing: archived, then restored.
      await main.getByRole("button", { name: "Archive partner" }).click();
      await main.getByRole("button", { name: "Restore partner" }).waitFor();
      await main.getByText("Archived", { exact: true }).waitFor();
      await main.getByRole("button", { name: "Restore partner" }).click();
      await main.getByRole("button", { name: "Archive partner" }).waitFor();
      await main.getByText("Whole sale amount is theirs").waitFor();

      // The invoice that sold the partner's units: their mark on its line, and what the sale
      // made for each owner (Amal's 300.00 less the shop's 10% and its 200.00 cost).
      await page.evaluate((id) => (window.location.hash = `#/invoices/${id}`), sale);
      const card = main.getByRole("region", { name: "Profit and partner stock" });
      await card.waitFor();
      const items = main.getByRole("table", { name: "Items" });
      assert.match(await items.getByRole("row").nth(1).innerText(), /Amal Traders/);
      const figures = await card.innerText();
      for (const part of [/Sales value\s+300\.00/, /Total cost\s+200\.00/, /Full net profit\s+100\.00\s*33\.33%/,
        /Shop\s+30\.00/, /Amal Traders\s+70\.00/, /Amal Traders stock value \(cost\)\s+300\.00/]) {
        assert.match(figures, part);
      }
      await themeShots(page, look, "invoice-ownership");
    });
  } finally {
    delete process.env.VORN_TEST_OPENED_LINKS;
    rmSync(scratch, { recursive: true, force: true });
  }
});
