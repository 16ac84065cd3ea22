// Three PCs of one shop over the real transport, each the real binary on the stand-in: a
// seeded run of a few hundred random operations (new clients, new products, renames and
// price changes on whichever PC has the product, syncs on any PC, push answers the shop
// applies but never sends) while the PCs' own timers and live notices sync as they will.
// Once every PC has synced with nothing left to send, the products and parties read the same
// on every PC and online, and no record is there twice. VORN_SYNC_SEED replays a run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandin } from "../standin/server.mjs";
import { until } from "./host.mjs";
import { control, rowsOf, startPc, stopPc, synced } from "./sync_two_pcs_kit.mjs";

const OPERATIONS = 240;

// mulberry32: a small seeded generator, so that a failing run can be replayed.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PRODUCTS = "SELECT id, name, sale_rate FROM product ORDER BY id";
const PARTIES = "SELECT id, kind, name FROM party ORDER BY id";


test("three PCs, random work and syncs: one shop on every PC", { timeout: 90_000 }, async () => {
  const seed = Number(process.env.VORN_SYNC_SEED ?? Date.now() % 100_000);
  console.log(`# seed ${seed}`);
  const random = generator(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const standin = await startStandin();
  const scratch = mkdtempSync(join(tmpdir(), "vorn-three-pcs-"));
  const saved = { ...process.env };
  const pcs = [];
  try {
    for (const name of ["A", "B", "C"]) {
      const pc = await startPc(standin, scratch, name, { create: name === "A" });
      pcs.push(pc);
      // A starts the shop; B and C hold nothing of their own and join it at once, in the setup
      // their sign-in starts.
      await until(`${name} in the shop`, async () => (await pc.query("syncStatus")).inShop === true, 30_000);
    }

    const products = [];
    let made = 0;
    let dropped = 0;
    for (let step = 0; step < OPERATIONS; step++) {
      const pc = pick(pcs);
      const roll = random();
      try {
        if (roll < 0.2) {
          await pc.command("partyCreate", { kind: pick(["client", "supplier"]), name: `Party ${seed}-${++made}` });
        } else if (roll < 0.4) {
          products.push((await pc.command("productSave", { id: null, input: { name: `Product ${seed}-${++made}`, unit: "Pcs", inventoryEnabled: false } })).id);
        } else if (roll < 0.55 && products.length) {
          await pc.command("productSave", { id: pick(products), input: { name: `Renamed ${seed}-${++made}` } });
        } else if (roll < 0.7 && products.length) {
          await pc.command("productSave", { id: pick(products), input: { saleRate: 100 * Math.floor(random() * 1000) } });
        } else if (roll < 0.95) {
          await pc.command("syncNow", {});
        } else {
          await control(standin, "POST", "sync/drop-push-answer", { times: 1 });
          dropped += 1;
        }
      } catch (e) {
        // A product this PC has not heard of yet, or a sync whose answer was lost: the
        // work goes on, and the end shows whether anything was lost or doubled.
        if (!/productSave|syncNow/.test(e.message)) throw e;
      }
    }

    // Everyone syncs until a full round finds nothing to send and every PC counts what the
    // shop online counts.
    await until(
      "every PC in step",
      async () => {
        for (const pc of pcs) await synced(pc);
        for (const pc of pcs) await synced(pc);
        const statuses = await Promise.all(pcs.map((pc) => pc.query("syncStatus")));
        if (statuses.some((s) => s.pending !== 0)) return false;
        const checks = await Promise.all(pcs.map((pc) => pc.command("dataCheck", {})));
        return checks.every((c) => c.error === null && JSON.stringify(c.local) === JSON.stringify(c.online));
      },
      60_000,
    );
    // The files are read once every PC has stopped: a running worker holds its file alone.
    for (const pc of pcs) {
      pc.worker.close();
      await pc.host.stop({ keepFolder: true });
      pc.stopped = true;
    }
    const dumps = pcs.map((pc) => JSON.stringify([rowsOf(pc, PRODUCTS), rowsOf(pc, PARTIES)]));
    for (const [i, dump] of dumps.entries()) assert.equal(dump, dumps[0], `${pcs[i].name} holds what A holds`);
    const products0 = rowsOf(pcs[0], PRODUCTS);
    const parties0 = rowsOf(pcs[0], PARTIES);
    assert.equal(new Set(products0.map((p) => p.name)).size, products0.length, "no product twice");
    assert.equal(new Set(parties0.map((p) => `${p.kind} ${p.name}`)).size, parties0.length, "no party twice");
    assert.equal(products0.length, products.length);
    console.log(`# ${products.length} products, ${parties0.length} parties, ${dropped} push answers dropped`);
  } finally {
    for (const pc of pcs.reverse()) {
      if (!pc.stopped) await stopPc(pc).catch((e) => console.log(`# ${e.message}`));
      rmSync(pc.host.folder, { recursive: true, force: true });
    }
    for (const k of Object.keys(process.env)) if (!(k in saved)) delete process.env[k];
    Object.assign(process.env, saved);
    await standin.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
