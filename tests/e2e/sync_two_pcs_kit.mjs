// What the sync tests with real PCs share: a PC is the real binary (headless, a folder of its
// own) signed in as the shop's owner on the stand-in, driven over its own /worker socket as
// the page would drive it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { followRedirects, invoke, openWorker, startHost, until } from "./host.mjs";

const OWNER = { email: "owner@shop.test", name: "Nimal" };

export async function control(standin, method, name, body) {
  const res = await fetch(`${standin.origin}/_control/${name}`, {
    method,
    headers: body ? { "Content-Type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  assert.equal(res.status, 200, `control ${name}`);
  return res.json();
}

// One PC: the binary on its own folder, its data open, signed in as the owner; `create` makes
// the shop, and `before` runs with the PC's data open before it signs in (the sign-in links
// the PC to the shop, which starts its setup at once). The test build's addresses are read
// from the environment at the start.
export async function startPc(standin, scratch, name, { create, before = async () => {} }) {
  const record = join(scratch, `${name}-opened.txt`);
  Object.assign(process.env, {
    VORN_TEST_OPENED_LINKS: record,
    VORN_TEST_API_ORIGIN: standin.origin,
    VORN_TEST_AUTH_URL: `${standin.origin}/oauth/authorize`,
    VORN_TEST_PROBE_URL: `${standin.origin}/`,
    VORN_TEST_PICTURE_ORIGIN: standin.origin,
  });
  const host = await startHost();
  const pc = { name, host };
  try {
    const worker = await openWorker(host);
    pc.worker = worker;
    worker.send({ kind: "start" });
    await worker.phase("open");
    pc.call = async (kind, op, args = {}) => {
      const reply = await worker.call(kind, op, args);
      if (!reply.ok) {
        const failure = new Error(`${name} ${op}: ${JSON.stringify(reply.error)}`);
        failure.code = reply.error?.code;
        throw failure;
      }
      return reply.value;
    };
    pc.command = (op, args) => pc.call("command", op, args);
    pc.query = (op, args) => pc.call("query", op, args);
    await before(pc);
    standin.standin.identities.push(OWNER);
    const signingIn = invoke(host, worker.key, "account_sign_in", {});
    await until(`${name}: the authorization page opened`, () => existsSync(record) && readFileSync(record, "utf8").includes("\n"));
    assert.equal((await followRedirects(readFileSync(record, "utf8").trim())).status, 200);
    assert.deepEqual((await signingIn).body, { ok: true });
    let state = (await invoke(host, worker.key, "account_state")).body;
    if (create) state = (await invoke(host, worker.key, "account_create_shop", { name: "Lanka Mart" })).body;
    assert.equal(state.gate, "app", `${name} signed in to the shop`);
    pc.link = { approved: true, shopId: state.shop.id, staff: false, memberId: null };
    return pc;
  } catch (e) {
    pc.worker?.close();
    await host.stop().catch(() => {});
    throw e;
  }
}

export async function stopPc(pc) {
  if (!pc) return;
  pc.worker?.close();
  await pc.host.stop();
}

export async function invoice(pc, party, product, rate) {
  const id = await pc.command("createDraft", {
    input: {
      type: "invoice", partyId: party, issueDate: "2026-03-02", discountLevel: "overall", note: "",
      lines: [{ productId: product, description: "Pens", qty: 2000, rate, taxIds: [] }],
    },
  });
  return { id, number: await pc.command("docIssue", { id }) };
}

// Syncs now until the run answers synced (a timed run of the PC's own may be going).
export async function synced(pc) {
  await until(`${pc.name} synced`, async () => (await pc.command("syncNow", {}).catch(() => null))?.kind === "synced");
}


// The rows of `sql` in the PC's database file, read beside the running host.
export function rowsOf(pc, sql) {
  const out = execFileSync("sqlite3", ["-readonly", "-json", join(pc.host.folder, "db", "vorn.db"), sql]).toString().trim();
  return out === "" ? [] : JSON.parse(out);
}
