// The data gate and the close tasks in Chromium against the real binary: a damaged database
// with no safety copy stops at the gate with its choices, starting empty reaches the home
// page, and closing runs the safety copy before the window is destroyed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync, existsSync } from "node:fs";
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

const mirrorFiles = (home) => (existsSync(join(home, "mirror")) ? readdirSync(join(home, "mirror")).sort() : []);

async function until(what, check, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("a damaged database without copies stops at the gate; start empty opens the shop; closing copies it", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-close-"));
  mkdirSync(join(home, "db"));
  writeFileSync(join(home, "db", "vorn.db"), Buffer.alloc(8192, "not a database "));
  process.env.VORN_POS_TRACE_IPC = "1";
  const host = await startHost({ home });
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    await page.getByText("VORN POS could not find its data on this PC, and no safety copy could be used.", { exact: false }).waitFor();
    for (const name of ["Retry", "Restore from a backup file", "Start empty"]) {
      await page.getByRole("button", { name, exact: true }).waitFor();
    }
    // The damaged file was kept for support before anything else happened.
    assert.deepEqual(mirrorFiles(home).filter((f) => f.endsWith(".db")), ["damaged-1.db"]);

    // Retry runs the ladder again and lands on the same screen.
    await page.getByRole("button", { name: "Retry", exact: true }).click();
    await page.getByRole("button", { name: "Start empty", exact: true }).waitFor();

    await page.getByRole("button", { name: "Start empty", exact: true }).click();
    const confirm = page.getByRole("alertdialog");
    await confirm.getByText("Start with no data?").waitFor();
    await confirm.getByRole("button", { name: "Start empty" }).click();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 20000 });
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();

    // The title bar's Close runs the close tasks, then asks the host to destroy the window.
    const copiesBefore = mirrorFiles(home).filter((f) => /^vorn-\d+\.db$/.test(f));
    await page.getByRole("button", { name: "Close", exact: true }).click();
    await until("the window destroy call", () => host.stderr().includes("ipc main plugin:window|destroy 200"));
    const copiesAfter = mirrorFiles(home).filter((f) => /^vorn-\d+\.db$/.test(f));
    assert.equal(copiesAfter.length, copiesBefore.length + 1, `${copiesBefore} → ${copiesAfter}`);
    assert.equal(await page.getByRole("dialog", { name: "Saving your data" }).count(), 0);
  } finally {
    delete process.env.VORN_POS_TRACE_IPC;
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

// One worker-socket command on a host that no page uses: the database is opened first.
async function workerCommand(host, name, args) {
  const { body } = await exchangeCode(host);
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
  ws.binaryType = "arraybuffer";
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no answer to ${name}`)), 20000);
      ws.onerror = () => reject(new Error("worker socket refused"));
      ws.onopen = () => {
        ws.send(encode({ kind: "start" }));
        ws.send(encode({ kind: "command", id: 1, name, args }));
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

const shopName = (dbFile) => execFileSync("sqlite3", [dbFile, "SELECT name FROM organization"]).toString().trim();

test("a backup file restores at the no-copy screen only after it passed its inspection", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-restore-"));
  const files = join(home, "files");
  mkdirSync(files);
  const answer = join(home, "dialog-answer");
  const good = join(files, "shop 2026-03-05.vbk");
  const bad = join(files, "notes.vbk");

  // A real backup of a shop, exported by the worker; its shop carries a name of its own.
  const maker = await startHost({ home: join(home, "maker") });
  try {
    const exported = await workerCommand(maker, "exportDb", { pictures: false });
    writeFileSync(good, exported.bytes);
  } finally {
    await maker.stop();
  }
  execFileSync("sqlite3", [good, "UPDATE organization SET name = 'Backup Corner Shop'"]);
  // A database of some other program: its 16-byte header is right, the inspection refuses it.
  execFileSync("sqlite3", [bad, "CREATE TABLE notes (x); INSERT INTO notes VALUES (1);"]);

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

    writeFileSync(answer, bad);
    await restore.click();
    await page.getByText("This is not a VORN POS backup file.", { exact: false }).waitFor();
    // Nothing was set aside or emptied: the gate still offers its choices.
    await page.getByRole("button", { name: "Start empty", exact: true }).waitFor();
    assert.equal(await page.getByRole("navigation", { name: "Menu" }).count(), 0);

    writeFileSync(answer, good);
    await restore.click();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 20000 });
    // The kept file opens the restore page at its whole restore, where the owner confirms it.
    await page.getByRole("heading", { name: "Restore everything from this file" }).waitFor({ timeout: 60000 });
    await page.getByRole("button", { name: "Restore", exact: true }).click();
    await page.getByRole("heading", { name: "Restore finished" }).waitFor({ timeout: 60000 });
    // The import takes a safety copy of the empty shop before it replaces it.
    await until("the copy before the import", () => mirrorFiles(shop).some((f) => /^vorn-\d+\.db$/.test(f)));
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    process.env.HOME = oldHome;
    await host.stop();
  }
  assert.equal(shopName(join(shop, "db", "vorn.db")), "Backup Corner Shop");
  rmSync(home, { recursive: true, force: true });
});
