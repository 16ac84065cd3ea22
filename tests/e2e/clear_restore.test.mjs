// Clearing the shop's records and restoring picked records, through the pages of the real
// binary in headless Chromium, on a shop file of records put in with sqlite3 and a backup
// folder under a home of the test's own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { startHost, launchBrowser, exchangeCode, workerCommands } from "./host.mjs";

let browser;
let oldHome;
before(async () => {
  browser = await launchBrowser();
  oldHome = process.env.HOME;
});
after(async () => {
  process.env.HOME = oldHome;
  delete process.env.VORN_E2E_HOME;
  await browser?.close();
});

const sql = (db, text) => execFileSync("sqlite3", [db, text]).toString().trim();

// A shop folder whose database the host made, with two products and the client Bea, made
// after the shop's walk-in client (its first client, which a clear keeps and a compare
// leaves out).
async function seededShop(root) {
  const shop = join(root, "shop");
  const first = await startHost({ home: shop });
  const { body } = await exchangeCode(first);
  await workerCommands(first, body.key, [["mirrorNow", {}]]);
  await first.stop();
  const db = join(shop, "db", "vorn.db");
  sql(
    db,
    "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) " +
      "SELECT 'p' || n, (SELECT id FROM organization), 'Product ' || n, 'pcs', 1767225600000, 1767225600000 " +
      "FROM (SELECT 1 AS n UNION SELECT 2);" +
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) " +
      "SELECT 'c-walk-in', (SELECT id FROM organization), 'client', 'Walk-In-Customer', 1767139200000, 1767139200000 " +
      "WHERE NOT EXISTS (SELECT 1 FROM party);" +
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) " +
      "SELECT 'c-bea', (SELECT id FROM organization), 'client', 'Bea', strftime('%s', 'now') * 1000 + 1000, strftime('%s', 'now') * 1000 + 1000;",
  );
  return { shop, db };
}

async function openPage(host, path) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
  await page.evaluate((p) => (window.location.hash = p), path);
  return page;
}

async function withFailureText(page, host, run) {
  try {
    await run();
  } catch (e) {
    throw new Error(`${e.message}\npage: ${await page.locator("body").innerText()}\nhost: ${host.stderr().slice(-3000)}`);
  }
}

test("the shop's records are cleared through the page after a safety copy", { timeout: 180_000 }, async () => {
  const root = mkdtempSync(join(tmpdir(), "vorn-clear-"));
  process.env.HOME = join(root, "home");
  // The host's user home is this one (tests/e2e/host.mjs keeps it and leaves it in place).
  process.env.VORN_E2E_HOME = process.env.HOME;
  mkdirSync(process.env.HOME);
  const { shop, db } = await seededShop(root);
  const host = await startHost({ home: shop });
  try {
    const page = await openPage(host, "#/settings/clear-data");
    await withFailureText(page, host, async () => {
      const card = page.getByRole("region", { name: "Clear the shop's records" });
      await card.getByText("This will remove 2 products, 1 client.").waitFor({ timeout: 30000 });
      await card.getByRole("button", { name: "Clear the shop's records" }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByLabel("Type CLEAR to confirm").fill("CLEAR");
      await dialog.getByRole("checkbox", { name: "This PC holds the only copy of the shop's records" }).click();
      await dialog.getByRole("button", { name: "Clear", exact: true }).click();
      await dialog.getByRole("status").getByText("The shop's records were cleared").waitFor({ timeout: 60000 });
    });
  } finally {
    await host.stop();
  }
  assert.equal(sql(db, "SELECT count(*) FROM product"), "0");
  assert.equal(sql(db, "SELECT group_concat(name) FROM party"), "Walk-In-Customer");
  assert.equal(sql(db, "SELECT count(*) FROM document_sequence WHERE next_seq <> 1"), "0");
  const copies = readdirSync(join(process.env.HOME, "VORN POS Backups", "Before restore"));
  assert.equal(copies.filter((n) => /^Before-restore_\d{8}-\d{6}\.vbk$/.test(n)).length, 1, copies.join(", "));
  rmSync(root, { recursive: true, force: true });
});

test("a client deleted since a listed backup is restored from it through the page", { timeout: 180_000 }, async () => {
  const root = mkdtempSync(join(tmpdir(), "vorn-restore-"));
  process.env.HOME = join(root, "home");
  // The host's user home is this one (tests/e2e/host.mjs keeps it and leaves it in place).
  process.env.VORN_E2E_HOME = process.env.HOME;
  const folder = join(process.env.HOME, "VORN POS Backups");
  mkdirSync(folder, { recursive: true });
  const { shop, db } = await seededShop(root);
  // The backup: the shop as it is now; then Bea is deleted.
  const name = "Vorn-POS-Backup_Till_05Mar2026_143005.vbk";
  execFileSync("sqlite3", [db, `VACUUM INTO '${join(folder, name)}'`]);
  sql(db, "DELETE FROM party WHERE id = 'c-bea'");
  const host = await startHost({ home: shop });
  try {
    const page = await openPage(host, "#/settings/backup/restore");
    await withFailureText(page, host, async () => {
      await page.getByRole("button", { name: `Open ${name}` }).click({ timeout: 30000 });
      await page.getByRole("heading", { name: "What is in this backup" }).waitFor();
      await page.getByRole("button", { name: "Compare with now" }).click();
      await page.getByRole("button", { name: "Clients", exact: true }).click();
      await page.getByRole("button", { name: "Pick all" }).click();
      await page.getByRole("button", { name: "Next" }).click();
      await page.getByRole("heading", { name: "Restore the picked records" }).waitFor({ timeout: 30000 });
      await page.getByRole("button", { name: "Restore", exact: true }).click();
      await page.getByRole("heading", { name: "Restore finished" }).waitFor({ timeout: 60000 });
      assert.match(await page.locator("body").innerText(), /Added back\s+1/);
    });
  } finally {
    await host.stop();
  }
  assert.equal(sql(db, "SELECT name FROM party WHERE id = 'c-bea'"), "Bea");
  assert.equal(readdirSync(join(folder, "Before restore")).filter((n) => n.endsWith(".vbk")).length, 1);
  rmSync(root, { recursive: true, force: true });
});
