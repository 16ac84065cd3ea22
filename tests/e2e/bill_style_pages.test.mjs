// The invoice template and document colour pages of the real binary, in Chromium: the
// settings home leads to the template page; a template and a hidden section chosen there and
// a colour chosen on the colour page are saved, and an invoice's bill preview then shows
// them. With VORN_LOOK_DIR set, both pages are kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { withShopPage, themeShots } from "./host.mjs";

test("choosing a template and a colour saves them and the invoice's bill shows them", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    const client = await command("partyCreate", { kind: "client", name: "Kamal Stores" });
    const product = await command("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const invoice = await command("createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-01-02", discountLevel: "overall",
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 25000, taxIds: [] }] },
    });
    await command("docIssue", { id: invoice });

    await page.evaluate(() => (window.location.hash = "#/settings"));
    await page.getByRole("button", { name: /Invoice Template Settings/ }).click();
    const main = page.getByRole("main");
    const preview = main.frameLocator('iframe[title="Bill preview"]');
    await preview.getByText("Sample Client").waitFor({ timeout: 20000 });
    await themeShots(page, look, "invoice-template");

    // Compact, without the signature: the preview follows before anything is saved.
    await main.getByRole("combobox", { name: "Template", exact: true }).selectOption({ label: "Compact" });
    await main.getByRole("switch", { name: "Signature" }).click();
    await preview.getByText("Sample Client").waitFor();
    await page.waitForFunction(() => {
      const frame = document.querySelector('iframe[title="Bill preview"]');
      return frame && frame.srcdoc.includes("7.92pt") && !frame.srcdoc.includes(">Signature<");
    });
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("Saved").first().waitFor();
    const saved = await query("templateState", {});
    assert.equal(saved.draft.template, "compact");
    assert.deepEqual(saved.draft.hidden, ["signature"]);

    // The colour page, from the template page's link.
    await main.getByRole("link", { name: /Document Colour/ }).click();
    const pink = main.getByRole("radio", { name: "#e91e63" });
    await pink.waitFor({ timeout: 20000 });
    await themeShots(page, look, "document-colour");
    await pink.click();
    assert.equal(await main.getByLabel("Colour code").inputValue(), "e91e63");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("Saved").first().waitFor();
    assert.equal((await query("documentColourState", {})).invoiceTheme, "#e91e63");

    // The invoice's bill, as its page previews it.
    await page.evaluate((id) => (window.location.hash = `#/invoices/${id}`), invoice);
    await main.getByRole("button", { name: "Preview" }).click();
    const bill = page.locator('iframe[title="Bill"]');
    await bill.waitFor({ timeout: 20000 });
    const html = await bill.getAttribute("srcdoc");
    assert.match(html, /#e91e63/);
    assert.match(html, /7\.92pt/);
    assert.doesNotMatch(html, />Signature</);
    await page.frameLocator('iframe[title="Bill"]').getByText("Kamal Stores").waitFor();
  });
});
