// PC builds in the real binary, in Chromium: on the build form a typed final price is cleared,
// with its notice, as soon as a part changes; the sale dialog refuses the same serial number
// scanned twice and makes the invoice once every part has its serial numbers; a sold build's
// parts come back through the return dialog. With VORN_LOOK_DIR set, the list, the form, the
// build page and the dialogs are kept at 1280×800 and 1024×640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chooseTheme, expectSoon, stillShot, withShopPage } from "./host.mjs";

const SIZES = [
  [1280, 800],
  [1024, 640],
];

async function shots(page, look, name) {
  if (!look) return;
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      await stillShot(page, join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
  }
  await chooseTheme(page, "Light");
  await page.setViewportSize({ width: 1280, height: 800 });
}

test("a build's typed price follows its parts, and its sale takes each serial number once", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    await command("settingsSave", { patch: { buildsEnabled: true } });
    const client = await command("partyCreate", { kind: "client", name: "Kamal Stores" });
    const product = (name, extra) =>
      command("productSave", { id: null, input: { name, unit: "Pcs", inventoryEnabled: true, ...extra } });
    const cpu = await product("Ryzen 5 7600", { saleRate: 6500000, openingQty: 5000, openingCost: 5500000 });
    const ram = await product("DDR5 16GB", { saleRate: 1500000, openingQty: 10000, openingCost: 1200000 });
    const ssd = await product("NVMe 1TB", { saleRate: 2000000, trackSerials: true, allowFraction: false });
    await command("serialRegister", { productId: ssd.id, serials: ["SN-1", "SN-2", "SN-3"], receive: { unitCost: 1500000 } });
    const build = await command("buildSave", {
      id: null,
      input: {
        name: "Gaming PC",
        partyId: client.id,
        builtOn: "2026-01-05",
        manualTotal: 10000000,
        parts: [
          { productId: cpu.id, qty: 1000, unitPrice: 6500000 },
          { productId: ram.id, qty: 1000, unitPrice: 1500000 },
          { productId: ssd.id, qty: 2000, unitPrice: 2000000 },
        ],
      },
    });
    const main = page.getByRole("main");

    // The list, with its New button.
    await page.evaluate(() => (window.location.hash = "#/builds"));
    await main.getByRole("button", { name: /New PC Build/ }).waitFor({ timeout: 20000 });
    await main.getByText("Gaming PC").waitFor();
    await shots(page, look, "builds-list");

    // The form: the typed price stands until a part changes.
    await page.evaluate((id) => (window.location.hash = `#/builds/${id}/edit`), build.id);
    await main.getByText("Build price (Typed price)").waitFor({ timeout: 20000 });
    await shots(page, look, "build-form");
    await main.getByRole("button", { name: "Set final price" }).click();
    const priceDialog = page.getByRole("dialog", { name: "Set final price" });
    await priceDialog.getByText("A discount of").waitFor();
    await shots(page, look, "build-final-price");
    await priceDialog.getByRole("button", { name: "Cancel" }).click();
    const ramRow = main.getByRole("listitem", { name: "DDR5 16GB" });
    const qty = ramRow.getByRole("textbox", { name: "Qty" });
    await qty.fill("2");
    await qty.blur();
    await page.getByText("The typed final price was cleared because a part changed.").first().waitFor({ timeout: 10000 });
    assert.equal(await main.getByText("Build price (Typed price)").count(), 0);
    await main.getByText("Build price", { exact: true }).waitFor();
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await expectSoon(async () => (await query("buildDetail", { id: build.id })).manualTotal === null, "the build saved without its typed price");
    const saved = await query("buildDetail", { id: build.id });
    assert.equal(saved.parts[1].qty, 2000);
    assert.equal(saved.totals.price, 6500000 + 3000000 + 4000000);

    // The build page, then the sale dialog: SN-1 twice is refused.
    await page.evaluate((id) => (window.location.hash = `#/builds/${id}`), build.id);
    await main.getByRole("button", { name: "Make Invoice" }).waitFor({ timeout: 20000 });
    await shots(page, look, "build-page");
    await main.getByRole("button", { name: "Make Invoice" }).click();
    const sale = page.getByRole("dialog", { name: "Make Invoice" });
    const scan = sale.getByRole("textbox", { name: "Scan a serial number" });
    await scan.waitFor({ timeout: 20000 });
    const create = sale.getByRole("button", { name: "Create Invoice" });
    await scan.fill("SN-1");
    await scan.press("Enter");
    await sale.getByText("NVMe 1TB — 1 of 2").waitFor();
    await scan.fill("SN-1");
    await scan.press("Enter");
    await sale.getByText("SN-1 is already chosen for this build.").waitFor();
    assert.equal(await create.isDisabled(), true);
    await shots(page, look, "build-sale-dialog");
    await scan.fill("SN-2");
    await scan.press("Enter");
    await sale.getByText("NVMe 1TB — 2 of 2").waitFor();
    await expectSoon(async () => !(await create.isDisabled()), "Create Invoice enabled");
    await create.click();
    await page.getByText("Invoice ready. Add payments, then issue it.").first().waitFor({ timeout: 20000 });
    const invoice = (await query("buildDetail", { id: build.id })).documents.find((d) => d.type === "invoice");
    const lines = await query("docDetail", { id: invoice.id });
    const serials = JSON.stringify(lines);
    assert.ok(serials.includes("SN-1") && serials.includes("SN-2"), "the invoice sells SN-1 and SN-2");
    await command("docIssue", { id: invoice.id });

    // The return dialog of the sold build.
    await page.evaluate((id) => (window.location.hash = `#/builds/${id}`), build.id);
    await main.getByRole("button", { name: "Return Parts" }).waitFor({ timeout: 20000 });
    await main.getByRole("button", { name: "Return Parts" }).click();
    const giveBack = page.getByRole("dialog", { name: "Return Parts" });
    await giveBack.getByText("SN-2").waitFor({ timeout: 20000 });
    await shots(page, look, "build-return-dialog");
    await giveBack.getByRole("checkbox", { name: "SN-2" }).check();
    await giveBack.getByRole("button", { name: "Return", exact: true }).click();
    await expectSoon(async () => (await page.evaluate(() => window.location.hash)).includes("/sales-returns/"), "the return's page");
  });
});
