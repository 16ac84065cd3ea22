// The document list and page of the real binary, in Chromium: a void invoice reads
// "Cancelled" in the list and "Void" on its page; cancelling an invoice with a receipt asks
// about the payment and keeps it as an advance; a purchase refuses more money than its
// balance; a cashier's menus leave out what the worker would refuse anyway. With
// VORN_LOOK_DIR set, the list and a page are kept as screenshots in both themes.
// The bill: "?do=print" prints once on the saved page printer and leaves the address, and the
// bill dialog saves "INV/2024 #15" as INV-2024-15.pdf through the host's save dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { withShopPage, chooseTheme, expectSoon, printPdfInChromium, stillShot, themeShots } from "./host.mjs";

test("document lists, pages and actions", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok, query }) => {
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
    await menu.getByRole("menuitem", { name: "View", exact: true }).waitFor();
    assert.equal(await menu.getByRole("menuitem", { name: "Delete" }).count(), 0);
    assert.equal(await menu.getByRole("menuitem", { name: "Cancel Invoice" }).count(), 0);
    const refused = await worker.command("docCancel", { id: purchase, purpose: "delete", mode: null });
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "permission.denied");
    assert.equal((await query("docDetail", { id: open, type: "invoice" })).doc.status, "issued");
  });
});

test("a bill prints once from the address and saves under its number", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), "vorn-bill-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "chosen.pdf");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  try {
    await withShopPage(async ({ page, host, browser, command: ok }) => {
      const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores" });
      const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
      const id = await ok("createDraft", {
        input: { type: "invoice", partyId: client.id, issueDate: "2026-01-02", discountLevel: "overall",
          lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 20000, taxIds: [] }] },
      });
      await ok("editorIssue", { documentId: id, number: "INV/2024 #15", payments: [] });
      // A page printer is saved: the bill page goes to it without the system dialog.
      await ok("saveDesktopPrinters", { invoicePrinter: "Office", invoicePaper: "A4", receiptPrinter: null,
        receiptRoll: "T80", copies: 1, printAfterSave: false });

      // Without windows the host has no print view: the page jobs are answered here, from the
      // very HTML the page sent (a PDF printed by Chromium).
      const prints = [];
      await page.route("**/ipc/print_html", async (route) => {
        prints.push(route.request().headers());
        await route.fulfill({ status: 200, contentType: "application/json", body: "null" });
      });
      const pdfPages = await printPdfInChromium(browser, page);

      await page.evaluate((doc) => (window.location.hash = `#/invoices/${doc}?do=print`), id);
      const main = page.getByRole("main");
      // The print flow's dialog opens over the page once the document has loaded.
      const choose = page.getByRole("dialog", { name: "Choose Your Printer" });
      await choose.getByLabel(/^Normal printer/).check({ timeout: 20000 });
      await choose.getByRole("button", { name: "Print", exact: true }).click();
      await main.getByRole("heading", { name: "INV/2024 #15" }).waitFor({ timeout: 20000 });
      await expectSoon(() => prints.length === 1, "the bill reached the page printer");
      assert.equal(prints[0]["x-printer"], "Office");
      assert.equal(prints[0]["x-paper"], "A4");
      assert.doesNotMatch(await page.evaluate(() => window.location.hash), /do=/);
      // Back and forth: the address no longer asks, so nothing prints again.
      // The address gone back to is read as the page arrives there: had the print left it
      // asking, the document would print again on its display.
      await page.evaluate(() => (window.location.hash = "#/invoices"));
      await page.getByRole("grid", { name: "Invoices" }).waitFor({ timeout: 20000 });
      await page.evaluate(() => {
        window.arrivedAt = [];
        window.addEventListener("popstate", () => window.arrivedAt.push(window.location.hash));
      });
      await page.goBack();
      await main.getByRole("heading", { name: "INV/2024 #15" }).waitFor({ timeout: 20000 });
      const arrivedAt = await page.evaluate(() => window.arrivedAt);
      assert.ok(arrivedAt.length > 0);
      for (const hash of arrivedAt) assert.doesNotMatch(hash, /do=/);
      assert.equal(await page.getByRole("dialog", { name: "Choose Your Printer" }).count(), 0);
      assert.equal(prints.length, 1);

      // The bill dialog (kept in both themes, chosen while it is closed): Save PDF offers the
      // number made a file name.
      const dialog = page.getByRole("dialog", { name: "Preview" });
      const openPreview = async () => {
        await main.getByRole("button", { name: "Preview" }).click();
        await dialog.getByText("INV/2024 #15").first().waitFor({ timeout: 20000 });
        await dialog.locator("iframe").waitFor();
      };
      for (const theme of look ? ["Dark", "Light"] : []) {
        await chooseTheme(page, theme);
        await openPreview();
        await stillShot(page, join(look, `documents-bill-dialog-1280x800-${theme.toLowerCase()}.png`));
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
      }
      await openPreview();
      const offered = page.waitForRequest("**/ipc/file_save_as");
      await dialog.getByRole("button", { name: "Save PDF" }).click();
      assert.equal(decodeURIComponent((await offered).headers()["x-name"]), "INV-2024-15.pdf");
      await page.getByText(`Saved to ${saved}`).waitFor({ timeout: 30000 });
      assert.equal(pdfPages.length, 1);
      assert.match(pdfPages[0].html, /INV\/2024 #15/);
      assert.equal(readFileSync(saved).subarray(0, 5).toString(), "%PDF-");
      // Nothing printed again all the while since the page was gone back to.
      assert.equal(prints.length, 1);
    });
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
  }
});
