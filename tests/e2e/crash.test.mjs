// The host killed with SIGKILL in the middle of a stream of writing commands, again and
// again on one shop folder: every start opens the data without recovery (the worker's
// integrity check passes), SQLite's own check of the file passes, and every command that
// was answered before a kill is in the data.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode } from "./host.mjs";

const ROUNDS = 20;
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
  const state = await within(worker.open, 20000, "open phase");
  return { host, worker, state };
}

test("kill -9 during a stream of commands never loses an answered command or damages the file", async () => {
  requireSqliteCli();
  const home = mkdtempSync(join(tmpdir(), "vorn-crash-"));
  const answered = new Set();
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const { host, worker, state } = await openShop(home);
      // The integrity check on opening passed: no recovery, no damage.
      assert.deepEqual(worker.phases, ["opening", "open"], `round ${round}: ${worker.phases.join(", ")}`);
      assert.equal(state.recoveredFrom, null);
      const names = (await worker.call("query", "paymentMethodList", { archived: true })).value.map((m) => m.name);
      for (const name of answered) assert.ok(names.includes(name), `round ${round}: ${name} was answered, then lost`);

      // A stream of saves, a few in flight at once; SIGKILL at a random moment.
      let stop = false;
      let made = 0;
      const writer = async () => {
        while (!stop) {
          const name = `Crash ${round}-${made++}`;
          const reply = await worker.call("command", "paymentMethodCreate", { name, kind: "other" });
          if (stop) break;
          assert.equal(reply.ok, true, JSON.stringify(reply.error));
          answered.add(name);
        }
      };
      const writers = Array.from({ length: IN_FLIGHT }, writer);
      await new Promise((r) => setTimeout(r, 40 + Math.random() * 260));
      const exited = new Promise((r) => host.child.once("exit", r));
      // What was answered up to here must survive; replies racing the kill may or may not.
      stop = true;
      host.child.kill("SIGKILL");
      await exited;
      worker.close();
      await Promise.race([Promise.all(writers), new Promise((r) => setTimeout(r, 200))]);
      assert.equal(integrityOfCopy(home), "ok", `round ${round}`);
    }
    const { host, worker } = await openShop(home);
    const names = (await worker.call("query", "paymentMethodList", { archived: true })).value.map((m) => m.name);
    for (const name of answered) assert.ok(names.includes(name), `${name} was answered, then lost`);
    assert.ok(answered.size >= ROUNDS, `only ${answered.size} commands were answered`);
    worker.close();
    await host.stop();
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
