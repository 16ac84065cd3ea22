// Service work as a cashier meets it over the page's own worker socket: every write of builds,
// repairs, CCTV projects and warranty that the cashier's role does not hold is refused by the
// worker itself, whatever the page shows, and the shop's file reads the same afterwards. The
// shop holds one of everything to refuse on: a draft and a sold build, a repair job with an
// advance and a delivered one, a project with a send, a cover with an open claim and a
// supplier claim.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startHost, openWorker } from "./host.mjs";

async function value(worker, kind, name, args = {}) {
  const reply = await worker.call(kind, name, args);
  if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

// Every row of every table, as sqlite3 prints the file: read beside the running host.
const dump = (db) => execFileSync("sqlite3", ["-readonly", db, ".dump"], { maxBuffer: 256 << 20 }).toString();

async function serviceShop(worker) {
  const ok = (name, args) => value(worker, "command", name, args);
  const today = localToday();
  await ok("settingsSave", { patch: { repairsEnabled: true, cctvEnabled: true, buildsEnabled: true } });
  const client = await ok("partyCreate", { kind: "client", name: "Kamal Perera", phone: "0771234567" });
  const supplier = await ok("partyCreate", { kind: "supplier", name: "Lanka Computer Traders" });
  const phone = await ok("productSave", {
    id: null,
    input: { name: "Phone X", unit: "Pcs", inventoryEnabled: true, allowFraction: false, trackSerials: true, warrantyValue: 12, warrantyUnit: "months" },
  });
  const cable = await ok("productSave", {
    id: null,
    input: { name: "HDMI cable", unit: "Pcs", inventoryEnabled: true, allowFraction: false, warrantyValue: 6, warrantyUnit: "months" },
  });
  const line = (product, qty, rate, extra = {}) => ({ productId: product.id, description: product.id, qty: qty * 1000, rate, taxIds: [], ...extra });
  const draft = (type, party, lines) =>
    ok("createDraft", { input: { type, partyId: party.id, issueDate: today, discountLevel: "overall", lines } });
  const purchase = await draft("purchase", supplier, [line(phone, 3, 4500000, { serials: ["PX-1", "PX-2", "PX-3"] }), line(cable, 20, 50000)]);
  await ok("docIssue", { id: purchase });
  const serialId = async (text) => (await value(worker, "query", "serialLookup", { text, limit: 5 })).rows[0].id;

  // A sold phone: its cover with an open claim.
  const invoice = await draft("invoice", client, [line(phone, 1, 6000000, { serialIds: [await serialId("PX-1")] })]);
  await ok("docIssue", { id: invoice });
  const cover = (await value(worker, "query", "claimFind", { search: "PX-1" })).rows[0];
  const claim = await ok("claimOpen", { coverId: cover.id, issue: "Not charging" });
  const supplierClaim = await ok("supplierClaimOpen", { productId: cable.id, supplierId: supplier.id, issue: "Loose plug", qty: 1000 });

  // A draft build, and a sold one.
  const part = (product, qty, unitPrice) => ({ productId: product.id, qty: qty * 1000, unitPrice });
  const draftBuild = await ok("buildSave", { id: null, input: { name: "Office PC", partyId: client.id, builtOn: today, parts: [part(cable, 2, 80000)] } });
  const soldBuild = await ok("buildSave", { id: null, input: { name: "Gaming PC", partyId: client.id, builtOn: today, parts: [part(cable, 1, 80000)] } });
  const buildInvoice = (await ok("buildSell", { id: soldBuild.id, partyId: client.id })).documentId;
  await ok("docIssue", { id: buildInvoice });

  // A job with an advance, and a delivered one.
  const job = await ok("repairCreate", { input: { partyId: client.id, deviceType: "laptop", brand: "Dell" }, advance: { amount: 50000 } });
  const advance = (await value(worker, "query", "repairJob", { id: job.id })).advances[0];
  const deliveredJob = await ok("repairCreate", { input: { partyId: client.id, deviceType: "phone" } });
  await ok("repairStatus", { id: deliveredJob.id, status: "delivered" });

  // A project with its items at the site.
  const project = await ok("cctvCreate", {
    input: { name: "Shop cameras", partyId: client.id, items: [{ productId: cable.id, qty: 4000, rate: 80000 }] },
  });
  await ok("cctvSend", { id: project.id });
  const entry = (await value(worker, "query", "cctvProject", { id: project.id })).entries[0];

  return { client, supplier, cable, cover, claim, supplierClaim, draftBuild, soldBuild, buildInvoice, job, advance, deliveredJob, project, entry };
}

test("a cashier's socket: each service write the role does not hold is refused, and the shop's file is unchanged", async () => {
  const host = await startHost();
  const worker = await openWorker(host);
  try {
    worker.send({ kind: "start" });
    await worker.phase("open");
    await value(worker, "command", "staffSetPin", { id: null, pin: "9876" });
    const cashier = await value(worker, "command", "staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    const s = await serviceShop(worker);
    await value(worker, "command", "staffSwitch", { id: cashier.id, pin: "1234" });

    const denied = "permission.denied";
    const cases = [
      ["buildVoid", { id: s.draftBuild.id }, denied],
      ["buildRestore", { id: s.draftBuild.id }, denied],
      ["buildVoidSale", { documentId: s.buildInvoice }, denied],
      // A plain return is the cashier's; sending the units back as faulty stock is not.
      ["buildReturn", { id: s.soldBuild.id, mode: "all", issue: true, faulty: { writeOff: true } }, denied],
      ["repairAdvanceReverse", { id: s.job.id, paymentId: s.advance.id }, denied],
      ["repairDelete", { id: s.deliveredJob.id }, denied],
      // Taking a delivered job back needs the right to void; without it the move is refused.
      ["repairStatus", { id: s.deliveredJob.id, status: "ready" }, "repair.invalid_move"],
      ["cctvUndo", { id: s.project.id, entryId: s.entry.entryId }, denied],
      ["cctvCancel", { id: s.project.id }, denied],
      ["cctvDelete", { id: s.project.id }, denied],
      ["claimOpen", { coverId: s.cover.id, issue: "Cracked screen" }, denied],
      ["claimResolve", { id: s.claim.id, resolution: { outcome: "repaired" } }, denied],
      ["claimNote", { id: s.claim.id, text: "Customer called" }, denied],
      ["supplierClaimOpen", { productId: s.cable.id, supplierId: s.supplier.id, issue: "Bent pins", qty: 1000 }, denied],
      ["supplierClaimResolve", { id: s.supplierClaim.id, resolution: { outcome: "repaired" } }, denied],
    ];
    const db = join(host.folder, "db", "vorn.db");
    const before = dump(db);
    for (const [name, args, code] of cases) {
      const reply = await worker.call("command", name, args);
      assert.deepEqual([name, reply.ok, reply.error?.code], [name, false, code]);
    }
    // The page's reads behind the same gates: finding a cover and the supplier claim form.
    for (const [name, args] of [
      ["claimFind", { search: "PX-1" }],
      ["supplierClaimForm", { productId: s.cable.id }],
    ]) {
      const reply = await worker.call("query", name, args);
      assert.deepEqual([name, reply.ok, reply.error?.code], [name, false, denied]);
    }
    assert.equal(dump(db), before);

    // What the role does hold still answers it: the jobs and the claim are read as before.
    const job = await value(worker, "query", "repairJob", { id: s.job.id });
    assert.deepEqual([job.advances.length, job.job.status], [1, "received"]);
    assert.equal((await value(worker, "query", "claimDetail", { id: s.claim.id })).outcome, "open");
  } finally {
    worker.close();
    await host.stop();
  }
});
