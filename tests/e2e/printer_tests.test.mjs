// The printer page's bill tests through the real binary: a cupsd of the test's own with a
// raw queue to a loopback "network receipt printer" that records every document. The last
// bill is drawn in Chromium, sent through the host and arrives byte for byte as the page
// counted it; with no bill yet the page says so and nothing is sent. The grey and line test
// arrives as raster bands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startCups } from "./cups.mjs";
import { withShopPage } from "./host.mjs";

let cups;
let documents = [];

before(async () => {
  cups = await startCups();
  documents = cups.documents;
});

after(async () => {
  await cups?.stop();
});

async function until(check, ms = 30000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

const RASTER = Buffer.from([0x1d, 0x76, 0x30]); // GS v 0: a band of picture rows

test("the last bill and the grey and line test reach the receipt printer from the printer page", async () => {
  await withShopPage(async ({ page, command }) => {
    await command("saveReceiptPrinter", { connection: "raw", printer: "Counter", paper: 80, mode: "picture" });
    await page.evaluate(() => (window.location.hash = "#/settings/printer"));
    const main = page.getByRole("main");
    const last = main.getByRole("region", { name: "Last test" });
    await main.getByRole("button", { name: "Print the last bill" }).waitFor({ timeout: 20000 });

    // No invoice yet: the notice, and nothing sent.
    await main.getByRole("button", { name: "Print the last bill" }).click();
    await page.getByText("There is no bill to print yet.").waitFor();
    await last.getByText("Nothing has been sent yet.").waitFor();
    assert.equal(documents.length, 0);

    const client = await command("partyCreate", { kind: "client", name: "Kamal Stores" });
    const product = await command("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const invoice = await command("createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-01-02", discountLevel: "overall",
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 25000, taxIds: [] }] },
    });
    await command("docIssue", { id: invoice });

    await main.getByRole("button", { name: "Print the last bill" }).click();
    await last.getByText(/Sent \d+ bytes in/).waitFor({ timeout: 60000 });
    const sent = Number(/Sent (\d+) bytes/.exec(await last.textContent())[1]);
    await until(() => documents.length === 1);
    const bill = documents[0];
    assert.equal(bill.length, sent);
    assert.deepEqual([...bill.subarray(0, 2)], [0x1b, 0x40]); // ESC @ starts the job
    assert.ok(bill.includes(RASTER), "the bill page arrives drawn as bands");
    assert.match(await main.getByRole("region", { name: "Log" }).textContent(), /Print the last bill bytes=\d+ ms=\d+ ok/);

    await main.getByRole("button", { name: "Grey and line test" }).click();
    await until(() => documents.length === 2, 60000);
    assert.ok(documents[1].includes(RASTER), "the ramp arrives drawn as bands");
    await main.getByRole("region", { name: "Log" }).getByText(/Grey and line test bytes=\d+/).waitFor();
  });
});
