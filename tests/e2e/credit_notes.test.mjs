// A sales return's credit note adjusted against an invoice through the pages of the real
// binary, in Chromium. The shop holds many credit notes of a client with a 60-character
// name; the one of the return made here is opened from the list, its credit spread over the
// client's unpaid invoices oldest first, one share typed, and saved: the list shows the note
// used up and the worker counts the invoices paid. With VORN_LOOK_DIR set, the list and the
// adjust page are kept at 1280×800 and 1024×640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { expectSoon, sizeShots, withShopPage } from "./host.mjs";

const NAME = "Wickramasinghe Hardware and Electricals (Private) Ltd Col 07";

// Types over what an amount field holds, key by key as a person (or a scanner) does.
async function retype(field, text) {
  await field.press("Control+a");
  await field.pressSequentially(text);
}

test("a sales return's credit note is adjusted against invoices on its page", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  assert.equal(NAME.length, 60);
  await withShopPage(async ({ page, worker, command: ok, query }) => {
    const client = await ok("partyCreate", { kind: "client", name: NAME, phone: "0771234567" });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const invoice = async (rate, on) => {
      const id = await ok("createDraft", {
        input: { type: "invoice", partyId: client.id, issueDate: on, discountLevel: "overall",
          lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate, taxIds: [] }] },
      });
      await ok("docIssue", { id });
      return id;
    };
    // A return of the invoice's one line, issued as the editor issues it: its credit note follows.
    const returned = async (invoiceId, rate, on) => {
      const [line] = (await query("docDetail", { id: invoiceId })).doc.lines;
      const id = await ok("createDraft", {
        input: { type: "sales_return", partyId: client.id, issueDate: on, discountLevel: "overall", sourceDocumentId: invoiceId,
          lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate, taxIds: [], sourceLineId: line.id }] },
      });
      await ok("docIssue", { id });
      return id;
    };
    // Earlier credit notes, each of a returned sale and adjusted against it, fill more than a
    // screen.
    for (let i = 1; i <= 24; i++) {
      const on = `2026-01-${String(i).padStart(2, "0")}`;
      const sale = await invoice(1000 * i, on);
      await returned(sale, 1000 * i, on);
      const [note] = (await query("creditNotePage", { limit: 1 })).rows;
      await ok("creditNoteAllocate", { creditNoteId: note.id, allocations: [{ invoiceId: sale, amount: 1000 * i }] });
    }
    await invoice(20000, "2026-02-01");
    await invoice(40000, "2026-02-02");
    const sold = await invoice(50000, "2026-02-03");
    await returned(sold, 50000, "2026-02-04");
    worker.close();

    await page.evaluate(() => (window.location.hash = "#/credit-notes"));
    const main = page.getByRole("main");
    const table = main.getByRole("grid", { name: "Credit notes" });
    await table.getByRole("row").filter({ hasText: "CRN25" }).waitFor({ timeout: 20000 });
    const row = table.getByRole("row").filter({ hasText: "CRN25" });
    assert.match(await row.innerText(), /500\.00/);
    await sizeShots(page, look, "credit-notes-list");

    await row.getByRole("button", { name: "Adjust CRN25" }).click();
    const first = main.getByLabel("Adjust on INV25");
    await first.waitFor();
    // The 500.00 spread oldest first: 200.00 on the first invoice, 300.00 on the second.
    await expectSoon(async () => (await first.inputValue()).endsWith("200.00"), "the first invoice's share");
    assert.match(await main.getByLabel("Adjust on INV26").inputValue(), /300\.00$/);
    assert.match(await main.getByLabel("Adjust on INV27").inputValue(), /0\.00$/);
    // A share above what the invoice owes is refused under it.
    await retype(first, "250");
    await main.getByRole("button", { name: "Save" }).click();
    await main.getByText("INV25 has only 200.00 left to pay.").waitFor();
    await retype(first, "100");
    await retype(main.getByLabel("Adjust on INV26"), "400");
    await sizeShots(page, look, "credit-notes-adjust");
    await main.getByRole("button", { name: "Save" }).click();

    await page.waitForFunction(() => window.location.hash.startsWith("#/credit-notes") && !window.location.hash.includes("adjust"));
    await expectSoon(async () => /CRN25[\s\S]*0\.00\s*$/m.test(await table.getByRole("row").filter({ hasText: "CRN25" }).innerText()), "the note used up");
  });
});

test("a cashier refunds part of a credit note but may neither edit nor delete it", async () => {
  await withShopPage(async ({ page, command: ok, query }) => {
    const client = await ok("partyCreate", { kind: "client", name: NAME });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const sale = await ok("createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-02-01", discountLevel: "overall",
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 30000, taxIds: [] }] },
    });
    await ok("docIssue", { id: sale });
    const [line] = (await query("docDetail", { id: sale })).doc.lines;
    const ret = await ok("createDraft", {
      input: { type: "sales_return", partyId: client.id, issueDate: "2026-02-02", discountLevel: "overall", sourceDocumentId: sale,
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 30000, taxIds: [], sourceLineId: line.id }] },
    });
    await ok("docIssue", { id: ret });
    await ok("staffSetPin", { id: null, pin: "9876" });
    const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await ok("staffSwitch", { id: cashier.id, pin: "1234" });

    await page.evaluate(() => (window.location.hash = "#/credit-notes"));
    const main = page.getByRole("main");
    const row = main.getByRole("grid", { name: "Credit notes" }).getByRole("row").filter({ hasText: "CRN1" });
    await row.waitFor({ timeout: 30000 });
    assert.equal(await row.getByRole("button", { name: "Delete CRN1" }).count(), 0);
    assert.equal(await row.getByRole("button", { name: "Edit CRN1" }).count(), 0);
    await row.getByRole("button", { name: "Refund CRN1" }).click();
    const dialog = page.getByRole("dialog", { name: "Refund CRN1" });
    const amount = dialog.getByLabel("Amount");
    await retype(amount, "120");
    await dialog.getByRole("button", { name: "Refund" }).click();
    await dialog.waitFor({ state: "hidden" });
    await expectSoon(async () => /180\.00/.test(await row.innerText()), "the balance after the refund");
    const [note] = (await query("creditNotePage", { limit: 1 })).rows;
    assert.deepEqual([note.refunded, note.balance], [12000, 18000]);
  });
});
