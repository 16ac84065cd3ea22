// PC builds in the real binary, in Chromium: a build of a dozen parts with long names, where a
// typed final price is cleared, with its notice, as soon as a part changes, a part's own VAT
// rate is typed, and the price box's taxes and invoice total are those of the invoice its sale
// makes; its page with cost
// and margin and its bill preview; the sale dialog refusing the same serial number scanned
// twice and making the invoice once every part has its serial numbers; the sold build's parts
// coming back through the return dialog and the rest through Return Whole Build. A second build
// is sold, refused a second sale and its sale voided. The refusals of the worker reach the
// pages as their texts. With VORN_LOOK_DIR set, the list, the form, the build page and every
// dialog are kept at 1280×800 and 1024×640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dialogSizeShots, expectSoon, sizeShots, withShopPage } from "./host.mjs";

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);
const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const money = (minor) => (minor / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

const CUSTOMER = "Wickramasinghe Arachchige Don Chandrasekara Bandaranayake Jr";
const CPU = "AMD Ryzen 5 7600 Six-Core Desktop Processor, AM5 socket, 65W";
const RAM = "Kingston Fury Beast DDR5 16GB 5600MHz CL36 Desktop Memory Ki";
const SSD = "Samsung 990 EVO Plus NVMe M.2 SSD 1TB PCIe 4.0 x4 / 5.0 x2 G";

test("a build's typed price follows its parts; its sale takes each serial number once and comes back", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    for (const name of [CUSTOMER, CPU, RAM, SSD]) assert.equal(name.length, 60);
    const today = localToday();
    await command("settingsSave", { patch: { buildsEnabled: true } });
    const client = await command("partyCreate", { kind: "client", name: CUSTOMER, phone: "0771234567" });
    const supplier = await command("partyCreate", { kind: "supplier", name: "Lanka Computer Traders" });
    const product = async (name, saleRate, extra = {}) => {
      const made = await command("productSave", {
        id: null,
        input: { name, unit: "Pcs", inventoryEnabled: true, allowFraction: false, saleRate, warrantyValue: 12, warrantyUnit: "months", ...extra },
      });
      return { id: made.id, name, saleRate };
    };
    // The price box shows each tax as the invoice will: VAT added, a levy held within the price,
    // income tax withheld.
    const tax = async (name, rateBp, extra = {}) => (await command("taxSave", { id: null, input: { name, rateBp, level: "item", ...extra } })).id;
    const vat = await tax("Value Added Tax", 1800);
    const levy = await tax("Social Security Contribution Levy", 250, { inclusive: true });
    const wht = await tax("Withholding Tax", 200, { withholding: true });
    const cpu = await product(CPU, 6500000, { taxes: [{ taxId: vat, rateBp: 1800 }, { taxId: wht, rateBp: 200 }] });
    const ram = await product(RAM, 1500000, { taxes: [{ taxId: levy, rateBp: 250 }] });
    const ssd = await product(SSD, 2000000, { trackSerials: true });
    const others = [];
    for (let i = 0; i < 9; i++) {
      const name = `Build part ${String(i + 1).padStart(2, "0")} with a long catalogue name for the list`.padEnd(60, ".");
      others.push(await product(name, 100000 + i * 1000));
    }
    // Their stock, bought at known costs: the build page's cost is these.
    const line = (p, qty, rate, extra = {}) => ({ productId: p.id, description: p.name, qty: qty * 1000, rate, taxIds: [], ...extra });
    const draft = (type, party, lines) => command("createDraft", { input: { type, partyId: party.id, issueDate: today, discountLevel: "overall", lines } });
    const purchase = await draft("purchase", supplier, [
      line(cpu, 5, 5500000),
      line(ram, 10, 1200000),
      line(ssd, 3, 1500000, { serials: ["SN-1", "SN-2", "SN-3"] }),
      ...others.map((p) => line(p, 10, 60000)),
    ]);
    await command("docIssue", { id: purchase });

    const parts = [
      { productId: cpu.id, qty: 1000, unitPrice: cpu.saleRate },
      { productId: ram.id, qty: 1000, unitPrice: ram.saleRate },
      { productId: ssd.id, qty: 2000, unitPrice: ssd.saleRate },
      ...others.map((p) => ({ productId: p.id, qty: 1000, unitPrice: p.saleRate })),
    ];
    const build = await command("buildSave", {
      id: null,
      input: { name: "Gaming PC for the front office, with a spare drive bay", partyId: client.id, builtOn: today, manualTotal: 12000000, parts },
    });
    const main = page.getByRole("main");
    const statusOf = async (text) => {
      const found = (await query("serialLookup", { text, limit: 5 })).rows.find((r) => r.serial === text);
      return (await query("serialDetail", { id: found.id })).row.status;
    };
    const statuses = async () => [await statusOf("SN-1"), await statusOf("SN-2"), await statusOf("SN-3")];

    // The list.
    await go(page, "/builds");
    await main.getByRole("button", { name: /New PC Build/ }).waitFor({ timeout: 20000 });
    await main.getByText("Gaming PC for the front office").waitFor();
    await sizeShots(page, look, "builds-list");

    // The form: the typed price stands until a part changes.
    await go(page, `/builds/${build.id}/edit`);
    await main.getByText("Build price (Typed price)").waitFor({ timeout: 20000 });
    await main.getByRole("listitem", { name: others[8].name }).waitFor();
    await sizeShots(page, look, "build-form");
    await main.getByRole("listitem", { name: RAM }).scrollIntoViewIfNeeded();
    await sizeShots(page, look, "build-form-parts");
    const partsSum = parts.reduce((sum, p) => sum + (p.qty / 1000) * p.unitPrice, 0);
    await dialogSizeShots(
      page,
      look,
      "build-final-price",
      async () => {
        await main.getByRole("button", { name: "Set final price" }).click();
        const d = page.getByRole("dialog", { name: "Set final price" });
        await d.getByText(`A discount of ${money(partsSum - 12000000)} on the parts.`).waitFor();
        return d;
      },
      (d) => d.getByRole("button", { name: "Cancel" }).click(),
    );
    const ramRow = main.getByRole("listitem", { name: RAM });
    const qty = ramRow.getByRole("textbox", { name: "Qty" });
    await qty.fill("2");
    await qty.blur();
    await page.getByText("The typed final price was cleared because a part changed. The total follows the parts again.").first().waitFor({ timeout: 10000 });
    assert.equal(await main.getByText("Build price (Typed price)").count(), 0);
    const price = partsSum + ram.saleRate;
    const priceBox = main.getByRole("definition").filter({ hasText: money(price) });
    await main.getByText("Build price", { exact: true }).waitFor();
    assert.ok((await priceBox.count()) > 0, `the build price follows the parts: ${money(price)}`);
    const boxRow = (label) => main.locator('dl[aria-label="Price"] dt').filter({ hasText: new RegExp(`^${label.replace(/[()]/g, "\\$&")}$`) }).locator("xpath=following-sibling::dd[1]");
    // 18% of the CPU's 65,000.00 and 2% withheld from it; the levy held within the two RAM sticks.
    assert.equal(await boxRow("Value Added Tax").textContent(), money(1170000));
    assert.equal(await boxRow("Withholding Tax").textContent(), `(-) ${money(130000)}`);
    assert.equal(await boxRow("Social Security Contribution Levy (incl.)").textContent(), money(Math.round((3000000 * 250) / 10250)));
    // The CPU's VAT at a rate of its own, 15%: the price box follows, and so does its invoice.
    const cpuRow = main.getByRole("listitem", { name: CPU });
    const cpuVat = cpuRow.getByRole("textbox", { name: "Value Added Tax rate" });
    assert.equal(await cpuVat.inputValue(), "18%");
    // Typed as a person does: into the field, the whole text chosen, the new rate over it.
    await cpuVat.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type("15");
    await cpuVat.blur();
    assert.equal(await cpuVat.inputValue(), "15%");
    await expectSoon(async () => (await boxRow("Value Added Tax").textContent()) === money(975000), "VAT at the part's 15%");
    await cpuRow.scrollIntoViewIfNeeded();
    await sizeShots(page, look, "build-form-part-taxes");
    const shownTotal = await boxRow("Invoice total").textContent();
    assert.equal(shownTotal, money(price + 975000 - 130000));
    assert.ok((await boxRow("Profit").count()) === 1, "the owner sees cost and profit");
    await main.getByRole("button", { name: "Set final price" }).scrollIntoViewIfNeeded();
    await sizeShots(page, look, "build-form-price");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await main.getByRole("region", { name: /^Build PC/ }).waitFor({ timeout: 20000 });
    const saved = await query("buildDetail", { id: build.id });
    assert.equal(saved.manualTotal ?? null, null);
    assert.equal(saved.parts[1].qty, 2000);
    assert.equal(saved.totals.price, price);
    assert.deepEqual((await query("buildFormLoad", { id: build.id })).build.parts[0].taxRates, { [vat]: 1500 });

    // The build page: cost from the purchase, profit and margin.
    const cost = 5500000 + 2 * 1200000 + 2 * 1500000 + others.length * 60000;
    const margin = Math.round(((price - cost) * 10000) / price);
    assert.deepEqual([saved.totals.cost, saved.totals.profit, saved.totals.marginBp], [cost, price - cost, margin]);
    const totals = main.getByRole("definition").filter({ hasText: `${money(price - cost)} (${Math.floor(margin / 100)}.${String(margin % 100).padStart(2, "0")}%)` });
    await totals.waitFor();
    await main.getByRole("button", { name: "Make Invoice" }).waitFor();
    await sizeShots(page, look, "build-page");

    // The bill preview prints the build as an estimate.
    await dialogSizeShots(
      page,
      look,
      "build-preview",
      async () => {
        await main.getByRole("button", { name: "Preview Bill" }).click();
        const d = page.getByRole("dialog", { name: "Preview" });
        await d.frameLocator("iframe[title=Bill]").getByText(others[8].name.slice(0, 30)).first().waitFor({ timeout: 20000 });
        return d;
      },
      () => page.keyboard.press("Escape"),
    );
    await main.getByRole("button", { name: "Preview Bill" }).click();
    const preview = page.getByRole("dialog", { name: "Preview" }).frameLocator("iframe[title=Bill]");
    await preview.getByText(/estimate/i).first().waitFor({ timeout: 20000 });
    await preview.getByText(CPU.slice(0, 30)).first().waitFor();
    await page.keyboard.press("Escape");

    // The sale dialog: SN-1 twice is refused, and a code of no part.
    const openSale = async () => {
      await main.getByRole("button", { name: "Make Invoice" }).click();
      const d = page.getByRole("dialog", { name: "Make Invoice" });
      const box = d.getByRole("textbox", { name: "Scan a serial number", exact: true });
      await box.waitFor({ timeout: 20000 });
      await box.fill("SN-1");
      await box.press("Enter");
      await d.getByText(`${SSD} — 1 of 2`).waitFor();
      await box.fill("SN-1");
      await box.press("Enter");
      await d.getByText("SN-1 is already chosen for this build.").waitFor();
      return d;
    };
    await dialogSizeShots(page, look, "build-sale-dialog", openSale, (d) => d.getByRole("button", { name: "Cancel" }).click());
    const sale = await openSale();
    const scan = sale.getByRole("textbox", { name: "Scan a serial number", exact: true });
    const create = sale.getByRole("button", { name: "Create Invoice" });
    assert.equal(await create.isDisabled(), true);
    await scan.fill("NOT-A-SERIAL");
    await scan.press("Enter");
    await sale.getByText("NOT-A-SERIAL is not a serial number of a part in this build.").waitFor();
    assert.equal(await sale.getByText(`${SSD} — 1 of 2`).count(), 1);
    await scan.fill("SN-2");
    await scan.press("Enter");
    await sale.getByText(`${SSD} — 2 of 2`).waitFor();
    await expectSoon(async () => !(await create.isDisabled()), "Create Invoice enabled");
    await create.click();
    await page.getByText("Invoice ready. Add payments, then issue it.").first().waitFor({ timeout: 20000 });
    await expectSoon(async () => /^#\/invoices\/[^/]+\/edit/.test(await page.evaluate(() => window.location.hash)), "the invoice's edit page");
    const invoice = (await query("buildDetail", { id: build.id })).documents.find((d) => d.type === "invoice");
    const sold = await query("loadDocument", { id: invoice.id });
    assert.equal(sold.lines.length, parts.length);
    assert.equal(money(sold.total), shownTotal, "the invoice carries the total the form showed");
    const cpuLine = sold.lines.find((l) => l.productId === cpu.id);
    assert.deepEqual(
      cpuLine.taxes.map((t) => [t.taxId, t.rateBp, t.amount]),
      [[vat, 1500, 975000], [wht, null, 130000]],
      "the CPU's line keeps the part's own VAT rate",
    );
    await command("docIssue", { id: invoice.id });
    assert.deepEqual(await statuses(), ["sold", "sold", "in_stock"]);

    // The sold build: the parts-return dialog takes SN-2 back on a draft return.
    await go(page, `/builds/${build.id}`);
    await main.getByRole("button", { name: "Return Parts" }).waitFor({ timeout: 20000 });
    await sizeShots(page, look, "build-page-sold");
    const openReturn = async () => {
      await main.getByRole("button", { name: "Return Parts" }).click();
      const d = page.getByRole("dialog", { name: "Return Parts" });
      await d.getByText("SN-2").waitFor({ timeout: 20000 });
      return d;
    };
    await dialogSizeShots(page, look, "build-return-dialog", openReturn, (d) => d.getByRole("button", { name: "Cancel" }).click());
    const giveBack = await openReturn();
    await giveBack.getByRole("checkbox", { name: "SN-2" }).check();
    await giveBack.getByRole("button", { name: "Return", exact: true }).click();
    await expectSoon(async () => /^#\/sales-returns\/[^/]+\/edit/.test(await page.evaluate(() => window.location.hash)), "the draft return's edit page");
    const firstReturn = (await page.evaluate(() => window.location.hash)).replace(/^#\/sales-returns\/([^/]+).*$/, "$1");
    const drafted = await query("loadDocument", { id: firstReturn });
    assert.deepEqual(drafted.lines.map((l) => l.qty), [1000]);
    await command("docIssue", { id: firstReturn });
    assert.deepEqual(await statuses(), ["sold", "in_stock", "in_stock"]);

    // Return Whole Build takes the rest back, after asking.
    await go(page, `/builds/${build.id}`);
    await main.getByRole("button", { name: "Return Whole Build" }).waitFor({ timeout: 20000 });
    await dialogSizeShots(
      page,
      look,
      "build-return-whole-confirm",
      async () => {
        await main.getByRole("button", { name: "Return Whole Build" }).click();
        const d = page.getByRole("alertdialog");
        await d.getByText("Every part still sold is taken back on one sales return.").waitFor();
        return d;
      },
      (d) => d.getByRole("button", { name: "Cancel" }).click(),
    );
    await main.getByRole("button", { name: "Return Whole Build" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Return", exact: true }).click();
    await expectSoon(
      async () => /^#\/sales-returns\/[^/]+/.test(await page.evaluate(() => window.location.hash)) && !(await page.evaluate(() => window.location.hash)).includes(firstReturn),
      "the whole build's return",
    );
    const wholeReturn = (await page.evaluate(() => window.location.hash)).replace(/^#\/sales-returns\/([^/]+).*$/, "$1");
    const whole = await query("loadDocument", { id: wholeReturn });
    assert.equal(whole.lines.length, parts.length);
    assert.equal(whole.lines.find((l) => l.productId === ssd.id).qty, 1000, "the drive still sold, not SN-2 again");
    if (whole.status !== "issued") await command("docIssue", { id: wholeReturn });
    assert.deepEqual(await statuses(), ["in_stock", "in_stock", "in_stock"]);
    await expectSoon(async () => (await query("buildDetail", { id: build.id })).status === "draft", "the build back to draft once everything came back");
  });
});

test("a second sale of a sold build is refused on the page, its sale voided, and a changed build refuses its save", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    const today = localToday();
    await command("settingsSave", { patch: { buildsEnabled: true } });
    const client = await command("partyCreate", { kind: "client", name: CUSTOMER, phone: "0771234567" });
    const ram = await command("productSave", {
      id: null,
      input: { name: RAM, unit: "Pcs", inventoryEnabled: true, allowFraction: false, saleRate: 1500000, openingQty: 10000, openingCost: 1200000 },
    });
    const build = await command("buildSave", {
      id: null,
      input: { name: "Office PC", partyId: null, builtOn: today, parts: [{ productId: ram.id, qty: 1000, unitPrice: 1500000 }] },
    });
    const main = page.getByRole("main");

    // No customer: the dialog asks for one before the invoice can be made.
    await go(page, `/builds/${build.id}`);
    await main.getByRole("button", { name: "Make Invoice" }).waitFor({ timeout: 20000 });
    await main.getByRole("button", { name: "Make Invoice" }).click();
    let sale = page.getByRole("dialog", { name: "Make Invoice" });
    const customer = sale.getByLabel("Customer");
    await customer.locator("option", { hasText: CUSTOMER }).waitFor({ state: "attached", timeout: 20000 });
    assert.equal(await sale.getByRole("button", { name: "Create Invoice" }).isDisabled(), true);
    await customer.selectOption({ label: CUSTOMER });
    await sale.getByRole("button", { name: "Create Invoice" }).click();
    await page.getByText("Invoice ready. Add payments, then issue it.").first().waitFor({ timeout: 20000 });
    const first = (await query("buildDetail", { id: build.id })).documents.find((d) => d.type === "invoice");
    await command("docIssue", { id: first.id });

    // The sale route on the sold build: the worker's refusal is shown as its text.
    await go(page, `/builds/${build.id}/sell`);
    sale = page.getByRole("dialog", { name: "Make Invoice" });
    await sale.getByRole("button", { name: "Create Invoice" }).waitFor({ timeout: 20000 });
    await expectSoon(async () => !(await sale.getByRole("button", { name: "Create Invoice" }).isDisabled()), "Create Invoice enabled");
    await sale.getByRole("button", { name: "Create Invoice" }).click();
    await sale.getByText("This build is already sold on an invoice. Cancel that invoice to sell it again.").waitFor();
    assert.equal(await page.getByText("build.already_sold").count(), 0);
    await sale.getByRole("button", { name: "Cancel" }).click();

    // Void Sale, after asking: the build is a draft again.
    await go(page, `/builds/${build.id}`);
    await main.getByRole("button", { name: "Void Sale" }).waitFor({ timeout: 20000 });
    await dialogSizeShots(
      page,
      look,
      "build-void-sale-confirm",
      async () => {
        await main.getByRole("button", { name: "Void Sale" }).click();
        const d = page.getByRole("alertdialog");
        await d.getByText("The invoice is voided and the parts go back to stock.").waitFor();
        return d;
      },
      (d) => d.getByRole("button", { name: "Cancel" }).click(),
    );
    await main.getByRole("button", { name: "Void Sale" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Void Sale" }).click();
    await main.getByRole("button", { name: "Make Invoice" }).waitFor({ timeout: 20000 });
    const voided = await query("buildDetail", { id: build.id });
    assert.equal(voided.status, "draft");
    assert.equal((await query("loadDocument", { id: first.id })).status, "void");

    // The form open while an estimate of the build is issued elsewhere: the save is refused
    // with its text, and nothing changes.
    await go(page, `/builds/${build.id}/edit`);
    const name = main.getByRole("textbox", { name: "Build Name" });
    await name.waitFor({ timeout: 20000 });
    await name.fill("Office PC, second floor");
    const made = await command("buildEstimate", { id: build.id });
    await command("docIssue", { id: made.docId });
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await main.getByText("Only a draft build can change; this one has an estimate or invoice, or is cancelled.").waitFor({ timeout: 20000 });
    assert.equal(await page.getByText("build.locked").count(), 0);
    await sizeShots(page, look, "build-form-locked");
    const after = await query("buildDetail", { id: build.id });
    assert.deepEqual([after.name, after.status], ["Office PC", "estimated"]);
  });
});
