// The client pages of the real binary, in Chromium: a client entered on the form with an
// opening balance is found in the list with that balance and opens on its overview; a
// cashier without the right to manage clients who calls the worker directly is refused.
// With VORN_LOOK_DIR set, the list, the form and the party page are kept as screenshots in
// both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { withShopPage, themeShots } from "./host.mjs";

test("a client entered on the form is listed with its opening balance and opens on its overview", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok, query }) => {
    const kamal = await ok("partyCreate", { kind: "client", name: "Kamal Stores", phone: "0771234567", contactName: "Kamal" });
    const product = await ok("productSave", { id: null, input: { name: "Repair work", unit: "Pcs", inventoryEnabled: false } });
    const invoice = await ok("createDraft", {
      input: {
        type: "invoice",
        partyId: kamal.id,
        issueDate: "2026-01-02",
        discountLevel: "overall",
        lines: [{ productId: product.id, description: "Repair work", qty: 1000, rate: 42000, taxIds: [] }],
      },
    });
    await ok("docIssue", { id: invoice });
    const archived = await ok("partyCreate", { kind: "client", name: "Old Corner Shop" });
    await ok("partyArchive", { id: archived.id });

    await page.evaluate(() => (window.location.hash = "#/clients"));
    const main = page.getByRole("main");
    await main.getByRole("button", { name: "Add New Client" }).click();
    await main.getByLabel("Name", { exact: true }).fill("Nimal Traders");
    await main.getByLabel("Phone").fill("0712345678");
    await main.getByRole("radio", { name: "To Receive" }).click();
    await main.getByLabel("Opening balance", { exact: true }).fill("1500");
    await main.getByLabel("Credit limit").fill("5000");
    await main.getByText("You have TO RECEIVE Money from this Client.").waitFor();
    await themeShots(page, look, "party-form");
    await main.getByRole("button", { name: "Save" }).click();

    // The form gives way to the new client's overview.
    await main.getByText("Still to receive").waitFor({ timeout: 20000 });
    assert.match(await main.getByRole("heading", { level: 2 }).innerText(), /Nimal Traders/);
    assert.match(page.url(), /#\/clients\/[^/]+\/hub$/);

    await page.evaluate(() => (window.location.hash = "#/clients"));
    const table = main.getByRole("grid", { name: "Clients" });
    await table.getByRole("row").filter({ hasText: "Kamal Stores" }).waitFor({ timeout: 20000 });
    await main.getByLabel("Show archived").waitFor();
    await themeShots(page, look, "party-list");
    await main.getByLabel("Search clients").fill("nimal");
    const row = table.getByRole("row").filter({ hasText: "Nimal Traders" });
    await row.waitFor();
    await table.getByRole("row").filter({ hasText: "Kamal Stores" }).waitFor({ state: "detached" });
    assert.match(await row.innerText(), /1,500\.00/);
    await row.dblclick();
    await main.getByText("Still to receive").waitFor({ timeout: 20000 });
    assert.match(await main.innerText(), /Nothing is waiting/);

    // A client with an open invoice: its overview lists the bill and what is still to come in.
    await page.evaluate(() => (window.location.hash = "#/clients"));
    const kamalRow = table.getByRole("row").filter({ hasText: "Kamal Stores" });
    await kamalRow.waitFor({ timeout: 20000 });
    assert.match(await kamalRow.innerText(), /1 \/ 1/);
    await kamalRow.dblclick();
    const bills = main.getByRole("grid", { name: "Invoices to receive" });
    await bills.getByRole("row").filter({ hasText: "420.00" }).waitFor({ timeout: 20000 });
    assert.match(await main.innerText(), /Still to receive [^\n]*420\.00/);
    assert.match(await main.innerText(), /1 of 1 bills unpaid/);
    await themeShots(page, look, "party-page");

    const [listed] = (await query("partyPage", { kind: "client", search: "nimal", archived: false, sort: "orgName", limit: 10 })).rows;
    assert.equal(listed.openingBalance, 150000);
    assert.equal(listed.creditLimit, 500000);
    assert.equal(listed.balance, 150000);

    // A cashier without the right to manage clients: the worker refuses a direct change.
    await ok("staffSetPin", { id: null, pin: "9876" });
    const cashier = await ok("staffCreate", { name: "Sunil", role: "cashier", pin: "1234", permissions: ["sales.create", "payments.record"] });
    await ok("staffSwitch", { id: cashier.id, pin: "1234" });
    const refused = await worker.command("partyUpdate", { id: listed.id, patch: { name: "Renamed" } });
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "permission.denied");
    assert.equal((await query("partyForm", { kind: "client", id: listed.id })).party.name, "Nimal Traders");
  });
});
