// Commission paid and added through the commission page of the real binary, in Chromium. The
// shop holds thirty invoices of a client with a 60-character name, each with a commission of
// its own for an agent with a long name and every third with a technician's line commission,
// some of them paid. An unpaid one is opened from the list and paid in full; "Add commission"
// (Ctrl+N) finds an invoice without one by its number and gives it a percentage to pay later.
// The worker's own list shows both. The page is kept at 1280×800 and 1024×640 in both themes,
// in the folder VORN_LOOK_DIR names (a fresh temporary folder otherwise, printed).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chooseTheme, expectSoon, sizeShots, stillShot, withShopPage } from "./host.mjs";

const CLIENT = "Wickramasinghe Hardware and Electricals (Private) Ltd Col 07";
const AGENT = "Nimal Rajapaksha Wickramasinghe Perera";

// The same for a dialog, opened afresh in each theme (the banner's theme button is out of
// reach behind it) and closed again.
async function dialogShots(page, look, name, open, close) {
  for (const theme of ["Light", "Dark"]) {
    await chooseTheme(page, theme);
    await open();
    for (const [width, height] of [[1280, 800], [1024, 640]]) {
      await page.setViewportSize({ width, height });
      await stillShot(page, join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
    await close();
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  await chooseTheme(page, "Light");
}

test("a commission is paid and another added on the commission page", async (t) => {
  const look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-commission-"));
  mkdirSync(look, { recursive: true });
  t.diagnostic(`screenshots: ${look}`);
  assert.equal(CLIENT.length, 60);
  await withShopPage(async ({ page, command: ok, query }) => {
    const owner = await ok("staffSetPin", { id: null, pin: "9876" });
    const agent = await ok("staffCreate", { name: AGENT, role: "cashier", pin: "1234" });
    await ok("staffSwitch", { id: owner.id, pin: "9876" });
    const client = await ok("partyCreate", { kind: "client", name: CLIENT });
    const goods = await ok("productSave", { id: null, input: { name: "Ceiling fan", unit: "Pcs", inventoryEnabled: false } });
    const work = await ok("productSave", { id: null, input: { name: "Fan repair and rewiring of the whole ceiling", unit: "Job", kind: "service", inventoryEnabled: false } });
    const invoice = async (i) => {
      const lines = [{ productId: goods.id, description: "Ceiling fan", qty: 1000, rate: 10000 + 100 * i, taxIds: [] }];
      if (i % 3 === 0) {
        lines.push({ productId: work.id, description: "Fan repair and rewiring of the whole ceiling", qty: 1000, rate: 5000, taxIds: [],
          technician: { staffId: agent.id, commission: { kind: "percent", value: 1000 } } });
      }
      const id = await ok("createDraft", {
        input: { type: "invoice", partyId: client.id, issueDate: `2026-01-${String(1 + (i % 28)).padStart(2, "0")}`, discountLevel: "overall", lines },
      });
      await ok("docIssue", { id });
      return id;
    };
    const ids = [];
    for (let i = 0; i < 30; i++) ids.push(await invoice(i));
    // Every invoice but the last has a commission of its own; every fourth is paid.
    for (let i = 0; i < 29; i++) {
      await ok("commissionSave", { documentId: ids[i], lineId: null, staffId: agent.id, kind: "amount", value: 2500, target: i % 4 === 0 ? 2500 : 0 });
    }

    await page.evaluate(() => (window.location.hash = "#/commission"));
    const main = page.getByRole("main");
    const table = main.getByRole("grid", { name: "Commissions" });
    const rowOf = (number) => table.getByRole("row").filter({ has: page.getByRole("gridcell", { name: number, exact: true }) });
    await rowOf("INV27").waitFor({ timeout: 30000 });
    assert.match(await main.innerText(), new RegExp(CLIENT.replace(/[()]/g, "\\$&")));
    await sizeShots(page, look, "commission");

    // INV27 has its own commission of 25.00, unpaid: paid in full here.
    const editor = page.getByRole("dialog", { name: "Commission" });
    const openEditor = async () => {
      await rowOf("INV27").dblclick();
      await editor.getByRole("radio", { name: "Pay now" }).click();
    };
    await dialogShots(page, look, "commission-editor", openEditor, async () => {
      await editor.getByRole("button", { name: "Cancel" }).click();
      await editor.waitFor({ state: "hidden" });
    });
    await openEditor();
    await editor.getByRole("button", { name: "Save" }).click();
    await editor.waitFor({ state: "hidden" });
    await page.getByText("Commission paid").first().waitFor();

    // Ctrl+N: the invoice without a commission, found by its number, gets 2.5 percent.
    const picker = page.getByRole("dialog", { name: "Choose an invoice" });
    const adding = page.getByRole("dialog", { name: "Add commission" });
    const openAdding = async () => {
      await page.keyboard.press("Control+n");
      await picker.getByLabel("Search invoices").fill("inv30");
      await picker.getByRole("button", { name: /INV30/ }).click();
      await adding.getByLabel("Agent").selectOption({ label: AGENT });
      await adding.getByLabel("Percent").fill("2.5");
      // 2.5 percent of 129.00 is 3.225: 3.23, the half up.
      await expectSoon(async () => /3\.23/.test(await adding.getByLabel("Commission amount").innerText()), "the amount as typed");
    };
    await dialogShots(page, look, "commission-add", openAdding, async () => {
      await adding.getByRole("button", { name: "Cancel" }).click();
      await adding.waitFor({ state: "hidden" });
    });
    await openAdding();
    await adding.getByRole("button", { name: "Save" }).click();
    await adding.waitFor({ state: "hidden" });

    const paid = await query("commissionPage", { tab: "paid", limit: 100 });
    assert.deepEqual(paid.rows.filter((r) => r.number === "INV27").map((r) => [r.amount, r.paid, r.status]), [[2500, 2500, "paid"]]);
    const added = (await query("commissionPage", { limit: 100 })).rows.filter((r) => r.number === "INV30" && r.lineId === null);
    assert.deepEqual(added.map((r) => [r.kind, r.value, r.amount, r.paid, r.staffName]), [["percent", 250, 323, 0, AGENT]]);
    await expectSoon(async () => /Paid/.test(await rowOf("INV27").innerText()), "INV27 shown paid");
  });
});

