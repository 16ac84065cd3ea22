// Warranty claims as the counter meets them, through the pages of the real binary in
// Chromium: a phone sold with its serial number is found under warranty, a claim is opened on
// it with a quick problem, noted, and closed by replacing the unit with another from stock; the
// faulty unit goes to its supplier from the claim's own link, with its purchase, and comes back
// as a credit on a purchase return. The claim lists count it. Staff who may open each page do,
// and a cashier is kept out of finding covers and of sending units by the page and by the
// worker. With VORN_LOOK_DIR set, every claim page and dialog is kept at 1280x800 and 1024x640
// in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dialogSizeShots, expectSoon, sizeShots, withShopPage } from "./host.mjs";

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);
const hashId = async (page, prefix) =>
  (await page.evaluate(() => window.location.hash)).replace(new RegExp(`^#/${prefix}/([^/?]+).*$`), "$1");

const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

const CUSTOMER = "Wickramasinghe Arachchige Don Chandrasekara Bandaranayake Jr";
const SUPPLIER = "Lanka Computer and Mobile Phone Distributors Private Limited";
const PHONE = "Samsung Galaxy A54 5G, 8 GB RAM, 256GB storage, Awesome Lime";

test("a sold phone's claim replaced from stock, and its faulty unit credited by the supplier", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok, query }) => {
    for (const name of [CUSTOMER, SUPPLIER, PHONE]) assert.equal(name.length, 60);
    const today = localToday();
    const client = await ok("partyCreate", { kind: "client", name: CUSTOMER, phone: "0771234567" });
    const supplier = await ok("partyCreate", { kind: "supplier", name: SUPPLIER });
    const phone = { name: PHONE };
    phone.id = (await ok("productSave", {
      id: null,
      input: { name: PHONE, unit: "Pcs", inventoryEnabled: true, allowFraction: false, trackSerials: true, warrantyValue: 12, warrantyUnit: "months" },
    })).id;
    const others = [];
    for (let i = 0; i < 10; i++) {
      const name = `Accessory ${String(i + 1).padStart(2, "0")} with a warranty and a long catalogue name`.padEnd(60, ".");
      const made = await ok("productSave", { id: null, input: { name, unit: "Pcs", inventoryEnabled: true, allowFraction: false, warrantyValue: 6, warrantyUnit: "months" } });
      others.push({ id: made.id, name });
    }
    const line = (product, qty, rate, extra = {}) => ({ productId: product.id, description: product.name, qty: qty * 1000, rate, taxIds: [], ...extra });
    const draft = (type, party, lines) => ok("createDraft", { input: { type, partyId: party.id, issueDate: today, discountLevel: "overall", lines } });
    const purchase = await draft("purchase", supplier, [
      line(phone, 4, 9000000, { serials: ["SM-A54-0001", "SM-A54-0002", "SM-A54-0003", "SM-A54-0004"] }),
      ...others.map((p) => line(p, 10, 50000)),
    ]);
    await ok("docIssue", { id: purchase });
    const serialId = async (text) => (await query("serialLookup", { text, limit: 5 })).rows[0].id;
    const invoice = await draft("invoice", client, [
      line(phone, 1, 12000000, { serialIds: [await serialId("SM-A54-0001")] }),
      ...others.map((p) => line(p, 2, 90000)),
    ]);
    await ok("docIssue", { id: invoice });
    const main = page.getByRole("main");

    // Found under warranty by its serial number; the row opens the new claim.
    await go(page, "/claims/find");
    const covers = main.getByRole("grid", { name: "Warranties" });
    await covers.getByText(others[9].name).waitFor({ timeout: 20000 });
    await sizeShots(page, look, "claims-find");
    await main.getByLabel("Search by product, customer, serial number or invoice").fill("a54-0001");
    await covers.getByText("SM-A54-0001").waitFor();
    await expectSoon(async () => (await covers.getByText(others[0].name).count()) === 0, "the search leaving the phone alone");
    await covers.getByText("SM-A54-0001").dblclick();
    const newClaim = main.getByRole("region", { name: "New Claim", exact: true });
    await newClaim.getByText("SM-A54-0001").waitFor({ timeout: 20000 });
    await newClaim.getByText(/\d+ days left/).waitFor();
    await newClaim.getByRole("button", { name: "Not charging" }).click();
    await sizeShots(page, look, "claims-new");
    await newClaim.getByRole("button", { name: "Open Claim" }).click();
    const claimPage = main.getByRole("region", { name: "Warranty Claim", exact: true });
    await claimPage.getByText("Not charging", { exact: true }).waitFor({ timeout: 20000 });
    const claimId = await hashId(page, "claims");

    // Each outcome's dialog, left without a change.
    for (const [name, button] of [
      ["claims-repaired-dialog", "Repaired"],
      ["claims-replace-dialog", "Replace"],
      ["claims-reject-dialog", "Reject"],
      ["claims-note-dialog", "Add Note"],
    ]) {
      await dialogSizeShots(page, look, name, async () => {
        await claimPage.getByRole("button", { name: button, exact: true }).click();
        const d = page.getByRole("dialog", { name: button === "Replace" ? "Replace" : button });
        await d.waitFor();
        return d;
      });
    }
    assert.equal((await query("claimDetail", { id: claimId })).outcome, "open");

    // Noted; then a reject without a reason is refused under its field.
    await claimPage.getByRole("button", { name: "Add Note" }).click();
    const note = page.getByRole("dialog", { name: "Add Note" });
    await note.getByLabel("Note").fill("Customer says it stopped after a week.");
    await note.getByRole("button", { name: "Add Note" }).click();
    await note.waitFor({ state: "detached" });
    await claimPage.getByRole("list", { name: "History" }).getByText(/Customer says it stopped after a week\./).waitFor();
    await claimPage.getByRole("button", { name: "Reject" }).click();
    const reject = page.getByRole("dialog", { name: "Reject" });
    await reject.getByRole("button", { name: "Reject" }).click();
    await reject.getByText("Enter a note.").waitFor();
    await reject.getByRole("button", { name: "Cancel" }).click();
    await sizeShots(page, look, "claims-claim-open");

    // Replaced by a unit from stock; the faulty one stays in the shop.
    await claimPage.getByRole("button", { name: "Replace" }).click();
    const replace = page.getByRole("dialog", { name: "Replace" });
    await replace.getByLabel("Replacement serial number").selectOption({ label: "SM-A54-0003" });
    await replace.getByRole("button", { name: "Replace" }).click();
    await replace.waitFor({ state: "detached" });
    await claimPage.getByText("Replaced", { exact: true }).first().waitFor();
    const closed = await query("claimDetail", { id: claimId });
    assert.deepEqual([closed.outcome, closed.replacementSerial], ["replaced", "SM-A54-0003"]);
    const statusOf = async (text) => (await query("serialDetail", { id: await serialId(text) })).row.status;
    assert.deepEqual([await statusOf("SM-A54-0001"), await statusOf("SM-A54-0003")], ["faulty", "sold"]);
    await sizeShots(page, look, "claims-claim-replaced");

    // The faulty unit to its supplier, from the claim's link: the unit and the claim come
    // along; the purchase is offered once the supplier is chosen.
    await claimPage.getByRole("link", { name: "Send to the supplier" }).click();
    const send = main.getByRole("region", { name: "New Supplier Claim" });
    await send.getByText(`From the claim of ${CUSTOMER}: Not charging`).waitFor({ timeout: 20000 });
    assert.equal(await send.getByLabel("Unit").locator("option:checked").innerText(), "SM-A54-0001 (faulty)");
    await send.getByRole("combobox", { name: "Supplier" }).fill("Lanka Computer");
    await send.getByRole("option", { name: new RegExp(SUPPLIER.slice(0, 30)) }).click();
    const purchaseNumber = (await query("loadDocument", { id: purchase })).number;
    await send.getByLabel("Purchase").selectOption({ label: purchaseNumber });
    await send.getByLabel("Problem").fill("Does not charge; replaced for the customer.");
    await send.getByText(`1 × ${PHONE} leaves stock until the supplier answers.`).waitFor();
    await sizeShots(page, look, "supplier-claims-new");
    await send.getByRole("button", { name: "Send" }).click();
    const supplierPage = main.getByRole("region", { name: "Supplier Claim", exact: true });
    await supplierPage.getByText(SUPPLIER).waitFor({ timeout: 20000 });
    const supplierClaimId = await hashId(page, "supplier-claims");
    assert.equal(await statusOf("SM-A54-0001"), "void");
    await sizeShots(page, look, "supplier-claims-open");
    for (const outcome of ["Repaired", "Replaced", "Credited", "Rejected"]) {
      await dialogSizeShots(page, look, `supplier-claims-${outcome.toLowerCase()}-dialog`, async () => {
        await supplierPage.getByRole("button", { name: outcome }).click();
        const d = page.getByRole("dialog", { name: outcome });
        await d.waitFor();
        return d;
      });
    }

    // Credited: the unit comes back and leaves again on an issued purchase return.
    await supplierPage.getByRole("button", { name: "Credited" }).click();
    const credit = page.getByRole("dialog", { name: "Credited" });
    await credit.getByText(`The unit goes back on a purchase return of ${purchaseNumber}.`).waitFor();
    await credit.getByRole("button", { name: "Credited" }).click();
    await credit.waitFor({ state: "detached" });
    const credited = await query("supplierClaimDetail", { id: supplierClaimId });
    assert.equal(credited.outcome, "credited");
    assert.ok(credited.returnNumber, "the purchase return's number");
    await supplierPage.getByText(credited.returnNumber).waitFor();
    const back = await query("loadDocument", { id: credited.returnId });
    assert.deepEqual([back.type, back.status, back.lines.length], ["purchase_return", "issued", 1]);
    await sizeShots(page, look, "supplier-claims-credited");

    // The lists count what was done.
    await go(page, "/claims");
    await main.getByRole("button", { name: "Closed (1)" }).waitFor({ timeout: 20000 });
    await main.getByRole("grid", { name: "Warranty claims" }).getByText(CUSTOMER).waitFor();
    await sizeShots(page, look, "claims-list");
    await go(page, "/supplier-claims");
    await main.getByRole("grid", { name: "Supplier claims" }).getByText(SUPPLIER).waitFor({ timeout: 20000 });
    await sizeShots(page, look, "supplier-claims-list");

    // Who opens what: a manager finds covers and sends units; a cashier reads the claims but
    // is kept from both, by the page and by the worker.
    await ok("staffSetPin", { id: null, pin: "9876" });
    const manager = await ok("staffCreate", { name: "Kamal", role: "manager", pin: "2222" });
    const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await ok("staffSwitch", { id: manager.id, pin: "2222" });
    await go(page, "/claims/find");
    await covers.getByText("SM-A54-0003").waitFor({ timeout: 20000 });
    await go(page, "/supplier-claims/new");
    await main.getByRole("region", { name: "New Supplier Claim" }).getByRole("combobox", { name: "Product" }).waitFor({ timeout: 20000 });
    await ok("staffSwitch", { id: cashier.id, pin: "1234" });
    await go(page, `/claims/${claimId}`);
    await claimPage.getByText("Replaced", { exact: true }).first().waitFor({ timeout: 20000 });
    // The cashier's rights reach the page once the switch is announced.
    await expectSoon(async () => (await claimPage.getByRole("link", { name: "Send to the supplier" }).count()) === 0, "no link to the supplier for a cashier");
    for (const path of ["/claims/find", "/supplier-claims/new"]) {
      await go(page, path);
      await page.getByText("You do not have access to this page.").waitFor({ timeout: 30000 });
    }
    const refused = await worker.query("claimFind", { search: "SM-A54" });
    assert.equal(refused.error?.code, "permission.denied");
  });
});
