// The application shell in Chromium against the real binary: first start through the data
// gate to the home page, the sidebar built from the pages that exist, the go-to palette.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHost, launchBrowser } from "./host.mjs";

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
