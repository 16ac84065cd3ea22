// Expenses through the pages of the real binary, in Chromium: a shop with a year of
// expenses (long notes, many lines, a partner); an expense with a new type made in the form
// (a line added with Enter, one typed and left for the save to add), found by searching its
// type in other letters' case, opened, and seen on the partner's page with an entry added
// there. With VORN_LOOK_DIR set, the list (lines shown), the form, the expense, the partners
// and the partner page are kept at 1280×800 and 1024×640, light and dark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { sizeShots, withShopPage } from "./host.mjs";

test("an expense with a new type is made in the form and found by search", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command: ok }) => {
    const partner = await ok("partnerSave", {
      existingId: null,
      partner: { name: "Wickramasinghe Transport and Logistics (Private) Limited", rule: { kind: "full", bp: 0 } },
      opening: null,
      previous: null,
    });
    const types = ["Rent", "Fuel", "Stationery and office supplies for the back room", "Internet", "Café", "Repairs"];
    for (let n = 0; n < 40; n++) {
      const month = String(1 + (n % 12)).padStart(2, "0");
      await ok("expenseSave", {
        expenseDate: `2026-${month}-${String(1 + (n % 27)).padStart(2, "0")}`,
        note: n % 3 === 0 ? "Monthly payment to the landlord for the shop front and the store room behind it" : `Receipt ${n}`,
        lines: types.slice(0, 1 + (n % 5)).map((name, i) => ({ categoryName: name, amount: 1500 + 275 * n + 10 * i })),
        partner: n % 4 === 0 ? { partnerId: partner, way: n % 8 === 0 ? "paid_by" : "charged_to" } : null,
      });
    }

    const main = page.getByRole("main");
    await page.evaluate(() => (window.location.hash = "#/expenses/new"));
    const typeField = main.getByLabel("Expense type");
    await typeField.waitFor();
    await typeField.fill("Électricité du magasin");
    await main.getByText("New type").waitFor();
    await main.getByLabel("Amount").fill("1250");
    await main.getByLabel("Amount").press("Enter");
    await main.getByRole("table", { name: "Expense lines" }).getByText("Électricité du magasin").waitFor();
    await typeField.fill("fue");
    await main.getByRole("option", { name: "Fuel" }).click();
    await main.getByLabel("Amount").fill("300");
    await main.getByLabel("Note", { exact: true }).fill("Paid at the counter");
    await sizeShots(page, look, "expense-form");
    await page.keyboard.press("Control+s");
    await main.getByRole("region", { name: /^Expense EXP/ }).waitFor();
    const detail = await main.getByRole("region", { name: /^Expense EXP/ }).innerText();
    assert.match(detail, /Électricité du magasin[\s\S]*1,250\.00/);
    assert.match(detail, /Fuel[\s\S]*300\.00/);
    assert.match(detail, /1,550\.00/);
    await sizeShots(page, look, "expense-detail");

    // Found by its type in capitals, alone.
    await page.evaluate(() => (window.location.hash = "#/expenses"));
    const list = main.getByRole("grid", { name: "Expenses" });
    await list.getByText("Receipt 11", { exact: true }).waitFor();
    await main.getByLabel("Search expenses").fill("ÉLECTRICITÉ");
    await list.getByText("Électricité du magasin").waitFor();
    await page.waitForFunction(() => document.querySelectorAll('[role="grid"][aria-label="Expenses"] [role="row"]').length <= 3);
    // The count and total follow the search once its summary is in.
    await page.waitForFunction(() => /Expenses\s*1\s*Total\s*1,550\.00/.test(document.querySelector("main").innerText));
    await main.getByLabel("Search expenses").fill("");
    await list.getByText("Receipt 11", { exact: true }).waitFor();
    await page.keyboard.press("Control+e");
    await main.getByRole("button", { name: "Hide lines" }).waitFor();
    await sizeShots(page, look, "expenses");

    // The partner's page: the expenses it paid and was charged with, and an entry added.
    await main.getByRole("tab", { name: "Partners" }).click();
    const partners = main.getByRole("grid", { name: "Partners" });
    await partners.getByText(/Wickramasinghe/).waitFor();
    await sizeShots(page, look, "expense-partners");
    await partners.getByText(/Wickramasinghe/).dblclick();
    await main.getByRole("button", { name: "Add Entry" }).click();
    const dialog = page.getByRole("dialog", { name: "Add Entry" });
    await dialog.getByRole("radio", { name: "Charged to partner" }).click();
    await dialog.getByLabel("Amount").fill("99");
    await dialog.getByLabel("Expense type").selectOption({ label: "Fuel" });
    await dialog.getByLabel("Note").fill("Diesel for their van");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "detached" });
    await main.getByText("Diesel for their van").waitFor();
    await sizeShots(page, look, "expense-partner");
  });
});
