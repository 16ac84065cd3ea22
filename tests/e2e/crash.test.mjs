// The host killed with SIGKILL in the middle of a stream of mixed writing commands (payment
// methods, products, terms texts), again and again on one shop folder: every start opens the
// data without recovery (the worker's integrity check passes), SQLite's own check of the
// file passes, and every command that was answered before a kill is in the data.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode } from "./host.mjs";

// 200 kills in all, taken on four shop folders at once: one start of the sanitized binary
// costs about two seconds, and four lanes keep the whole run to a few minutes.
const LANES = 4;
const ROUNDS_PER_LANE = 50;
const IN_FLIGHT = 4;

// SQLite's command-line shell checks the files; scripts/install-deps.sh installs it (the
// Debian package sqlite3). Without it this test cannot show what it claims: it fails.
function requireSqliteCli() {
  try {
    execFileSync("sqlite3", ["-version"], { stdio: "ignore" });
  } catch (e) {
    throw new Error(`the sqlite3 command is needed for the integrity check (run scripts/install-deps.sh): ${e.message}`);
  }
}

// SQLite's own integrity check of the files as the kill left them, on a copy so that the
// next start finds them untouched.
function integrityOfCopy(home) {
  const scratch = mkdtempSync(join(tmpdir(), "vorn-crash-check-"));
  try {
    for (const suffix of ["", "-wal"]) {
      const from = join(home, "db", `vorn.db${suffix}`);
      if (existsSync(from)) copyFileSync(from, join(scratch, `vorn.db${suffix}`));
    }
    return execFileSync("sqlite3", [join(scratch, "vorn.db"), "PRAGMA integrity_check;"]).toString().trim();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

async function openWorker(host) {
  const { body } = await exchangeCode(host);
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
  ws.binaryType = "arraybuffer";
  const listeners = new Set();
  ws.onmessage = (m) => {
    const msg = decode(new Uint8Array(m.data));
    for (const listener of [...listeners]) listener(msg);
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error("worker socket refused"));
  });
  const phases = [];
  let opened;
  const open = new Promise((resolve) => (opened = resolve));
  const replies = new Map();
  listeners.add((msg) => {
    if (msg.kind === "state") {
      phases.push(msg.state.phase);
      if (msg.state.phase === "open") opened(msg.state);
    } else if (msg.kind === "reply") {
      replies.get(msg.id)?.(msg);
      replies.delete(msg.id);
    }
  });
  let nextId = 1;
  return {
    phases,
    open,
    start: () => ws.send(encode({ kind: "start" })),
    call(kind, name, args) {
      const id = nextId++;
      const reply = new Promise((resolve) => replies.set(id, resolve));
      ws.send(encode({ kind, id, name, args }));
      return reply;
    },
    close: () => ws.close(),
  };
}

async function within(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no ${what} in ${ms} ms`)), ms)));
  try {
    return await Promise.race([promise, limit]);
  } finally {
    clearTimeout(timer);
  }
}

async function openShop(home) {
  const host = await startHost({ home });
  const worker = await openWorker(host);
  worker.start();
  const state = await within(worker.open, 60000, "open phase");
  return { host, worker, state };
}

// The writes of the stream, taken in turn; each answers what a later look-up finds again.
const WRITES = [
  (worker, tag) => worker.call("command", "paymentMethodCreate", { name: `Crash ${tag}`, kind: "other" }).then((r) => ({ r, kind: "method", key: `Crash ${tag}` })),
  (worker, tag) => worker.call("command", "productSave", { id: null, input: { name: `Crash product ${tag}`, unit: "Pcs", inventoryEnabled: true } }).then((r) => ({ r, kind: "product", key: r.value?.id })),
  (worker, tag) => worker.call("command", "termSave", { id: null, text: `Crash terms ${tag}` }).then((r) => ({ r, kind: "terms", key: `Crash terms ${tag}` })),
];

// What the shop holds of the answered writes: the keys of `answered` that it is missing.
async function missingFrom(worker, answered, productIds) {
  const methods = new Set((await worker.call("query", "paymentMethodList", { archived: true })).value.map((m) => m.name));
  const terms = new Set((await worker.call("query", "termList", {})).value.map((t) => t.text));
  const missing = [];
  for (const name of answered.method) if (!methods.has(name)) missing.push(name);
  for (const text of answered.terms) if (!terms.has(text)) missing.push(text);
  for (const id of productIds) {
    const form = await worker.call("query", "productForm", { id });
    if (!form.ok) missing.push(`product ${id}`);
  }
  return missing;
}

// One shop folder killed `rounds` times; answers the keys of what was answered and what of
// it the shop still holds at the end.
async function lane(rounds, id) {
  const home = mkdtempSync(join(tmpdir(), "vorn-crash-"));
  const answered = { method: new Set(), product: new Set(), terms: new Set() };
  try {
    let lastRound = [];
    for (let round = 0; round < rounds; round++) {
      const where = `lane ${id}, round ${round}`;
      const { host, worker, state } = await openShop(home);
      // The integrity check on opening passed: no recovery, no damage.
      assert.deepEqual(worker.phases, ["opening", "open"], `${where}: ${worker.phases.join(", ")}`);
      assert.equal(state.recoveredFrom, null);
      // Every list is checked whole; products answered in the round before are looked up.
      const missing = await missingFrom(worker, answered, lastRound);
      assert.deepEqual(missing, [], `${where}: answered, then lost`);

      // A stream of mixed saves, a few in flight at once; SIGKILL at a random moment.
      let stop = false;
      let made = 0;
      const thisRound = [];
      const writer = async () => {
        while (!stop) {
          const n = made++;
          const { r, kind, key } = await WRITES[n % WRITES.length](worker, `${id}-${round}-${n}`);
          if (stop) break;
          assert.equal(r.ok, true, JSON.stringify(r.error));
          answered[kind].add(key);
          if (kind === "product") thisRound.push(key);
        }
      };
      const writers = Array.from({ length: IN_FLIGHT }, writer);
      await new Promise((r) => setTimeout(r, 100 + Math.random() * 600));
      const exited = new Promise((r) => host.child.once("exit", r));
      // What was answered up to here must survive; replies racing the kill may or may not.
      stop = true;
      host.child.kill("SIGKILL");
      await exited;
      worker.close();
      await Promise.race([Promise.all(writers), new Promise((r) => setTimeout(r, 200))]);
      assert.equal(integrityOfCopy(home), "ok", where);
      lastRound = thisRound;
    }
    const { host, worker } = await openShop(home);
    const missing = await missingFrom(worker, answered, answered.product);
    worker.close();
    await host.stop();
    return { answered, missing };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

test("kill -9 during a stream of commands never loses an answered command or damages the file", async (t) => {
  requireSqliteCli();
  const began = Date.now();
  const lanes = await Promise.all(Array.from({ length: LANES }, (_, id) => lane(ROUNDS_PER_LANE, id)));
  const count = (kind) => lanes.reduce((sum, l) => sum + l.answered[kind].size, 0);
  const total = count("method") + count("product") + count("terms");
  const missing = lanes.flatMap((l) => l.missing);
  t.diagnostic(
    `${LANES * ROUNDS_PER_LANE} rounds in ${Math.round((Date.now() - began) / 1000)} s: ${total} commands ` +
      `answered (${count("method")} payment methods, ${count("product")} products, ${count("terms")} terms), ` +
      `${missing.length} missing`,
  );
  assert.deepEqual(missing, [], "answered, then lost");
  for (const l of lanes) {
    const answered = l.answered.method.size + l.answered.product.size + l.answered.terms.size;
    assert.ok(answered >= ROUNDS_PER_LANE, `only ${answered} commands were answered on one folder`);
  }
});
