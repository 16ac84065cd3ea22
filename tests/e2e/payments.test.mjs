// A payment recorded through the pages of the real binary, in Chromium: a client with two
// open invoices pays a sum that covers the first and part of the second; the voucher is
// listed with both invoices, and the worker's books hold it. With VORN_LOOK_DIR set, the
// list, the new-payment page and the form are kept as screenshots in both themes.
// "Make Receipt" on a listed voucher prints its receipt through the bill print flow: the page
// printer receives the voucher's own bill.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { expectSoon, themeShots, withShopPage } from "./host.mjs";

test("a voucher over open invoices is recorded on the form and listed", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok }) => {
    const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores", phone: "0771234567" });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    for (const [rate, on] of [[10000, "2026-01-02"], [30000, "2026-01-05"]]) {
      const id = await ok("createDraft", {
        input: {
          type: "invoice",
          partyId: client.id,
          issueDate: on,
          discountLevel: "overall",
          lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate, taxIds: [] }],
        },
      });
      await ok("docIssue", { id });
    }
    worker.close();

    await page.evaluate(() => (window.location.hash = "#/payments/new"));
    const main = page.getByRole("main");
    const clientName = main.getByLabel("Client name");
    await clientName.waitFor();
    await page.waitForFunction(() => document.querySelectorAll("option").length >= 2);
    await clientName.selectOption({ label: "Kamal Stores" });
    await themeShots(page, look, "payments-new");
    await main.getByRole("button", { name: "Continue" }).click();

    const amount = main.getByLabel("Amount", { exact: true });
    await amount.waitFor();
    await amount.fill("250");
    await main.getByLabel("Pay now on Invoice INV1").waitFor();
    assert.equal(await main.getByLabel("Pay now on Invoice INV2").inputValue(), "Rs 150.00");
    await themeShots(page, look, "payments-form");
    await main.getByRole("button", { name: "Save" }).click();
    await page.getByRole("alertdialog", { name: "Payment saved" }).getByRole("button", { name: "Not now" }).click();

    const table = page.getByRole("grid", { name: "Vouchers" });
    await table.getByText("INV1, INV2").waitFor({ timeout: 20000 });
    const row = table.getByRole("row").filter({ hasText: "Kamal Stores" });
    assert.equal(await row.count(), 1);
    assert.match(await row.innerText(), /250\.00/);
    await themeShots(page, look, "payments-list");
  });
});

test("Make Receipt prints a voucher's receipt on the page printer", async () => {
  await withShopPage(async ({ page, command: ok }) => {
    const client = await ok("partyCreate", { kind: "client", name: "Kamal Stores" });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const id = await ok("createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-01-02", discountLevel: "overall",
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 30000, taxIds: [] }] },
    });
    await ok("docIssue", { id });
    const key = await ok("paymentRecord", { partyId: client.id, direction: "in",
      input: { amount: 12500, paidOn: "2026-01-03", allocations: [] } });
    const number = key.split(":").at(-1);
    await ok("saveDesktopPrinters", { invoicePrinter: "Office", invoicePaper: "A5", receiptPrinter: null,
      receiptRoll: "T80", copies: 1, printAfterSave: false });

    // Without windows the host has no print view: the page job is answered here and kept.
    const prints = [];
    await page.route("**/ipc/print_html", async (route) => {
      const request = route.request();
      prints.push({ headers: request.headers(), html: request.postDataBuffer().toString() });
      await route.fulfill({ status: 200, contentType: "application/json", body: "null" });
    });

    await page.evaluate(() => (window.location.hash = "#/payments"));
    const table = page.getByRole("grid", { name: "Vouchers" });
    await table.getByRole("button", { name: `Make Receipt ${number}` }).click({ timeout: 20000 });
    const choose = page.getByRole("dialog", { name: "Choose Your Printer" });
    await choose.getByLabel(/^Normal printer/).check({ timeout: 20000 });
    await choose.getByRole("button", { name: "Print", exact: true }).click();
    await expectSoon(() => prints.length === 1, "the receipt reached the page printer");
    assert.equal(prints[0].headers["x-printer"], "Office");
    assert.equal(prints[0].headers["x-paper"], "A5");
    // The voucher's own bill: its number, the client and the sum received.
    assert.match(prints[0].html, new RegExp(number));
    assert.match(prints[0].html, /Kamal Stores/);
    assert.match(prints[0].html, /Total Received/);
    assert.match(prints[0].html, /125\.00/);
    // A second print has no event to wait for: once the dialog is gone, the test watches a
    // second for one, which a doubled print (two clicks read, or the flow running twice)
    // reaches well within.
    await choose.waitFor({ state: "detached" });
    await assert.rejects(expectSoon(() => prints.length > 1, "a second print", 1000), /not seen in time/);
    assert.equal(prints.length, 1);
  });
});
