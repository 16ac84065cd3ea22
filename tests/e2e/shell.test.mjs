// The application shell in Chromium against the real binary: first start through the data
// gate to the home page, the sidebar built from the pages that exist, the go-to palette,
// the leave guard of forms, and the permission gates of a staff member.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { startHost, launchBrowser, workerBeside } from "./host.mjs";

const catalogue = JSON.parse(readFileSync(new URL("../../web/src/strings/catalogue.json", import.meta.url), "utf8"));
const NO_ACCESS = catalogue.ui.staff.noAccess;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("first start passes the data gate to the home page with its menu and palette", async () => {
  const host = await startHost();
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    // A new folder: the worker creates the database, the staff session starts, then home.
    const menu = page.getByRole("navigation", { name: "Menu" });
    await menu.waitFor({ timeout: 20000 });
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    await page.getByText("Welcome to VORN POS").waitFor();

    // Only pages that exist are offered, and the first-start shop has no staff yet, so
    // nothing is hidden by permission.
    const links = await menu.getByRole("link").allTextContents();
    assert.ok(links.some((t) => t.includes("Dashboard")), links.join(", "));
    assert.equal(await menu.getByRole("link", { name: /Invoices|Reports/ }).count(), 0);

    // An unknown address shows the not-found page inside the layout.
    await page.evaluate(() => (window.location.hash = "#/no-such-page"));
    await page.getByRole("heading", { name: "Page not found" }).first().waitFor();
    await page.getByRole("link", { name: "Go to Dashboard" }).waitFor();

    // The palette opens with Ctrl+K even from the page, ranks by name, and Enter opens it.
    await page.keyboard.press("Control+k");
    const dialog = page.getByRole("dialog", { name: "Go to" });
    await dialog.waitFor();
    await dialog.getByRole("combobox").fill("zzz");
    await dialog.getByText("No page has that name.").waitFor();
    await dialog.getByRole("combobox").fill("dash");
    assert.equal(await dialog.getByRole("option").first().textContent(), "Dashboard");
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Welcome to VORN POS").waitFor();
    assert.equal(new URL(page.url()).hash.replace(/#code=.*/, ""), "#/");
  } finally {
    await host.stop();
  }
});

// The first start as far as the home page.
async function openHome(host) {
  const page = await browser.newPage();
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 20000 });
  await page.getByText("Welcome to VORN POS").waitFor();
  return page;
}

test("the palette opens a page by name, and a form with an unsaved change asks before leaving", async () => {
  const host = await startHost();
  try {
    const page = await openHome(host);
    await page.keyboard.press("Control+k");
    const dialog = page.getByRole("dialog", { name: "Go to" });
    await dialog.getByRole("combobox").fill("manage u");
    assert.equal(await dialog.getByRole("option").first().textContent(), "Manage Users");
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    assert.equal(new URL(page.url()).hash, "#/sub-users");

    await page.evaluate(() => (window.location.hash = "#/sub-users/new"));
    const form = page.getByRole("region", { name: "Add Subuser" });
    await form.waitFor();
    await form.getByLabel("Name").fill("Nimal");
    const menu = page.getByRole("navigation", { name: "Menu" });
    await menu.getByRole("link", { name: "Dashboard" }).click();
    const ask = page.getByRole("alertdialog", { name: "Leave without saving?" });
    await ask.getByText("Your changes on this page are not saved.").waitFor();
    await ask.getByRole("button", { name: "Stay" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(new URL(page.url()).hash, "#/sub-users/new");
    assert.equal(await form.getByLabel("Name").inputValue(), "Nimal");

    await menu.getByRole("link", { name: "Dashboard" }).click();
    await ask.getByRole("button", { name: "Leave" }).click();
    await page.getByText("Welcome to VORN POS").waitFor();
    assert.equal(new URL(page.url()).hash, "#/");
  } finally {
    await host.stop();
  }
});

test("a staff member without a permission gets the no-access page, and the worker refuses", async () => {
  const host = await startHost();
  try {
    const page = await openHome(host);
    const menu = page.getByRole("navigation", { name: "Menu" });
    await page.evaluate(() => (window.location.hash = "#/settings/images"));
    await page.getByRole("region", { name: "Manage Images" }).waitFor();
    await page.getByText("No Image Available").first().waitFor();

    const worker = await workerBeside(host, page);
    try {
      assert.equal((await worker.command("staffSetPin", { id: null, pin: "9876" })).ok, true);
      const created = await worker.command("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
      assert.equal(created.ok, true, JSON.stringify(created.error));
      assert.ok(!created.value.permissions.includes("settings.manage"));
      assert.equal((await worker.command("staffSwitch", { id: created.value.id, pin: "1234" })).ok, true);

      // The page follows the switch: the gated pages show the no-access page instead.
      await page.getByText(NO_ACCESS).waitFor();
      assert.equal(await page.getByRole("region", { name: "Manage Images" }).count(), 0);
      await menu.getByRole("link", { name: "Dashboard" }).click();
      await page.getByText("Welcome to VORN POS").waitFor();
      await page.evaluate(() => (window.location.hash = "#/sub-users"));
      await page.getByText(NO_ACCESS).waitFor();

      // Hiding is the page's part only: the worker itself refuses the command.
      const refused = await worker.command("imageRemove", { tab: "invoice", uri: "vpos-desktop:images/a.png" });
      assert.equal(refused.ok, false);
      assert.equal(refused.error.code, "permission.denied");
    } finally {
      worker.close();
    }
  } finally {
    await host.stop();
  }
});
