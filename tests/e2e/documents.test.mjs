// The document list and page of the real binary, in Chromium: a void invoice reads
// "Cancelled" in the list and "Void" on its page; cancelling an invoice with a receipt asks
// about the payment and keeps it as an advance; a purchase refuses more money than its
// balance; a cashier's menus leave out what the worker would refuse anyway. With
// VORN_LOOK_DIR set, the list and a page are kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startHost, launchBrowser, workerBeside, chooseTheme, themeShots } from "./host.mjs";

test("document lists, pages and actions", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const started = await Promise.allSettled([startHost(), launchBrowser()]);
  const [host, browser] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });

    const worker = await workerBeside(host, page);
    const ok = async (name, args) => {
      const reply = await worker.command(name, args);
      assert.ok(reply.ok, `${name}: ${JSON.stringify(reply.error)}`);
      return reply.value;
    };
    const query = async (name, args) => {
      const reply = await worker.query(name, args);
      assert.ok(reply.ok, `${name}: ${JSON.stringify(reply.error)}`);
      return reply.value;
    };
    const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores" });
    const supplier = await ok("partyCreate", { kind: "supplier", name: "Lanka Traders" });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const issued = async (type, partyId, rate, on) => {
      const id = await ok("createDraft", {
        input: { type, partyId, issueDate: on, discountLevel: "overall",
          lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate, taxIds: [] }] },
      });
      await ok("docIssue", { id });
      return id;
    };
    const voided = await issued("invoice", client.id, 20000, "2026-01-02");
    assert.equal((await ok("docCancel", { id: voided, purpose: "cancel", mode: null })).outcome, "done");
    const paid = await issued("invoice", client.id, 30000, "2026-01-03");
    await ok("docReceive", { documentId: paid, partyId: client.id, direction: "in", paidOn: "2026-01-03",
      amount: 10000, writeOff: false, balance: 30000 });
    const purchase = await issued("purchase", supplier.id, 100000, "2026-01-04");

    // The void invoice: "Cancelled" in the list, "Void" on its page.
    await page.evaluate(() => (window.location.hash = "#/invoices"));
    const table = page.getByRole("grid", { name: "Invoices" });
    const voidRow = table.getByRole("row").filter({ hasText: "INV1" });
    await voidRow.waitFor({ timeout: 20000 });
    assert.match(await voidRow.innerText(), /Cancelled/);
    await table.getByRole("row").filter({ hasText: "INV2" }).waitFor();
    await themeShots(page, look, "documents-list");
    await voidRow.dblclick();
    const main = page.getByRole("main");
    await main.getByRole("heading", { name: "INV1" }).waitFor();
    await main.getByText("Void", { exact: true }).waitFor();

    // Cancelling the invoice with a receipt asks about its payment; the receipt becomes an advance.
    await page.evaluate(() => (window.location.hash = "#/invoices"));
    const paidRow = table.getByRole("row").filter({ hasText: "INV2" });
    await paidRow.waitFor();
    await paidRow.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Cancel Invoice" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Confirm" }).click();
    const question = page.getByRole("alertdialog", { name: "Message" });
    await question.getByRole("button", { name: "Convert To Advance" }).click();
    await page.getByText("Invoice cancelled").waitFor();
    const after = await query("docDetail", { id: paid, type: "invoice" });
    assert.equal(after.doc.status, "void");
    const vouchers = await query("paymentPage", { direction: "in", sort: "date", after: null, limit: 50 });
    assert.ok(vouchers.rows.some((v) => v.partyId === client.id && v.advance === 10000), JSON.stringify(vouchers.rows));

    // 1,200.00 on a purchase with 1,000.00 to pay is refused, and nothing is recorded.
    await page.evaluate((id) => (window.location.hash = `#/purchases/${id}`), purchase);
    await main.getByRole("button", { name: "Mark as paid" }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "documents-detail");
    await main.getByRole("button", { name: "Mark as paid" }).click();
    const receive = page.getByRole("dialog", { name: "Mark as paid" });
    // The amount starts as the balance.
    await receive.getByLabel("Amount").fill("");
    await receive.getByLabel("Amount").fill("1200");
    await receive.getByRole("button", { name: "Add" }).click();
    const refusal = page.getByRole("alertdialog", { name: "Message" });
    await refusal.getByText(/cannot be larger than Purchase Balance/).waitFor();
    await refusal.getByRole("button", { name: "Ok" }).click();
    const unpaid = await query("docDetail", { id: purchase, type: "purchase" });
    assert.equal(unpaid.balance.balance, 100000);
    assert.equal(unpaid.payments.length, 0);

    // A cashier: the invoice menu has no Delete; the worker refuses cancelling a purchase.
    await ok("staffSetPin", { id: null, pin: "9876" });
    const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await ok("staffSwitch", { id: cashier.id, pin: "1234" });
    const open = await issued("invoice", client.id, 5000, "2026-01-05");
    await page.evaluate(() => (window.location.hash = "#/invoices"));
    const openRow = table.getByRole("row").filter({ hasText: "INV3" });
    await openRow.waitFor({ timeout: 20000 });
    await openRow.click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Invoices" });
    await menu.getByRole("menuitem", { name: "View" }).waitFor();
    assert.equal(await menu.getByRole("menuitem", { name: "Delete" }).count(), 0);
    assert.equal(await menu.getByRole("menuitem", { name: "Cancel Invoice" }).count(), 0);
    const refused = await worker.command("docCancel", { id: purchase, purpose: "delete", mode: null });
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "permission.denied");
    assert.equal((await query("docDetail", { id: open, type: "invoice" })).doc.status, "issued");
    worker.close();
  } finally {
    await browser?.close();
    await host?.stop();
  }
});
