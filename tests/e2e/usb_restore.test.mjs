// A whole restore from a backup on a chosen USB drive, through the restore page of the real
// binary in headless Chromium. A plain folder stands in for the stick (the test build's drive
// roots, tests/e2e/fakeDrive.mjs). The page names the file; the host hands it to the worker,
// so neither the backup nor its pictures travel over the page's requests or sockets.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { fakeDrive } from "./fakeDrive.mjs";
import { startHost, launchBrowser, exchangeCode, invoke, workerCommands } from "./host.mjs";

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
const SQLITE_HEADER = Buffer.from("SQLite format 3\0", "latin1");
// The picture inside the backup: a PNG signature, then a text no other byte string holds.
const PICTURE_MARK = "stick-picture-7f3a";
const PICTURE_HEX = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from(PICTURE_MARK)]).toString("hex");

// Every byte string the page sends or receives: request bodies and answers of the bridge
// (the front end's own files aside), and the frames of its sockets both ways.
function recordTraffic(page) {
  const seen = [];
  page.on("request", (r) => {
    const body = r.postDataBuffer();
    if (body) seen.push({ what: `request ${r.url()}`, bytes: body });
  });
  page.on("response", async (r) => {
    if (!new URL(r.url()).pathname.startsWith("/ipc/")) return;
    try {
      seen.push({ what: `answer ${r.url()}`, bytes: await r.body() });
    } catch {
      // A redirect or a socket upgrade has no body.
    }
  });
  page.on("websocket", (ws) => {
    const frame = (way) => (f) => seen.push({ what: `${way} ${ws.url()}`, bytes: Buffer.from(f.payload) });
    ws.on("framesent", frame("sent"));
    ws.on("framereceived", frame("received"));
  });
  return seen;
}

test("a backup on a chosen USB drive restores whole by its path, pictures and all", { timeout: 300_000 }, async () => {
  const root = mkdtempSync(join(tmpdir(), "vorn-usb-restore-"));
  process.env.HOME = join(root, "home");
  process.env.VORN_E2E_HOME = process.env.HOME;
  mkdirSync(process.env.HOME);
  const drive = fakeDrive();
  const shop = join(root, "shop");
  const db = join(shop, "db", "vorn.db");
  const name = "Vorn-POS-Backup_Till_05Mar2026_143005.vbk";
  const backup = join(drive.stick, "VORN POS Backups", name);
  try {
    // The shop, with the stick chosen for its backups.
    const first = await startHost({ home: shop });
    try {
      const { body } = await exchangeCode(first);
      // The shop is opened first: the backup drives are the owner's, asked of the open shop.
      await workerCommands(first, body.key, [["mirrorNow", {}]]);
      const chosen = await invoke(first, body.key, "usb_choose", { letter: drive.stick });
      assert.equal(chosen.status, 200, String(chosen.body));
      const setting = JSON.stringify({ usb: [chosen.body] }).replaceAll("'", "''");
      await first.stop();
      sql(db, `UPDATE organization SET settings = json_set(coalesce(settings, '{}'), '$.desktopBackup', '${setting}')`);
    } catch (e) {
      await first.stop().catch(() => undefined);
      throw e;
    }
    // The backup on the stick: the shop under another name, with one product picture.
    execFileSync("sqlite3", [db, `VACUUM INTO '${backup}'`]);
    sql(
      backup,
      "UPDATE organization SET name = 'Stick Shop';" +
        "CREATE TABLE vpos_image (name TEXT PRIMARY KEY NOT NULL, folder TEXT NOT NULL, data BLOB NOT NULL);" +
        `INSERT INTO vpos_image VALUES ('pen.png', 'vpos-desktop:images/', x'${PICTURE_HEX}');` +
        "INSERT INTO product (id, org_id, name, unit, created_at, updated_at, image_uri) " +
        "SELECT 'p-pen', id, 'Pen', 'pcs', 1767225600000, 1767225600000, 'vpos-desktop:images/pen.png' FROM organization;",
    );
    const fileBytes = readFileSync(backup);

    const host = await startHost({ home: shop });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const traffic = recordTraffic(page);
    try {
      await page.goto(host.url);
      await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
      await page.evaluate(() => (window.location.hash = "#/settings/backup/restore"));
      const section = page.getByRole("region", { name: "From a USB drive: BACKUPS" });
      await section.getByRole("button", { name: `Open ${name}` }).click({ timeout: 60000 });
      await page.getByRole("heading", { name: "What is in this backup" }).waitFor({ timeout: 60000 });
      await page.getByRole("button", { name: "Restore everything from this file" }).click();
      await page.getByRole("button", { name: "Restore", exact: true }).click();
      await page.getByRole("heading", { name: "Restore finished" }).waitFor({ timeout: 120000 });
      assert.match(await page.locator("body").innerText(), /Pictures saved\s+1/);
    } catch (e) {
      throw new Error(`${e.message}\npage: ${await page.locator("body").innerText()}\nhost: ${host.stderr().slice(-3000)}`);
    } finally {
      await page.close();
      await host.stop();
    }
    assert.equal(sql(db, "SELECT name FROM organization"), "Stick Shop");
    assert.equal(sql(db, "SELECT count(*) FROM sqlite_master WHERE name = 'vpos_image'"), "0");
    const picture = join(shop, "images", "pen.png");
    assert.ok(existsSync(picture), "the backup's picture is in the picture folder");
    assert.equal(readFileSync(picture).toString("hex"), PICTURE_HEX);

    // Nothing the page sent or received held the backup or its picture.
    assert.ok(traffic.length > 0);
    const carriers = traffic
      .filter(({ bytes }) => bytes.includes(SQLITE_HEADER) || bytes.includes(PICTURE_MARK) || bytes.length >= fileBytes.length)
      .map(({ what, bytes }) => `${what} (${bytes.length} bytes)`);
    assert.deepEqual(carriers, []);
  } finally {
    drive.remove();
    rmSync(root, { recursive: true, force: true });
  }
});
