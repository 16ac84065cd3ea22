// A repair job as the counter meets it, through the pages of the real binary in Chromium: a
// laptop taken in on the form with an advance, its job card printed on an 80 mm receipt
// printer behind a cupsd of the test's own, the job found again by its number scanned in
// lower case, made ready, invoiced with a dozen parts in the editor, issued, and marked
// delivered when the invoice asks. A delivered job is not edited. The staff who hold
// sales.create open the jobs; an accountant is kept out by the page and by the worker. With
// VORN_LOOK_DIR set, every repair page and dialog is kept at 1280x800 and 1024x640 in both
// themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startCups } from "./cups.mjs";
import { dialogSizeShots, expectSoon, sizeShots, stillShot, withShopPage } from "./host.mjs";

const SIZES = [
  [1280, 800],
  [1024, 640],
];

// A keyboard-wedge scanner: the whole code and Enter in one fast run of keys.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);

// What a roll printer was sent, as words: the controls dropped and the wrapped lines joined.
const printedWords = (bytes) =>
  bytes
    .toString("latin1")
    .replace(/\x1b[@-Z\\-_]|\x1b[!-\/][\s\S]|\x1d[\s\S]{1,2}|[\x00-\x09\x0b-\x1f]/g, " ")
    .replace(/\s+/g, " ");

const CUSTOMER = "Wickramasinghe Arachchige Don Chandrasekara Bandaranayake Jr";
const TECHNICIAN = "Rajapaksa Mudiyanselage Sunil Premachandra Tennakoon Bandara";

test("a laptop taken in with an advance: job card printed, scanned back, invoiced, issued and marked delivered", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const cups = await startCups();
  try {
    await withShopPage(async ({ page, worker, command: ok, query }) => {
      assert.equal(CUSTOMER.length, 60);
      assert.equal(TECHNICIAN.length, 60);
      await ok("settingsSave", { patch: { repairsEnabled: true } });
      await ok("saveReceiptPrinter", { connection: "raw", printer: "Counter", mode: "text", paper: 80 });
      await ok("staffSetPin", { id: null, pin: "9876" });
      const technician = await ok("staffCreate", { name: TECHNICIAN, role: "cashier", pin: "4321" });
      const client = await ok("partyCreate", { kind: "client", name: CUSTOMER, phone: "0771234567" });
      const barcodes = [];
      for (let i = 0; i < 12; i++) {
        const name = `Replacement part ${String(i + 1).padStart(2, "0")} for business laptops, genuine`.padEnd(60, ".");
        barcodes.push(`47900011${String(i).padStart(5, "0")}`);
        await ok("productSave", { id: null, input: { name, unit: "Pcs", inventoryEnabled: false, saleRate: 10000 + i * 100, barcode: barcodes[i] } });
      }
      const main = page.getByRole("main");

      // Taken in on the form.
      await go(page, "/repairs/new");
      const form = page.getByRole("region", { name: /^New Repair Job / });
      await form.getByLabel("Brand", { exact: true }).waitFor({ timeout: 20000 });
      await dialogSizeShots(
        page,
        look,
        "repairs-quick-client",
        async () => {
          // Typed afresh each time: the text stays in the box after the dialog closes.
          await form.getByRole("combobox", { name: "Customer" }).fill("");
          await form.getByRole("combobox", { name: "Customer" }).fill("Nimal Fernando");
          await form.getByRole("option", { name: /Add New Client/ }).click();
          const d = page.getByRole("dialog", { name: "Add New Client" });
          await d.getByLabel("Phone").waitFor();
          return d;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await form.getByRole("combobox", { name: "Customer" }).fill("Wickramasinghe");
      await form.getByRole("option", { name: new RegExp(CUSTOMER.slice(0, 30)) }).click();
      await form.getByLabel("Device Type", { exact: true }).selectOption({ label: "Laptop" });
      await form.getByLabel("Brand", { exact: true }).fill("Dell");
      await form.getByLabel("Model", { exact: true }).fill("Latitude 5420");
      await form.getByLabel("Serial", { exact: true }).fill("CN-0X1234");
      await form.getByRole("checkbox", { name: "Charger" }).check();
      await form.getByLabel("Reported Faults", { exact: true }).fill("Does not power on; the hinge is loose.");
      await form.getByLabel("Customer Instructions", { exact: true }).fill("Call before replacing the board.");
      await form.getByRole("textbox", { name: "Estimate", exact: true }).fill("1500");
      await form.getByLabel("Technician", { exact: true }).selectOption({ label: TECHNICIAN });
      await form.getByRole("textbox", { name: "Advance", exact: true }).fill("500");
      await sizeShots(page, look, "repairs-form");
      await form.getByRole("button", { name: "Save", exact: true }).click();
      const jobPage = page.getByRole("region", { name: /^Repair job RJ/ });
      await jobPage.waitFor({ timeout: 20000 });
      const number = (await jobPage.getAttribute("aria-label")).replace("Repair job ", "");
      const id = (await page.evaluate(() => window.location.hash)).replace(/^#\/repairs\/([^/?]+).*$/, "$1");
      let job = await query("repairJob", { id });
      assert.deepEqual(
        [job.job.number, job.partyName, job.technicianName, job.job.brand, job.job.accessories, job.job.estimate, job.advanceTotal],
        [number, CUSTOMER, TECHNICIAN, "Dell", ["charger"], 150000, 50000],
      );
      assert.equal(job.job.technicianId, technician.id);
      await jobPage.getByRole("list", { name: "Advances" }).getByText("500.00").waitFor();
      await sizeShots(page, look, "repairs-job");

      // The job card, through the receipt flow, at the recorder.
      await jobPage.getByRole("button", { name: "Print", exact: true }).click();
      await page.getByRole("menuitem", { name: "Job Card" }).click();
      const choose = page.getByRole("dialog", { name: "Choose Your Printer" });
      await choose.getByRole("button", { name: "Print", exact: true }).click({ timeout: 30000 });
      await expectSoon(async () => cups.documents.length === 1, "the job card at the printer");
      const card = printedWords(cups.documents[0]);
      for (const text of ["JOB CARD", number, CUSTOMER, "CN-0X1234", "Call before replacing the board.", TECHNICIAN]) {
        assert.ok(card.includes(text), `the printed job card holds "${text}": ${card}`);
      }
      assert.ok(!card.includes("Advance paid"), "a job card carries no money");

      // Its dialogs, each left without a change.
      await dialogSizeShots(
        page,
        look,
        "repairs-status-dialog",
        async () => {
          await jobPage.getByRole("button", { name: "Change Status" }).click();
          const d = page.getByRole("dialog", { name: "Change Status" });
          await d.getByLabel("Status").selectOption({ label: "Waiting for Approval" });
          await d.getByLabel("Approved Amount").waitFor();
          return d;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await dialogSizeShots(
        page,
        look,
        "repairs-advance-dialog",
        async () => {
          await jobPage.getByRole("button", { name: "Take Advance" }).click();
          const d = page.getByRole("dialog", { name: "Take Advance" });
          await d.getByLabel("Amount").waitFor();
          return d;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      for (const [name, button, cancel] of [
        ["repairs-deliver-confirm", "Mark as Delivered", "Not Yet"],
        ["repairs-delete-confirm", "Delete", "Cancel"],
        ["repairs-reverse-confirm", "Reverse", "Cancel"],
      ]) {
        await dialogSizeShots(
          page,
          look,
          name,
          async () => {
            await jobPage.getByRole("button", { name: button, exact: true }).click();
            const d = page.getByRole("alertdialog");
            await d.waitFor();
            return d;
          },
          (d) => d.getByRole("button", { name: cancel }).click(),
        );
      }
      job = await query("repairJob", { id });
      assert.deepEqual([job.job.status, job.advanceTotal], ["received", 50000]);

      // Made ready; the number scanned in lower case on another page finds the job.
      await jobPage.getByRole("button", { name: "Change Status" }).click();
      const status = page.getByRole("dialog", { name: "Change Status" });
      await status.getByLabel("Status").selectOption({ label: "Ready for Collection" });
      await status.getByLabel("Note").fill("Board replaced and tested.");
      await status.getByRole("button", { name: "Save" }).click();
      await status.waitFor({ state: "detached" });
      await jobPage.getByRole("list", { name: "Status history" }).getByText("Board replaced and tested.").waitFor();

      for (let i = 0; i < 40; i++) {
        await ok("repairCreate", {
          input: { partyId: client.id, deviceType: i % 2 ? "phone" : "desktop", brand: "Samsung", model: `Galaxy model with a long name ${i}`, serial: `SN-${1000 + i}` },
        });
      }
      await go(page, "/repairs");
      const list = main.getByRole("grid", { name: "Repair jobs" });
      // Newest first: the forty later jobs above the walk's.
      await list.getByText("RJ41", { exact: true }).waitFor({ timeout: 20000 });
      await sizeShots(page, look, "repairs-list");
      await page.evaluate(() => document.activeElement?.blur());
      await scan(page, number.toLowerCase());
      await page.waitForFunction((j) => window.location.hash === `#/repairs/${j}`, id, { timeout: 20000 });
      await jobPage.waitFor();

      // The invoice: started from the job, a dozen parts scanned in, issued; the invoice asks
      // whether the device went home.
      await jobPage.getByRole("button", { name: "Create Invoice" }).click();
      await page.waitForFunction(() => /^#\/invoices\/[^/]+\/edit/.test(window.location.hash), null, { timeout: 20000 });
      await page.getByText("Invoice started. Add the parts and services, then issue it.").waitFor();
      const invoiceId = (await page.evaluate(() => window.location.hash)).replace(/^#\/invoices\/([^/]+)\/edit.*$/, "$1");
      await main.getByRole("combobox", { name: "Search or scan an item" }).waitFor({ timeout: 20000 });
      for (const [i, barcode] of barcodes.entries()) {
        await main.getByRole("combobox", { name: "Search or scan an item" }).focus();
        await scan(page, barcode);
        await main.getByText(`Items ${i + 1}`, { exact: true }).waitFor({ timeout: 20000 });
      }
      await main.getByRole("button", { name: "Issue", exact: true }).click();
      const ask = page.getByRole("alertdialog", { name: "Mark as Delivered?" });
      await ask.waitFor({ timeout: 20000 });
      await ask.getByText(number, { exact: true }).waitFor();
      if (look) {
        for (const [width, height] of SIZES) {
          await page.setViewportSize({ width, height });
          await stillShot(page, join(look, `repairs-invoice-delivered-ask-${width}x${height}-light.png`));
        }
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      await ask.getByRole("button", { name: "Yes, Delivered" }).click();
      await page.getByText("Marked as Delivered").waitFor();
      await ask.waitFor({ state: "detached" });

      // 12 parts: 1,200.00 + 12 × 5.50 = 1,266.00, of which the 500.00 advance is paid.
      job = await query("repairJob", { id });
      assert.deepEqual(
        [job.job.status, job.invoice?.id, job.invoice?.status, job.advanceTotal, job.appliedTotal, job.job.deliveredOn !== null],
        [
          "delivered",
          invoiceId,
          "issued",
          50000,
          50000,
          true,
        ],
      );
      const doc = await query("loadDocument", { id: invoiceId });
      assert.equal(doc.lines.length, 12);
      const detail = await query("docDetail", { id: invoiceId });
      assert.deepEqual([detail.balance.total, detail.balance.paid], [126600, 50000]);

      // Delivered: the job offers no edit, and its edit page says why.
      await go(page, `/repairs/${id}`);
      await jobPage.getByText("Delivered", { exact: true }).first().waitFor({ timeout: 20000 });
      assert.equal(await jobPage.getByRole("button", { name: "Edit" }).count(), 0);
      assert.equal(await jobPage.getByRole("button", { name: "Mark as Delivered" }).count(), 0);
      await sizeShots(page, look, "repairs-job-delivered");
      await go(page, `/repairs/${id}/edit`);
      await page.getByText("A delivered repair job cannot be edited.").waitFor({ timeout: 20000 });
      await sizeShots(page, look, "repairs-delivered-notice");

      // Every role holding sales.create opens the jobs; an accountant is kept out.
      const manager = await ok("staffCreate", { name: "Kamal", role: "manager", pin: "2222" });
      const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
      const accountant = await ok("staffCreate", { name: "Sita", role: "accountant", pin: "3333" });
      for (const who of [
        { id: manager.id, pin: "2222" },
        { id: cashier.id, pin: "1234" },
      ]) {
        await ok("staffSwitch", who);
        await go(page, "/repairs");
        await list.getByText("RJ41", { exact: true }).waitFor({ timeout: 20000 });
        await go(page, `/repairs/${id}`);
        await jobPage.waitFor({ timeout: 20000 });
      }
      await ok("staffSwitch", { id: accountant.id, pin: "3333" });
      await go(page, "/repairs");
      await page.getByText("You do not have access to this page.").waitFor({ timeout: 30000 });
      const refused = await worker.command("repairStatus", { id, status: "ready" });
      assert.equal(refused.error?.code, "permission.denied");
    });
  } finally {
    await cups.stop();
  }
});
