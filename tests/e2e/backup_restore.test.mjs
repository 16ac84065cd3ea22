// A backup larger than the page's own file read (256 MiB) restores from the data gate: the
// page hands the worker only the file's path, and the host reads the file for it. The gate
// keeps the file and the restore page restores it whole once the owner confirms.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, launchBrowser, exchangeCode } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function exportShop(host) {
  const { body } = await exchangeCode(host);
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
  ws.binaryType = "arraybuffer";
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no export")), 20000);
      ws.onerror = () => reject(new Error("worker socket refused"));
      ws.onopen = () => {
        ws.send(encode({ kind: "start" }));
        ws.send(encode({ kind: "command", id: 1, name: "exportDb", args: { pictures: false } }));
      };
      ws.onmessage = (m) => {
        const msg = decode(new Uint8Array(m.data));
        if (msg.kind !== "reply") return;
        clearTimeout(timer);
        msg.ok ? resolve(msg.value) : reject(new Error(JSON.stringify(msg.error)));
      };
    });
  } finally {
    ws.close();
  }
}

test("a 300 MiB backup restores from the gate", { timeout: 600_000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-large-restore-"));
  const files = join(home, "files");
  mkdirSync(files);
  const answer = join(home, "dialog-answer");
  const large = join(files, "large shop.vbk");

  const maker = await startHost({ home: join(home, "maker") });
  try {
    writeFileSync(large, (await exportShop(maker)).bytes);
  } finally {
    await maker.stop();
  }
  // 300 MiB of products, each with a long description of its own, in a shop with a name of its own.
  execFileSync("sqlite3", [
    large,
    "UPDATE organization SET name = 'Large Corner Shop';" +
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 153600) " +
      "INSERT INTO product (id, org_id, name, description, unit, created_at, updated_at) " +
      "SELECT 'p' || i, (SELECT id FROM organization), 'Product ' || i, hex(randomblob(1024)), 'pcs', " +
      "1767225600000, 1767225600000 FROM n;",
  ]);
  const size = statSync(large).size;
  assert.ok(size > 300 * 1024 * 1024, `the backup is ${size} bytes`);

  const shop = join(home, "shop");
  mkdirSync(join(shop, "db"), { recursive: true });
  writeFileSync(join(shop, "db", "vorn.db"), Buffer.alloc(8192, "not a database "));
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  // The restore's safety copy goes to the default backup folder of this home.
  const oldHome = process.env.HOME;
  process.env.HOME = join(home, "home");
  mkdirSync(process.env.HOME);
  const host = await startHost({ home: shop });
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    const restore = page.getByRole("button", { name: "Restore from a backup file", exact: true });
    await restore.waitFor();
    writeFileSync(answer, large);
    await restore.click();
    try {
      // The kept file opens the restore page at its whole restore, where the owner confirms it.
      await page.getByRole("heading", { name: "Restore everything from this file" }).waitFor({ timeout: 300_000 });
      await page.getByRole("button", { name: "Restore", exact: true }).click();
      await page.getByRole("heading", { name: "Restore finished" }).waitFor({ timeout: 300_000 });
    } catch (e) {
      throw new Error(`${e.message}\npage: ${await page.locator("body").innerText()}\nhost: ${host.stderr().slice(-3000)}`);
    }
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    process.env.HOME = oldHome;
    await host.stop();
  }
  const db = join(shop, "db", "vorn.db");
  assert.equal(execFileSync("sqlite3", [db, "SELECT name FROM organization"]).toString().trim(), "Large Corner Shop");
  assert.equal(execFileSync("sqlite3", [db, "SELECT count(*) FROM product WHERE id LIKE 'p%'"]).toString().trim(), "153600");
  rmSync(home, { recursive: true, force: true });
});
