// Returns in the real binary, in Chromium: an invoice's Return action opens the new-return
// page on it, the choose dialog starts the return, the return opens in the document editor,
// a quantity above what is left is refused under its field, and 2 are issued; a delivery
// note made from an invoice is edited in the same form. The new-return page, the dialog and both forms are
// kept at 1280×800 and 1024×640, light and dark, in VORN_LOOK_DIR (or a temporary folder).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chooseTheme, expectSoon, sizeShots, stillShot, withShopPage } from "./host.mjs";

const LONG_NAME = "Heavy duty stainless steel water pump with pressure gauge 60";
// 60 characters with the line's number.
const nameOf = (i) => `${LONG_NAME.slice(0, 57)} ${String(i).padStart(2, "0")}`;
const SIZES = [
  [1280, 800],
  [1024, 640],
];

// A modal dialog hides the banner's theme button: the dialog is closed for each theme and
// opened again by `reopen`.
async function dialogShots(page, look, name, reopen) {
  for (const theme of ["Light", "Dark"]) {
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await chooseTheme(page, theme);
    await reopen();
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await stillShot(page, join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
  }
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached" });
  await chooseTheme(page, "Light");
  await page.setViewportSize({ width: 1280, height: 800 });
  await reopen();
}

// A keyboard-wedge scan: the code's keys in one fast run, then Enter, sent to the focused
// element in one go; the page's window-wide listener tells it from typing.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

// The text the field names as its description: what is shown under it.
async function underField(page, field) {
  const id = await field.getAttribute("aria-describedby");
  return id ? (await page.locator(`[id="${id}"]`).innerText()).trim() : null;
}

test("a return from an invoice, and a delivery note in the return form", async () => {
  const look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "returns-look-"));
  mkdirSync(look, { recursive: true });
  console.log(`screenshots: ${look}`);
  await withShopPage(async ({ page, command: ok, query }) => {
    const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores and Hardware Suppliers of Colombo Seven" });
    const products = [];
    for (let i = 0; i < 12; i++) {
      products.push(await ok("productSave", { id: null, input: { name: nameOf(i), unit: "Pcs", inventoryEnabled: false } }));
    }
    const invoice = await ok("createDraft", {
      input: {
        type: "invoice", partyId: client.id, issueDate: "2026-01-05", discountLevel: "overall",
        lines: products.map((p, i) => ({ productId: p.id, description: nameOf(i), qty: 5000, rate: 12500 + i, taxIds: [] })),
      },
    });
    const number = await ok("docIssue", { id: invoice });
    assert.ok(number);
    for (let i = 0; i < 30; i++) {
      const other = await ok("createDraft", {
        input: { type: "invoice", partyId: client.id, issueDate: "2026-01-04", discountLevel: "overall",
          lines: [{ productId: products[0].id, description: "Other", qty: 1000, rate: 1000 + i, taxIds: [] }] },
      });
      await ok("docIssue", { id: other });
    }

    // The invoice's Return action opens the new-return page on it, with its choose dialog.
    await page.evaluate((id) => (window.location.hash = `#/invoices/${id}`), invoice);
    const main = page.getByRole("main");
    const returnAction = main.getByRole("button", { name: "Make Sales Return" });
    if (await returnAction.isVisible({ timeout: 15000 }).catch(() => false)) {
      await returnAction.click();
    } else {
      await main.getByRole("button", { name: /More/ }).first().click();
      await page.getByRole("menuitem", { name: "Make Sales Return" }).click();
    }
    const dialog = page.getByRole("dialog", { name: "Sales Return" });
    await dialog.waitFor({ timeout: 20000 });
    assert.match(page.url(), /sales-returns\/new\?invoice=/);
    await dialog.getByText(nameOf(0)).first().waitFor();
    await dialogShots(page, look, "returns-choose", async () => {
      const grid = page.getByRole("grid", { name: "New Sales Return" });
      await grid.getByRole("row").filter({ has: page.getByRole("gridcell", { name: number, exact: true }) }).dblclick();
      await dialog.getByText(nameOf(0)).first().waitFor();
    });
    await dialog.getByRole("checkbox", { name: nameOf(0) }).click();
    const qty = dialog.getByLabel(`Quantity of ${nameOf(0)}`);
    await qty.fill("2");
    // Eight more lines, each whole, so the form is walked with many long lines.
    for (let i = 2; i < 10; i++) await dialog.getByRole("checkbox", { name: nameOf(i) }).click();
    await dialog.getByRole("button", { name: "Next" }).click();

    // The form is the document editor: the line within its limit, no item search, the money
    // hint under the totals. 6 of 5 is refused under its field, 2 is issued.
    await page.waitForURL(/sales-returns\/[^/]+\/edit/, { timeout: 20000 });
    const returnId = page.url().match(/sales-returns\/([^/]+)\/edit/)[1];
    const formQty = main.getByLabel(`Qty ${nameOf(0)}`);
    await formQty.waitFor({ timeout: 20000 });
    assert.equal(await underField(page, formQty), "At most 5.00");
    assert.equal(await main.getByRole("combobox", { name: "Search or scan an item" }).count(), 0);
    await main.getByText("Saving creates a credit note for this amount.", { exact: false }).waitFor();
    await sizeShots(page, look, "returns-form");
    const save = page.getByRole("button", { name: "Save", exact: true });
    await formQty.fill("6");
    await save.click();
    await expectSoon(async () => (await underField(page, formQty)) === "Quantity must be less or equal to 5.00 quantity",
      "the refusal under the quantity");
    assert.equal(await formQty.getAttribute("aria-invalid"), "true");
    const held = await query("loadDocument", { id: returnId });
    assert.equal(held.status, "draft");
    await formQty.fill("2");
    await save.click();
    await page.waitForURL(new RegExp(`sales-returns/${returnId}$`), { timeout: 20000 });
    const done = await query("loadDocument", { id: returnId });
    assert.equal(done.status, "issued");
    assert.equal(done.lines[0].qty, 2000);
    const notes = await query("docList", { tab: "sales-returns", inputs: {}, limit: 50 });
    assert.ok(notes.rows.some((r) => r.id === returnId && r.status === "issued"));
    const detail = await query("docDetail", { id: returnId, type: "sales_return" });
    // 2 × 125.00, and 5 of each of the eight others at 125.02 … 125.09.
    assert.equal(detail.doc.total, 25000 + 5 * (12502 + 12503 + 12504 + 12505 + 12506 + 12507 + 12508 + 12509));

    // The return list shows it with its refund chip.
    await page.evaluate(() => (window.location.hash = "#/sales-returns"));
    const returnRow = page.getByRole("grid", { name: "Sales Return" }).getByRole("row").filter({ hasText: done.number });
    await returnRow.waitFor({ timeout: 20000 });
    assert.match(await returnRow.innerText(), /Not Refunded/);
    await sizeShots(page, look, "returns-list");

    // The new-return page itself, with its many sources.
    await page.evaluate(() => (window.location.hash = "#/sales-returns/new"));
    await page.getByRole("grid", { name: "New Sales Return" }).getByRole("row").nth(10).waitFor({ timeout: 20000 });
    await sizeShots(page, look, "returns-new");
    // A scanned code that names no product or unit searches for it, with the notice when
    // nothing returnable matches.
    const grid = page.getByRole("grid", { name: "New Sales Return" });
    await scan(page, "INV31");
    await expectSoon(async () => (await grid.getByRole("row").count()) === 2, "only INV31 left after its scan");
    assert.equal(await page.getByRole("searchbox").inputValue(), "INV31");
    await scan(page, "NOPE-9");
    await page.getByText("Nothing to return was found for NOPE-9.").waitFor({ timeout: 20000 });

    // A delivery note made from the invoice opens in the return form and stays within the invoice.
    const note = await ok("docMakeDeliveryNote", { invoiceId: invoice, lines: [{ sourceLineId: done.lines[0].sourceLineId, qty: 2000 }] });
    await page.evaluate((id) => (window.location.hash = `#/delivery-notes/${id}/edit`), note);
    const noteQty = main.getByLabel(`Qty ${nameOf(0)}`);
    await noteQty.waitFor({ timeout: 20000 });
    await sizeShots(page, look, "returns-delivery-note");
    await noteQty.fill("6");
    await save.click();
    await expectSoon(async () => (await underField(page, noteQty)) === "Quantity must be less or equal to 5.00 quantity",
      "the refusal under the delivery note's quantity");
    await noteQty.fill("3");
    await save.click();
    await page.waitForURL(new RegExp(`delivery-notes/${note}$`), { timeout: 20000 });
    const delivered = await query("loadDocument", { id: note });
    assert.equal(delivered.status, "issued");
    assert.equal(delivered.lines[0].qty, 3000);

    // A fresh return left without a change is dropped; one changed before leaving stays.
    const startFresh = async () => {
      await page.evaluate((id) => (window.location.hash = `#/sales-returns/new?invoice=${id}`), invoice);
      const chooser = page.getByRole("dialog", { name: "Sales Return" });
      await chooser.getByRole("checkbox", { name: nameOf(1) }).click();
      await chooser.getByRole("button", { name: "Next" }).click();
      await page.waitForURL(/sales-returns\/[^/]+\/edit/, { timeout: 20000 });
      await main.getByLabel(`Qty ${nameOf(1)}`).waitFor({ timeout: 20000 });
      return page.url().match(/sales-returns\/([^/]+)\/edit/)[1];
    };
    const exists = (id) => query("loadDocument", { id }).then(() => true, () => false);
    const fresh = await startFresh();
    await page.evaluate(() => (window.location.hash = "#/invoices"));
    await expectSoon(async () => !(await exists(fresh)), "the untouched draft dropped");
    const changed = await startFresh();
    await main.getByLabel(`Qty ${nameOf(1)}`).fill("3");
    await main.getByLabel(`Qty ${nameOf(1)}`).blur();
    await expectSoon(async () => (await query("loadDocument", { id: changed })).lines[0].qty === 3000, "the background save");
    await page.evaluate(() => (window.location.hash = "#/invoices"));
    await page.getByRole("grid", { name: "Invoices" }).waitFor({ timeout: 20000 });
    assert.ok(await exists(changed));
  });
});
