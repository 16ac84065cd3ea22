// The staff rules around the page, as a hostile cashier meets them through the page's own
// key and sockets: the shop's backups and safety copies are the owner's (a manager's or a
// cashier's call reads, writes and deletes nothing), the app lock needs the settings
// permission, and the pages say so where a staff member looks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, invoke, openWorker, withShopPage, themeShots } from "./host.mjs";

async function value(worker, kind, name, args = {}) {
  const reply = await worker.call(kind, name, args);
  if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

// A shop with an owner (PIN 9876), a manager (2222) and a cashier (1234).
async function staffShop(worker) {
  await worker.phase("open");
  await value(worker, "command", "staffSetPin", { id: null, pin: "9876" });
  const manager = await value(worker, "command", "staffCreate", { name: "Kamal", role: "manager", pin: "2222" });
  const cashier = await value(worker, "command", "staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
  const owner = (await value(worker, "query", "staffList")).find((s) => s.role === "owner");
  return { owner: { id: owner.id, pin: "9876" }, manager: { id: manager.id, pin: "2222" }, cashier: { id: cashier.id, pin: "1234" } };
}

const switchTo = (worker, who) => value(worker, "command", "staffSwitch", { id: who.id, pin: who.pin });

test("backups, safety copies and backup drives answer only the owner; nothing is read, written or deleted for others", async () => {
  const host = await startHost();
  const worker = await openWorker(host);
  try {
    worker.send({ kind: "start" });
    const staff = await staffShop(worker);
    await switchTo(worker, staff.owner);
    const folder = (await invoke(host, worker.key, "backup_folder_default")).body.path;
    const made = await invoke(host, worker.key, "backup_now");
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const listed = await invoke(host, worker.key, "backup_list", { folder, deep: false });
    assert.equal(listed.status, 200);
    assert.ok(listed.body.length >= 1, JSON.stringify(listed.body));
    const backupPath = listed.body[0].path ?? join(folder, listed.body[0].name);
    const before = readFileSync(backupPath);
    const filesBefore = readdirSync(folder).sort();

    const calls = [
      ["backup_now", {}],
      ["backup_read", { path: backupPath }],
      ["backup_delete", { path: backupPath }],
      ["backup_list", { folder, deep: true }],
      ["backup_md5", { path: backupPath }],
      ["backup_copy", { fromPath: backupPath, toFolder: folder, name: "copy.vbk" }],
      ["backup_state_set", { text: "{}" }],
      ["backup_folder_default", {}],
      ["mirror_list", {}],
      ["mirror_read", { name: "vorn-1.db" }],
      ["usb_drives", {}],
      ["plugin:autostart|enable", {}],
    ];
    for (const who of ["manager", "cashier"]) {
      await switchTo(worker, staff[who]);
      for (const [command, args] of calls) {
        const answer = await invoke(host, worker.key, command, args);
        assert.deepEqual([command, who, answer.status, answer.body], [command, who, 400, "permission.denied"]);
      }
      const exported = await worker.call("command", "exportDb", { pictures: false });
      assert.equal(exported.ok, false);
      assert.equal(exported.error.code, "permission.denied");
      assert.equal(exported.error.message, "Only the owner can make a backup");
    }
    assert.deepEqual(readdirSync(folder).sort(), filesBefore);
    assert.ok(readFileSync(backupPath).equals(before), "the backup file changed");
    // What the shell sends for everyone still answers a cashier.
    assert.equal((await invoke(host, worker.key, "backup_activity")).status, 200);

    await switchTo(worker, staff.owner);
    const read = await fetch(`${host.origin}/ipc/backup_read`, {
      method: "POST",
      headers: { Authorization: `Bearer ${worker.key}`, "Content-Type": "application/json" },
      body: JSON.stringify({ path: backupPath }),
    });
    assert.equal(read.status, 200);
    assert.ok(Buffer.from(await read.arrayBuffer()).equals(before));
    assert.equal((await worker.call("command", "exportDb", { pictures: false })).ok, true);
  } finally {
    worker.close();
    await host.stop();
  }
});

test("a cashier cannot turn the app lock on; a manager with the settings permission can", async () => {
  const host = await startHost();
  let restarted;
  try {
    let worker = await openWorker(host);
    worker.send({ kind: "start" });
    const staff = await staffShop(worker);
    await switchTo(worker, staff.cashier);
    const refused = await invoke(host, worker.key, "app_lock_enable", { pin: "4321", hint: "mine" });
    assert.deepEqual([refused.status, refused.body], [400, "permission.denied"]);
    assert.equal((await invoke(host, worker.key, "app_lock_state")).body.enabled, false);
    worker.close();
    await host.stop({ keepFolder: true });

    restarted = await startHost({ home: host.folder });
    worker = await openWorker(restarted);
    worker.send({ kind: "start" });
    await worker.phase("open");
    assert.equal((await invoke(restarted, worker.key, "app_lock_state")).body.enabled, false, "locked after a restart");
    await switchTo(worker, staff.manager);
    const allowed = await invoke(restarted, worker.key, "app_lock_enable", { pin: "2468", hint: "back room" });
    assert.equal(allowed.status, 200, JSON.stringify(allowed.body));
    assert.equal(allowed.body.enabled, true);
    worker.close();
  } finally {
    await restarted?.stop();
  }
});

test("the cashier's pages: Backup shows no access, PIN Lock shows its form disabled with the reason", async () => {
  const look = process.env.VORN_LOOK_DIR;
  await withShopPage(async ({ page, command }) => {
    // The staff are made beside the page, then the cashier switches in.
    await command("staffSetPin", { id: null, pin: "9876" });
    const cashier = await command("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await command("staffSwitch", { id: cashier.id, pin: "1234" });

    const visit = (path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);
    await visit("/settings/backup");
    await page.getByText("You do not have access to this page.").waitFor({ timeout: 30000 });
    assert.equal(await page.getByRole("button", { name: "Backup Now" }).count(), 0);
    await themeShots(page, look, "cashier-backup");

    await visit("/settings/pin");
    await page.getByText("Only the owner or staff who may change settings can change the PIN lock.").waitFor({ timeout: 30000 });
    assert.equal(await page.getByLabel("Enter New PIN").isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Save", exact: true }).count(), 0);
    await themeShots(page, look, "cashier-pin-lock");
    await page.setViewportSize({ width: 1024, height: 640 });
    await themeShots(page, look, "cashier-pin-lock-small");
  });
});

// Past a file-size limit the host does not die: the sale that cannot be written is refused
// with the storage error, and every sale that was answered is there after a restart.
test("under a file-size limit a sale is refused with the storage error and answered sales survive", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-e2e-fsize-"));
  // The shop is made without the limit, then opened again under one a little above its size.
  const first = await startHost({ home });
  const setup = await openWorker(first);
  setup.send({ kind: "start" });
  await setup.phase("open");
  const product = await value(setup, "command", "productSave", { id: null, input: { name: "Tea packet", unit: "Pcs", saleRate: 25000 } });
  setup.close();
  await first.stop({ keepFolder: true });
  const dbFile = join(home, "db", "vorn.db");
  const limit = statSync(dbFile).size + 256 * 1024;

  const limited = await startHost({ home, wrap: ["prlimit", `--fsize=${limit}`, "--"] });
  let again;
  try {
    const worker = await openWorker(limited);
    worker.send({ kind: "start" });
    await worker.phase("open");
    const { walkInId } = await value(worker, "query", "posSetup", {});
    const note = "n".repeat(150);
    const answered = [];
    let refusal = null;
    for (let i = 0; i < 3000 && !refusal; i++) {
      const reply = await worker.call("command", "posCheckout", {
        draft: { type: "invoice", discountLevel: "overall", shipping: 0,
          lines: [{ productId: product.id, description: `Tea packet ${i} ${note}`, qty: 1000, rate: 25000, taxIds: [] }] },
        paid: true,
        total: 25000,
        partyId: walkInId,
        issueDate: new Date().toISOString().slice(0, 10),
      });
      if (reply.ok) answered.push(reply.value);
      else refusal = reply.error;
    }
    assert.ok(refusal, "the limit was never reached");
    assert.equal(refusal.message, "The disk is full or the storage cannot be written. Free some space, then retry.", JSON.stringify(refusal));
    assert.ok(answered.length > 0, "no sale was answered before the limit");
    assert.equal(limited.child.exitCode, null, "the host died");
    worker.close();
    await limited.stop({ keepFolder: true });

    again = await startHost({ home });
    const reopened = await openWorker(again);
    reopened.send({ kind: "start" });
    await reopened.phase("open", { ms: 120000 });
    for (const sale of answered) {
      const id = sale.id ?? sale.documentId ?? sale.document?.id;
      assert.ok(id, `a sale's answer names its document: ${JSON.stringify(sale).slice(0, 200)}`);
      const found = await reopened.call("query", "loadDocument", { id });
      assert.equal(found.ok, true, `sale ${id} is gone`);
    }
    reopened.close();
  } finally {
    await again?.stop();
    if (!again) await limited.stop().catch(() => {});
    rmSync(home, { recursive: true, force: true });
  }
});
