// Two PCs of one shop, each the real binary (headless, a folder of its own), signed in as the
// shop's owner on one stand-in of the hosted API. The worker of each is driven over its own
// /worker socket as the page would: the account link goes in with syncAccount, the sync
// runs through the host's transport and live channel to the stand-in.
//
// Shown here: A starts the shop; B, which has a record of its own, is asked to join and joins;
// A's invoice is then on B and both data checks agree with the shop online; a rename on A and
// a price on B both survive; B numbers its invoices with its own series; a push that the shop
// applied but never answered is sent again without a record twice; a live channel the
// server closes with 4001 comes back and carries the next change to the other PC.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandin } from "../standin/server.mjs";
import { invoke, until } from "./host.mjs";
import { control, invoice, startPc, stopPc, synced } from "./sync_two_pcs_kit.mjs";

const productOf = async (pc, id) => (await pc.query("productForm", { id })).product;

test("two PCs of one shop sync through the stand-in", { timeout: 110_000 }, async () => {
  const standin = await startStandin();
  const scratch = mkdtempSync(join(tmpdir(), "vorn-two-pcs-"));
  const saved = { ...process.env };
  let a;
  let b;
  const started = Date.now();
  const step = (what) => console.log(`# ${((Date.now() - started) / 1000).toFixed(1)} s: ${what}`);
  try {
    a = await startPc(standin, scratch, "A", { create: true });
    step("A signed in");
    const client = await a.command("partyCreate", { kind: "client", name: "Kamal Stores" });
    const pen = await a.command("productSave", { id: null, input: { name: "Pen", unit: "Pcs", saleRate: 5000, inventoryEnabled: false } });
    const first = await invoice(a, client.id, pen.id, 5000);
    await synced(a);
    step("A started the shop");
    const statusA = await a.query("syncStatus");
    assert.equal(statusA.inShop, true);
    assert.equal(statusA.pending, 0);
    assert.equal(statusA.series, "");

    // B holds a record of its own: the setup its sign-in starts asks before the shop's records
    // replace it.
    b = await startPc(standin, scratch, "B", {
      create: false,
      before: (pc) => pc.command("partyCreate", { kind: "supplier", name: "B's own supplier" }),
    });
    step("B signed in");
    assert.equal(b.link.shopId, a.link.shopId);
    let asked = null;
    await until("B is asked to join", async () => (asked = await b.query("syncStatus")).phase === "needsJoin", 30_000, () => `: ${JSON.stringify(asked)}`);
    assert.equal(asked.setup.kind, "ask");
    assert.ok(asked.setup.shopRecords > 0);
    assert.equal((await b.command("joinShop", {})).kind, "synced");
    step("B joined");
    assert.equal((await b.query("syncStatus")).setup, null);
    const onB = await b.query("docList", {
      tab: "invoices",
      inputs: { status: "all", filter: "all", dueDays: 0, sort: "date", search: "", partyId: null, productId: null, window: null },
      expanded: false,
      after: null,
      limit: 50,
    });
    assert.deepEqual(onB.rows.map((r) => r.number), [first.number]);

    const checkA = await a.command("dataCheck", {});
    const checkB = await b.command("dataCheck", {});
    for (const check of [checkA, checkB]) {
      assert.equal(check.error, null);
      assert.deepEqual(check.local, check.online);
    }
    assert.equal(checkB.local["party:supplier"], undefined, "B's own supplier went with the join");

    // A renames the pen while B changes its price: both survive on both PCs.
    await a.command("productSave", { id: pen.id, input: { name: "Blue pen" } });
    await b.command("productSave", { id: pen.id, input: { saleRate: 6500 } });
    for (const pc of [a, b, a, b]) await synced(pc);
    step("rename and price synced");
    for (const pc of [a, b]) {
      const p = await productOf(pc, pen.id);
      assert.deepEqual([p.name, p.saleRate], ["Blue pen", 6500], pc.name);
    }

    // B numbers with the series the shop gave it; A, the first PC, with none.
    const statusB = await b.query("syncStatus");
    assert.notEqual(statusB.series, "");
    const second = await invoice(b, client.id, pen.id, 6500);
    assert.ok(second.number.includes(statusB.series), `${second.number} carries ${statusB.series}`);
    assert.ok(!first.number.includes(statusB.series), `${first.number} is A's`);

    // The shop applies A's next push but its answer never comes: the run fails, the next one
    // sends the same changes again, and nothing is on record twice.
    step("B numbered");
    await control(standin, "POST", "sync/drop-push-answer", { times: 1 });
    await a.command("partyCreate", { kind: "client", name: "Sent twice" });
    await until("A pushed and lost the answer", async () => (await control(standin, "GET", "state")).extra.sync.dropPushAnswers === 0);
    for (const pc of [a, b, a, b]) await synced(pc);
    const after = [await a.command("dataCheck", {}), await b.command("dataCheck", {})];
    for (const check of after) assert.deepEqual(check.local, check.online);
    assert.deepEqual(after[0].local, after[1].local);
    assert.equal(after[1].local["party:client"], checkB.local["party:client"] + 1);

    // The server replaces the live sockets (4001): both come back, and a change on A reaches B
    // through its live notice, with no sync asked for on B.
    step("dropped answer survived");
    await until("both live channels open", async () => (await control(standin, "GET", "sync/state")).live.open === 2);
    const before = (await control(standin, "GET", "sync/state")).live.connects;
    assert.equal((await control(standin, "POST", "sync/live-close", { code: 4001, reason: "replaced" })).closed, 2);
    await until("both live channels back", async () => {
      const live = (await control(standin, "GET", "sync/state")).live;
      return live.open === 2 && live.connects >= before + 2;
    });
    await until("B hears the channel open", async () => (await b.query("syncStatus")).live === true);
    await a.command("partyCreate", { kind: "client", name: "Heard live" });
    await until(
      "A's new client on B without a sync asked on B",
      async () => (await b.command("dataCheck", {})).local["party:client"] === after[1].local["party:client"] + 1,
      30_000,
    );

    step("live channel back");
  } finally {
    await stopPc(b);
    await stopPc(a);
    for (const k of Object.keys(process.env)) if (!(k in saved)) delete process.env[k];
    Object.assign(process.env, saved);
    await standin.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});

// Clearing a PC of a shop that syncs gives it a new database with a default organization of
// its own; the live channel's greeting then starts a run that takes the shop's records whole
// in its place, as a joining PC does: one organization, the shop's counts, the same series.
test("a PC of a syncing shop that clears its records takes the shop's back", { timeout: 110_000 }, async () => {
  const standin = await startStandin();
  const scratch = mkdtempSync(join(tmpdir(), "vorn-two-pcs-clear-"));
  const saved = { ...process.env };
  let a;
  let b;
  try {
    a = await startPc(standin, scratch, "A", { create: true });
    const client = await a.command("partyCreate", { kind: "client", name: "Kamal Stores" });
    const pen = await a.command("productSave", { id: null, input: { name: "Pen", unit: "Pcs", saleRate: 5000, inventoryEnabled: false } });
    await invoice(a, client.id, pen.id, 5000);
    await synced(a);
    b = await startPc(standin, scratch, "B", { create: false });
    await until("B is in the shop", async () => (await b.query("syncStatus")).inShop === true, 30_000);
    await synced(b);
    const before = await invoice(b, client.id, pen.id, 5000);
    await synced(b);
    await synced(a);
    const statusB = await b.query("syncStatus");
    const shopNow = await a.command("dataCheck", {});
    const folder = (await invoke(b.host, b.worker.key, "backup_folder_default")).body.path;
    const copy = await invoke(b.host, b.worker.key, "backup_safety_copy", { folder, clear: true });
    assert.equal(copy.status, 200, JSON.stringify(copy.body));
    assert.deepEqual(await b.command("clearThisPc", { confirm: "CLEAR", onlyCopy: false }), { cleared: true });
    let seen = null;
    await until(
      "the shop's records back on B",
      async () => (seen = JSON.stringify((await b.command("dataCheck", {})).local)) === JSON.stringify(shopNow.local),
      30_000,
      () => `: B has ${seen}, the shop ${JSON.stringify(shopNow.local)}`,
    );
    assert.equal((await b.query("syncStatus")).series, statusB.series);
    // The numbers B gave before the clear are not given again.
    const after = await invoice(b, client.id, pen.id, 5000);
    assert.notEqual(after.number, before.number);
    assert.ok(after.number.includes(statusB.series), `${after.number} carries ${statusB.series}`);
  } finally {
    await stopPc(b);
    await stopPc(a);
    for (const k of Object.keys(process.env)) if (!(k in saved)) delete process.env[k];
    Object.assign(process.env, saved);
    await standin.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
