// A CCTV installation walked through the pages of the real binary in Chromium: planned on the
// form from the product search (a camera with serial numbers, cable kept in batches, services
// with a technician), sent to the site, partly brought back by a scanned serial number, one
// send undone, an advance taken by card, what was sent printed on an 80 mm receipt printer
// behind a cupsd of the test's own, and completed into an issued invoice once the completion
// date is no earlier than the last send. A cashier sees no undo, cancel or delete, and the
// worker refuses the undo itself. An invoice changed afterwards is flagged on the project. With
// VORN_LOOK_DIR set, the list, the form, each tab of the project and each dialog are kept at
// 1280x800 and 1024x640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startCups } from "./cups.mjs";
import { chooseTheme, dialogSizeShots, expectSoon, sizeShots, stillShot, withShopPage } from "./host.mjs";

const SIZES = [
  [1280, 800],
  [1024, 640],
];

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);

// What a roll printer was sent, as words: the controls dropped and the wrapped lines joined.
const printedWords = (bytes) =>
  bytes
    .toString("latin1")
    .replace(/\x1b[@-Z\\-_]|\x1b[!-\/][\s\S]|\x1d[\s\S]{1,2}|[\x00-\x09\x0b-\x1f]/g, " ")
    .replace(/\s+/g, " ");

const isoOf = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const dayFirst = (iso) => iso.split("-").reverse().join("-");

const CUSTOMER = "Wickramasinghe Arachchige Don Chandrasekara Bandaranayake Jr";
const TECHNICIAN = "Rajapaksa Mudiyanselage Sunil Premachandra Tennakoon Bandara";
const PROJECT = "Warehouse and office perimeter cameras, Kelaniya branch 2027";
const SITE = "No. 42/7 Old Kandy Road, Dalugama, Kelaniya, Western Province";
const CAMERA = "Hikvision 4MP outdoor bullet camera, night vision 30m, white";
const DOME = "Dahua 2MP indoor dome camera with audio, ceiling mount, grey";
const RECORDER = "Hikvision 16-channel network video recorder with PoE, 2 bays";
const CABLE = "Cat6 outdoor UV-resistant network cable with gel, per metre.";
const DISK = "Seagate SkyHawk 4TB surveillance hard disk, 5400 rpm, SATA 3";
const POWER = "12 V 10 A regulated CCTV power supply box, 9 outputs, fused.";
const PLUGS = "RJ45 shielded connectors with boots, Cat6, box of 100 pieces";
const FITTING = "Camera installation and cabling per camera point with ladder";
const SETUP = "Recorder set-up and remote viewing on phones, user training.";

test("a CCTV project planned, sent, partly returned, printed, paid in advance and completed into its invoice", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  for (const text of [CUSTOMER, TECHNICIAN, PROJECT, CAMERA, DOME, RECORDER, CABLE, DISK, POWER, PLUGS, FITTING, SETUP]) {
    assert.equal(text.length, 60, text);
  }
  const cups = await startCups();
  try {
    await withShopPage(async ({ page, worker, command: ok, query }) => {
      await ok("settingsSave", { patch: { cctvEnabled: true } });
      await ok("saveReceiptPrinter", { connection: "raw", printer: "Counter", mode: "text", paper: 80 });
      await ok("staffSetPin", { id: null, pin: "9876" });
      await ok("staffCreate", { name: TECHNICIAN, role: "cashier", pin: "4321" });
      await ok("partyCreate", { kind: "client", name: CUSTOMER, phone: "0771234567" });
      const product = (name, input) => ok("productSave", { id: null, input: { name, unit: "Pcs", allowFraction: false, ...input } });
      const camera = await product(CAMERA, { saleRate: 1850000, inventoryEnabled: true, trackSerials: true });
      const serials = ["HKB-40001", "HKB-40002", "HKB-40003", "HKB-40004", "HKB-40005", "HKB-40006"];
      await ok("serialRegister", { productId: camera.id, serials, receive: { unitCost: 1400000 } });
      const cable = await product(CABLE, { unit: "m", saleRate: 25000, inventoryEnabled: true, batchMode: "track" });
      await ok("batchStockIn", { productId: cable.id, qty: 60000, unitCost: 18000, entry: { batchNo: "CBL-A" } });
      await ok("batchStockIn", { productId: cable.id, qty: 200000, unitCost: 19000, entry: { batchNo: "CBL-B" } });
      const stocked = [
        [DOME, 1250000],
        [RECORDER, 6500000],
        [DISK, 3200000],
        [POWER, 850000],
        [PLUGS, 450000],
      ];
      for (const [name, saleRate] of stocked) {
        await product(name, { saleRate, inventoryEnabled: true, openingQty: 10000, openingCost: Math.round(saleRate * 0.7) });
      }
      await product(FITTING, { saleRate: 500000, inventoryEnabled: false, kind: "service" });
      await product(SETUP, { saleRate: 1500000, inventoryEnabled: false, kind: "service" });
      const main = page.getByRole("main");

      // The list, empty, and its New button.
      await go(page, "/cctv");
      const listPage = page.getByRole("region", { name: "CCTV Projects" });
      await listPage.getByText("No CCTV projects").waitFor({ timeout: 20000 });
      await listPage.getByRole("button", { name: "New Project" }).click();

      // Planned on the form: every item from the product search.
      const form = page.getByRole("region", { name: "New CCTV Project" });
      await form.getByLabel("Project Name").waitFor({ timeout: 20000 });
      await form.getByLabel("Project Name").fill(PROJECT);
      await form.getByLabel("Site").fill(SITE);
      await form.getByRole("combobox", { name: "Customer" }).fill("Wickramasinghe");
      await form.getByRole("option", { name: new RegExp(CUSTOMER.slice(0, 30)) }).click();
      const add = form.getByRole("combobox", { name: "Add Product" });
      const items = form.getByRole("list", { name: "Items" });
      for (const [n, name] of [CAMERA, DOME, RECORDER, CABLE, DISK, POWER, PLUGS, FITTING, SETUP].entries()) {
        await add.fill(name.slice(0, 24));
        await form.getByRole("option", { name: new RegExp(name.slice(0, 24).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")) }).first().click();
        await items.getByRole("listitem").nth(n).and(items.getByRole("listitem", { name, exact: true })).waitFor();
        // The search box is empty again for the next item.
        assert.equal(await add.inputValue(), "");
      }
      const row = (name) => items.getByRole("listitem", { name, exact: true });
      const qtyOf = (name) => row(name).getByRole("textbox", { name: "Quantity", exact: true });
      await qtyOf(CAMERA).fill("4");
      await qtyOf(DOME).fill("3");
      await qtyOf(CABLE).fill("120");
      await qtyOf(PLUGS).fill("2");
      await qtyOf(FITTING).fill("7");
      await row(FITTING).getByLabel("Technician").selectOption({ label: TECHNICIAN });
      // The closed select shows the technician's whole name: kept at both sizes with the row in view.
      if (look) {
        for (const [width, height] of SIZES) {
          await page.setViewportSize({ width, height });
          await row(FITTING).getByLabel("Technician").scrollIntoViewIfNeeded();
          for (const theme of ["Light", "Dark"]) {
            await chooseTheme(page, theme);
            await stillShot(page, join(look, `cctv-form-technician-${width}x${height}-${theme.toLowerCase()}.png`));
          }
        }
        await chooseTheme(page, "Light");
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      // Two of the four cameras picked by their serial numbers here; the rest at the send.
      await form.getByRole("checkbox", { name: "HKB-40001" }).check();
      await form.getByRole("checkbox", { name: "HKB-40002" }).check();
      // 4 × 18,500 + 3 × 12,500 + 65,000 + 120 × 250 + 32,000 + 8,500 + 2 × 4,500 + 7 × 5,000 + 15,000
      const planned = 7400000 + 3750000 + 6500000 + 3000000 + 3200000 + 850000 + 900000 + 3500000 + 1500000;
      assert.equal(planned, 30600000);
      await form.getByText("306,000.00").waitFor();
      await form.getByLabel("Project Name").scrollIntoViewIfNeeded();
      await sizeShots(page, look, "cctv-form");
      await form.getByText("Planned total").scrollIntoViewIfNeeded();
      await sizeShots(page, look, "cctv-form-summary");
      await form.getByRole("button", { name: "Save", exact: true }).click();

      const projectPage = page.getByRole("region", { name: /^CCTV project / });
      await projectPage.waitFor({ timeout: 20000 });
      const number = (await projectPage.getAttribute("aria-label")).replace("CCTV project ", "");
      const id = (await page.evaluate(() => window.location.hash)).replace(/^#\/cctv\/([^/?]+).*$/, "$1");
      let project = await query("cctvProject", { id });
      assert.deepEqual(
        [project.number, project.name, project.site, project.partyName, project.status, project.items.length],
        [number, PROJECT, SITE, CUSTOMER, "open", 9],
      );
      const item = (p, name) => p.items.find((i) => i.description.split("\n")[0] === name);
      assert.equal(item(project, CAMERA).serialPicks.length, 2);
      assert.equal(item(project, FITTING).service, true);
      await sizeShots(page, look, "cctv-project-new");

      // Sent: everything but one power supply and the plugs, with all four cameras by serial number.
      const send = page.getByRole("dialog", { name: "Send to Site" });
      await dialogSizeShots(
        page,
        look,
        "cctv-send-dialog",
        async () => {
          await projectPage.getByRole("button", { name: "Send to Site" }).click();
          await send.getByRole("checkbox", { name: "HKB-40006" }).waitFor({ timeout: 20000 });
          return send;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await projectPage.getByRole("button", { name: "Send to Site" }).click();
      await send.getByRole("checkbox", { name: "HKB-40003" }).waitFor({ timeout: 20000 });
      // The stored picks come ticked.
      assert.equal(await send.getByRole("checkbox", { name: "HKB-40001" }).getAttribute("aria-checked"), "true");
      assert.equal(await send.getByRole("checkbox", { name: "HKB-40002" }).getAttribute("aria-checked"), "true");
      await send.getByRole("checkbox", { name: "HKB-40003" }).check();
      await send.getByRole("checkbox", { name: "HKB-40004" }).check();
      await send.getByRole("textbox", { name: PLUGS, exact: true }).fill("0");
      await send.getByRole("textbox", { name: POWER, exact: true }).fill("0");
      await send.getByLabel("Note").fill("First load, van 2");
      await send.getByRole("button", { name: "Send", exact: true }).click();
      await send.waitFor({ state: "detached", timeout: 20000 });
      project = await query("cctvProject", { id });
      assert.equal(project.status, "at_site");
      assert.equal(item(project, CAMERA).atSite, 4000);
      assert.equal(item(project, CAMERA).serialIds.length, 4);
      assert.equal(item(project, CABLE).atSite, 120000);
      assert.equal(item(project, POWER).atSite, 0);
      // The cable came out of its batches: 60 m of one, 60 m of the other.
      const cableBatches = await query("batchList", { productId: cable.id, limit: 10 });
      assert.equal(cableBatches.rows.reduce((sum, b) => sum + b.qty, 0), 260000 - 120000);

      // Then the power supply and the plugs in a second send, from the defaults.
      await projectPage.getByRole("button", { name: "Send to Site" }).click();
      await send.getByRole("textbox", { name: POWER, exact: true }).waitFor({ timeout: 20000 });
      assert.equal(await send.getByRole("listitem").count(), 2);
      await send.getByRole("button", { name: "Send", exact: true }).click();
      await send.waitFor({ state: "detached", timeout: 20000 });

      // Returned: a camera by its scanned serial number and 35 m of cable.
      const back = page.getByRole("dialog", { name: "Return Items" });
      await dialogSizeShots(
        page,
        look,
        "cctv-return-dialog",
        async () => {
          await projectPage.getByRole("button", { name: "Return Items" }).click();
          await back.getByRole("checkbox", { name: "HKB-40004" }).waitFor({ timeout: 20000 });
          return back;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await projectPage.getByRole("button", { name: "Return Items" }).click();
      await back.getByRole("checkbox", { name: "HKB-40003" }).waitFor({ timeout: 20000 });
      const scanBox = back.getByRole("textbox", { name: "Scan Serial Number" });
      await scanBox.fill("hkb-99999");
      await scanBox.press("Enter");
      await back.getByText("hkb-99999 is not at this site.").waitFor();
      await scanBox.fill("hkb-40003");
      await scanBox.press("Enter");
      await expectSoon(async () => (await back.getByRole("checkbox", { name: "HKB-40003" }).getAttribute("aria-checked")) === "true", "the scanned camera ticked");
      assert.equal(Number(await back.getByRole("textbox", { name: CAMERA, exact: true }).inputValue()), 1);
      await back.getByRole("textbox", { name: CABLE, exact: true }).fill("35");
      await back.getByRole("button", { name: "Return", exact: true }).click();
      await back.waitFor({ state: "detached", timeout: 20000 });
      project = await query("cctvProject", { id });
      assert.deepEqual(
        [item(project, CAMERA).atSite, item(project, CAMERA).returned, item(project, CABLE).atSite],
        [3000, 1000, 85000],
      );
      const cameraSerials = await query("serialLookup", { text: "HKB-40003", limit: 5 });
      assert.equal(cameraSerials.rows[0].status, "in_stock");

      // Undone: the second send. The power supply and the plugs are back in the shop.
      await projectPage.getByRole("button", { name: "History", exact: true }).click();
      const history = projectPage.getByRole("list", { name: "History" });
      await history.getByRole("listitem").nth(2).waitFor();
      await sizeShots(page, look, "cctv-project-history");
      const entries = project.entries;
      assert.deepEqual(
        entries.map((e) => e.kind),
        ["send", "send", "return"],
      );
      const secondSend = history.getByRole("listitem").filter({ hasText: POWER });
      const undo = page.getByRole("alertdialog", { name: "Undo this entry?" });
      await dialogSizeShots(
        page,
        look,
        "cctv-undo-confirm",
        async () => {
          await secondSend.getByRole("button", { name: "Undo" }).click();
          await undo.waitFor();
          return undo;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await secondSend.getByRole("button", { name: "Undo" }).click();
      await undo.getByRole("button", { name: "Undo" }).click();
      await secondSend.getByText("· Undone").waitFor({ timeout: 20000 });
      project = await query("cctvProject", { id });
      assert.deepEqual([item(project, POWER).atSite, item(project, PLUGS).atSite], [0, 0]);

      // What stays at the site unused: 5 m of cable, offered by the next return.
      const remaining = page.getByRole("dialog", { name: "Remaining Qty" });
      await dialogSizeShots(
        page,
        look,
        "cctv-remaining-dialog",
        async () => {
          await projectPage.getByRole("button", { name: "Remaining Qty" }).click();
          await remaining.getByRole("textbox", { name: CABLE, exact: true }).waitFor();
          return remaining;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await projectPage.getByRole("button", { name: "Remaining Qty" }).click();
      await remaining.getByRole("textbox", { name: CABLE, exact: true }).fill("90");
      await remaining.getByRole("button", { name: "Save" }).click();
      await remaining.getByText("Enter a valid quantity for what stays at the site.").waitFor();
      await remaining.getByRole("textbox", { name: CABLE, exact: true }).fill("5");
      await remaining.getByRole("button", { name: "Save" }).click();
      await remaining.waitFor({ state: "detached", timeout: 20000 });

      // The items as the site holds them.
      await projectPage.getByRole("button", { name: "Items", exact: true }).click();
      const table = projectPage.getByRole("table", { name: "Items" });
      const cableRow = table.getByRole("row").filter({ hasText: CABLE });
      await expectSoon(async () => (await cableRow.getByRole("cell").nth(5).textContent()) === "5.00", "the cable's remaining quantity");
      assert.deepEqual(
        await cableRow.getByRole("cell").allTextContents(),
        [CABLE, "120.00 × 250.00", "120.00", "85.00", "35.00", "5.00", "85.00", ""],
      );
      const cameraRow = table.getByRole("row").filter({ hasText: CAMERA });
      await cameraRow.getByText("HKB-40001, HKB-40002, HKB-40004").waitFor({ timeout: 20000 });
      await sizeShots(page, look, "cctv-project-items");

      // An advance by card.
      const advance = page.getByRole("dialog", { name: "Take Advance" });
      await dialogSizeShots(
        page,
        look,
        "cctv-advance-dialog",
        async () => {
          await projectPage.getByRole("button", { name: "Take Advance" }).click();
          await advance.getByLabel("Amount").waitFor();
          return advance;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await projectPage.getByRole("button", { name: "Take Advance" }).click();
      await advance.getByLabel("Amount").fill("50000");
      await advance.getByLabel("Payment Mode").selectOption({ label: "Card" });
      await advance.getByLabel("Note").fill("Deposit before cabling");
      await advance.getByRole("button", { name: "Save" }).click();
      await advance.waitFor({ state: "detached", timeout: 20000 });
      await projectPage.getByRole("button", { name: "Payments", exact: true }).click();
      const payments = projectPage.getByRole("list", { name: "Payments" });
      await payments.getByText("50,000.00").waitFor({ timeout: 20000 });
      await payments.getByText(/Card · Advance · Deposit before cabling/).waitFor();
      await sizeShots(page, look, "cctv-project-payments");
      project = await query("cctvProject", { id });
      assert.deepEqual(
        project.advances.map((a) => a.amount),
        [5000000],
      );

      // What was sent, on the receipt printer.
      await projectPage.getByRole("button", { name: "Print Items Sent" }).click();
      const choose = page.getByRole("dialog", { name: "Choose Your Printer" });
      await choose.getByRole("button", { name: "Print", exact: true }).click({ timeout: 30000 });
      await expectSoon(async () => cups.documents.length === 1, "the items sent at the printer");
      const paper = printedWords(cups.documents[0]);
      for (const text of [number, CUSTOMER, "HKB-40001", "HKB-40002", "HKB-40004"]) {
        assert.ok(paper.includes(text), `the printed paper holds "${text}": ${paper}`);
      }
      // The undone send is not on it.
      assert.ok(!paper.includes("RJ45 shielded"), `an undone send is not printed: ${paper}`);

      // The confirmations, each left without a change.
      for (const [name, button, keep] of [
        ["cctv-cancel-confirm", "Cancel Project", "Keep"],
        ["cctv-delete-confirm", "Delete", "Cancel"],
      ]) {
        await dialogSizeShots(
          page,
          look,
          name,
          async () => {
            await projectPage.getByRole("button", { name: button, exact: true }).click();
            const d = page.getByRole("alertdialog");
            await d.waitFor();
            return d;
          },
          (d) => d.getByRole("button", { name: keep, exact: true }).click(),
        );
      }
      await projectPage.getByRole("button", { name: "Cancel Project", exact: true }).click();
      await page.getByRole("alertdialog").getByText("The advance stays with the customer.", { exact: false }).waitFor();
      await page.getByRole("alertdialog").getByRole("button", { name: "Keep" }).click();

      // Completed: not dated before the last send; then the invoice.
      const today = isoOf(new Date());
      const yesterday = isoOf(new Date(Date.now() - 86400000));
      const complete = page.getByRole("dialog", { name: "Complete Project" });
      await dialogSizeShots(
        page,
        look,
        "cctv-complete-dialog",
        async () => {
          await projectPage.getByRole("button", { name: "Complete", exact: true }).click();
          await complete.getByRole("list", { name: "Bill" }).waitFor({ timeout: 20000 });
          return complete;
        },
        (d) => d.getByRole("button", { name: "Cancel" }).click(),
      );
      await projectPage.getByRole("button", { name: "Complete", exact: true }).click();
      const bill = complete.getByRole("list", { name: "Bill" });
      await bill.waitFor({ timeout: 20000 });
      const preview = await query("cctvPreview", { id });
      // At the site: 3 cameras, 3 domes, the recorder, 85 m of cable, the disk; the services at their plan.
      const billed = 5550000 + 3750000 + 6500000 + 2125000 + 3200000 + 3500000 + 1500000;
      assert.deepEqual([preview.total, preview.advances, preview.balance], [billed, 5000000, billed - 5000000]);
      const totals = complete.getByRole("definition");
      assert.deepEqual(await totals.allTextContents(), ["261,250.00", "50,000.00", "211,250.00"]);
      await complete.getByText("5.00 left over and not returned, billed as lost or damaged.").waitFor();
      assert.equal(await complete.getByRole("list", { name: "Not sent" }).getByRole("listitem").count(), 2);
      const date = complete.getByRole("textbox", { name: "Completion Date" });
      assert.equal(await date.inputValue(), dayFirst(today));
      await date.fill(dayFirst(yesterday));
      await complete.getByRole("button", { name: "Complete and make invoice" }).click();
      await complete.getByText("The date cannot be before the items were sent.").waitFor();
      assert.equal((await query("cctvProject", { id })).status, "at_site");
      // The worker holds the same line.
      const early = await worker.command("cctvComplete", { id, completedOn: yesterday });
      assert.equal(early.error?.code, "cctv.date_before_moves");
      if (look) {
        for (const [width, height] of SIZES) {
          await page.setViewportSize({ width, height });
          await date.scrollIntoViewIfNeeded();
          await stillShot(page, join(look, `cctv-complete-refused-${width}x${height}-light.png`));
        }
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      await date.fill(dayFirst(today));
      await complete.getByRole("button", { name: "Complete and make invoice" }).click();
      await page.waitForFunction(() => /^#\/invoices\/[^/]+$/.test(window.location.hash), null, { timeout: 20000 });
      const invoiceId = (await page.evaluate(() => window.location.hash)).replace(/^#\/invoices\/([^/]+)$/, "$1");
      project = await query("cctvProject", { id });
      assert.deepEqual(
        [project.status, project.completedOn, project.invoice?.id, project.invoice?.status, project.invoice?.total],
        ["completed", today, invoiceId, "issued", billed],
      );
      const detail = await query("docDetail", { id: invoiceId });
      assert.deepEqual([detail.balance.total, detail.balance.paid], [billed, 5000000]);
      const doc = await query("loadDocument", { id: invoiceId });
      assert.equal(doc.lines.length, 7);
      // The cameras at the site are sold by their serial numbers; the one returned is in stock.
      const cameraLine = preview.lines.find((l) => l.description.startsWith(CAMERA));
      assert.equal(cameraLine.serialIds.length, 3);
      for (const [text, status] of [
        ["HKB-40001", "sold"],
        ["HKB-40002", "sold"],
        ["HKB-40004", "sold"],
        ["HKB-40003", "in_stock"],
        ["HKB-40005", "in_stock"],
      ]) {
        assert.equal((await query("serialLookup", { text, limit: 5 })).rows[0].status, status, text);
      }
      await sizeShots(page, look, "cctv-invoice");

      // The invoice changed afterwards to bill two domes where the site holds three: the project
      // says so under "Needs attention".
      await main.getByRole("button", { name: "Edit", exact: true }).click();
      await page.waitForFunction(() => /\/edit/.test(window.location.hash), null, { timeout: 20000 });
      const domeQty = main.getByRole("textbox", { name: `Qty ${DOME}` });
      await domeQty.waitFor({ timeout: 20000 });
      await domeQty.fill("2");
      await domeQty.blur();
      await page.getByRole("button", { name: /^Update/ }).first().click();
      await page.waitForFunction(() => !/\/edit/.test(window.location.hash), null, { timeout: 20000 });
      assert.equal((await query("docDetail", { id: invoiceId })).balance.total, billed - 1250000);

      // The completed project: its invoice one click away, nothing left to send or change.
      await go(page, `/cctv/${id}`);
      await projectPage.getByText("Completed", { exact: true }).first().waitFor({ timeout: 20000 });
      const attention = projectPage.getByRole("region", { name: "Needs attention" });
      await attention.getByText("The invoice's quantities differ from what the project bills.").waitFor({ timeout: 20000 });
      for (const gone of ["Send to Site", "Return Items", "Complete", "Take Advance", "Edit", "Cancel Project"]) {
        assert.equal(await projectPage.getByRole("button", { name: gone, exact: true }).count(), 0, gone);
      }
      await sizeShots(page, look, "cctv-project-completed");
      await projectPage.getByRole("button", { name: "Receive Payment" }).click();
      await page.waitForFunction((d) => window.location.hash === `#/invoices/${d}`, invoiceId, { timeout: 20000 });

      // The list, with the project and its invoice number.
      await go(page, "/cctv");
      await listPage.getByRole("button", { name: /^All/ }).click();
      const grid = listPage.getByRole("grid", { name: "CCTV projects" });
      await grid.getByText(PROJECT).waitFor({ timeout: 20000 });
      await grid.getByText(detail.document?.number ?? project.invoice.number, { exact: true }).waitFor();
      await sizeShots(page, look, "cctv-list");

      // A cashier opens the project but is offered no undo, cancel or delete; the worker refuses the undo.
      const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
      await ok("staffSwitch", { id: cashier.id, pin: "1234" });
      await go(page, `/cctv/${id}`);
      await projectPage.getByRole("button", { name: "History", exact: true }).click({ timeout: 20000 });
      await projectPage.getByRole("list", { name: "History" }).waitFor();
      for (const gone of ["Undo", "Delete", "Cancel Project"]) {
        assert.equal(await projectPage.getByRole("button", { name: gone, exact: true }).count(), 0, gone);
      }
      const refused = await worker.command("cctvUndo", { id, entryId: entries[0].entryId });
      assert.equal(refused.error?.code, "permission.denied");
    });
  } finally {
    await cups.stop();
  }
});
