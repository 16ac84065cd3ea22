// The document editor of the real binary, in Chromium: Ctrl+S pressed twice on a new
// invoice copied from another makes one draft; an editor whose document was saved elsewhere
// since it loaded is refused with "document.changed"'s text, keeps its lines, and opens the
// stored document again on request. A product scanned twice on a new invoice makes one line
// of 2, and a payment typed above the balance records the balance and shows the change to
// give. With VORN_LOOK_DIR set, the editor is kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { withShopPage, themeShots } from "./host.mjs";

// A keyboard-wedge scan: the code's keys in one fast run, then Enter, sent to the focused
// element in one go so that a busy machine cannot spread them past a scanner's pace.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

const CHANGED = "This document was changed meanwhile. Open it again to see the changes.";

test("the document editor's saves", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, call }) => {
    const client = await call("command", "partyCreate", { kind: "client", name: "Nimal Traders" });
    const product = await call("command", "productSave", { id: null, input: { name: "Fitting work", unit: "Pcs", inventoryEnabled: false } });
    const input = (note) => ({
      type: "invoice", partyId: client.id, issueDate: "2026-03-02", discountLevel: "overall", note,
      lines: [{ productId: product.id, description: "Fitting work", qty: 2000, rate: 15000, taxIds: [] }],
    });
    const source = await call("command", "createDraft", { input: input("") });
    await call("command", "docIssue", { id: source });
    const invoicesOf = async () => {
      const list = await call("query", "docList", {
        tab: "invoices",
        inputs: { status: "all", filter: "all", dueDays: 0, sort: "date", search: "", partyId: null, productId: null, window: null },
        expanded: false,
        after: null,
        limit: 50,
      });
      return list.rows;
    };
    const main = page.getByRole("main");
    const hash = () => page.evaluate(() => window.location.hash);

    // A copy carries the source's line; Ctrl+S twice in a row saves one draft and opens it.
    await page.evaluate((id) => (window.location.hash = `#/invoices/new?copy=${id}`), source);
    await main.getByText("Items 1", { exact: true }).waitFor({ timeout: 20000 });
    assert.equal(await main.getByLabel("Total", { exact: true }).innerText(), "300.00");
    await themeShots(page, look, "editor-new");
    await page.keyboard.press("Control+s");
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => /^#\/invoices\/[\w-]+$/.test(window.location.hash), null, { timeout: 20000 });
    const draftId = (await hash()).replace("#/invoices/", "");
    const rows = await invoicesOf();
    assert.deepEqual(rows.filter((r) => r.status === "draft").map((r) => r.id), [draftId], JSON.stringify(rows));
    assert.equal((await call("query", "loadDocument", { id: draftId })).lines.length, 1);

    // The draft saved elsewhere after the page loaded it: the page's save is refused, the
    // page stays with its line, and offers the stored document again.
    await page.evaluate((id) => (window.location.hash = `#/invoices/${id}/edit`), draftId);
    await main.getByText("Items 1", { exact: true }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "editor-draft");
    await call("command", "editorSaveDraft", { id: draftId, input: input("Changed at the counter") });
    await page.keyboard.press("Control+s");
    const refusal = main.getByRole("alert").filter({ hasText: CHANGED });
    await refusal.waitFor({ timeout: 20000 });
    assert.equal(await hash(), `#/invoices/${draftId}/edit`);
    assert.ok(await main.getByText("Items 1", { exact: true }).isVisible());
    assert.equal(await main.getByLabel("Total", { exact: true }).innerText(), "300.00");
    await themeShots(page, look, "editor-changed");

    // Opened again, the editor starts from the stored draft and saves over it.
    await refusal.getByRole("button", { name: "Open the document again" }).click();
    await refusal.waitFor({ state: "detached" });
    await main.getByText("Items 1", { exact: true }).waitFor();
    await page.keyboard.press("Control+s");
    await page.waitForFunction((id) => window.location.hash === `#/invoices/${id}`, draftId, { timeout: 20000 });
    const saved = await call("query", "loadDocument", { id: draftId });
    assert.equal(saved.note, "Changed at the counter");
    assert.deepEqual((await invoicesOf()).filter((r) => r.status === "draft").map((r) => r.id), [draftId]);
  });
});

test("the editor's panes together: a scan twice makes one line, a payment above the balance gives change", async () => {
  await withShopPage(async ({ page, call }) => {
    await call("command", "productSave", {
      id: null,
      input: { name: "Wall bracket", unit: "Pcs", inventoryEnabled: false, saleRate: 40000, barcode: "4790001112223" },
    });
    const main = page.getByRole("main");
    await page.evaluate(() => (window.location.hash = "#/invoices/new"));
    await main.getByRole("combobox", { name: "Search or scan an item" }).waitFor({ timeout: 20000 });

    await scan(page, "4790001112223");
    await main.getByText("Items 1", { exact: true }).waitFor({ timeout: 20000 });
    await scan(page, "4790001112223");
    await main.getByText("Qty 2", { exact: true }).waitFor({ timeout: 20000 });
    assert.ok(await main.getByText("Items 1", { exact: true }).isVisible());
    assert.equal(await main.getByLabel("Total", { exact: true }).innerText(), "800.00");

    // 1,000.00 typed on a bill of 800.00: the bill is paid in full and 200.00 is given back.
    const box = main.locator("#editor-payment");
    await box.click();
    await box.fill("1000");
    await main.getByRole("button", { name: /^Print Bill/ }).click();
    await page.getByText("Change 200.00").waitFor({ timeout: 20000 });
    await page.waitForFunction(() => /^#\/invoices\/[\w-]+($|\?)/.test(window.location.hash), null, { timeout: 20000 });
    const id = (await page.evaluate(() => window.location.hash)).replace(/^#\/invoices\/([\w-]+).*$/, "$1");
    const doc = await call("query", "loadDocument", { id });
    assert.equal(doc.status, "issued");
    assert.deepEqual(doc.lines.map((l) => [l.description, l.qty]), [["Wall bracket", 2000]]);
    const detail = await call("query", "docDetail", { id });
    assert.deepEqual(detail.balance, { total: 80000, paid: 80000, balance: 0, status: "paid" });
  });
});

test("the editor on a touch terminal: a compact bill pane, and the line cells open the keypad", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, call }) => {
    const client = await call("command", "partyCreate", { kind: "client", name: "Nimal Traders" });
    const product = await call("command", "productSave", { id: null, input: { name: "Fitting work", unit: "Pcs", inventoryEnabled: false } });
    const id = await call("command", "createDraft", {
      input: {
        type: "invoice", partyId: client.id, issueDate: "2026-03-02", discountLevel: "overall", shipping: 2500,
        lines: [{ productId: product.id, description: "Fitting work", qty: 2000, rate: 15000, taxIds: [] }],
      },
    });
    const main = page.getByRole("main");
    await page.evaluate(() => (window.location.hash = "#/settings/terminal"));
    await page.getByRole("radio", { name: "Touch screen POS" }).click();
    await page.waitForFunction(() => document.documentElement.style.fontSize === "130%");

    await page.evaluate((doc) => (window.location.hash = `#/invoices/${doc}/edit`), id);
    await main.getByText("Items 1", { exact: true }).waitFor({ timeout: 20000 });
    // The charges sit in the Extras dialog, summed up on its button.
    assert.equal(await main.getByRole("textbox", { name: "Shipping Charges" }).count(), 0);
    assert.match(await main.getByRole("button", { name: /^Extras/ }).innerText(), /Ship 25\.00/);
    await themeShots(page, look, "editor-touch");

    const qty = main.getByRole("textbox", { name: "Qty Fitting work" });
    assert.equal(await qty.getAttribute("inputmode"), "none");
    await qty.click();
    const pad = page.getByRole("dialog", { name: "Qty Fitting work" });
    await pad.waitFor({ timeout: 10000 });
    // The theme switch sits behind the open keypad: this one is kept in the light theme only.
    if (look) await page.screenshot({ path: `${look}/editor-touch-keypad-1280x800-light.png` });
    await pad.getByRole("button", { name: "3", exact: true }).click();
    await pad.getByRole("button", { name: "OK", exact: true }).click();
    await main.getByText("Qty 3", { exact: true }).waitFor({ timeout: 10000 });
    assert.equal(await main.getByLabel("Total", { exact: true }).innerText(), "475.00");
  });
});
