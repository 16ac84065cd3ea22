// The app lock as the host keeps it: while it is engaged the data worker refuses every
// command whatever the page does; the wrong-PIN count and the lockout outlive a restart of
// the host; and a damaged lock record locks rather than unlocks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode, invoke } from "./host.mjs";

// Opens the worker socket, starts the database, and answers one command's reply.
async function workerCommand(host, key, name, args) {
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${key}`]);
  ws.binaryType = "arraybuffer";
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no reply to ${name}`)), 20000);
      ws.onerror = () => reject(new Error("worker socket refused"));
      ws.onopen = () => ws.send(encode({ kind: "start" }));
      ws.onmessage = (m) => {
        const msg = decode(new Uint8Array(m.data));
        if (msg.kind === "state" && msg.state.phase === "open") {
          ws.send(encode({ kind: "command", id: 1, name, args }));
        } else if (msg.kind === "reply" && msg.id === 1) {
          clearTimeout(timer);
          resolve(msg);
        }
      };
    });
  } finally {
    ws.close();
  }
}

async function started(home) {
  const host = await startHost({ home });
  const { body } = await exchangeCode(host);
  const call = async (command, args = {}) => {
    const { status, body: answer } = await invoke(host, body.key, command, args);
    return { status, answer };
  };
  const save = () => workerCommand(host, body.key, "settingsSave", { patch: { taxIdLabel: "VAT" } });
  return { host, call, save };
}

test("the host keeps the app lock across restarts and a damaged record locks", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-e2e-lock-"));
  try {
    let shop = await started(home);
    assert.equal((await shop.save()).ok, true);
    assert.equal((await shop.call("app_lock_enable", { pin: "1234", hint: " back room " })).answer.enabled, true);
    assert.equal((await shop.call("app_lock_engage")).answer.locked, true);
    const refused = await shop.save();
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "lock.app_locked");
    for (let left = 4; left >= 1; left--) {
      assert.deepEqual((await shop.call("app_lock_verify", { pin: "0000" })).answer, {
        ok: false,
        reason: "wrong",
        attemptsLeft: left,
      });
    }
    assert.equal((await shop.call("app_lock_verify", { pin: "0000" })).answer.reason, "locked");
    assert.equal((await shop.call("app_lock_verify", { pin: "1234" })).answer.reason, "locked");
    await shop.host.stop();

    // A restart: locked at once, and the lockout still refuses the right PIN.
    shop = await started(home);
    assert.deepEqual((await shop.call("app_lock_state")).answer, {
      enabled: true,
      hint: "back room",
      pinLength: 4,
      locked: true,
    });
    const again = (await shop.call("app_lock_verify", { pin: "1234" })).answer;
    assert.equal(again.reason, "locked");
    assert.ok(again.retryInMs > 0 && again.retryInMs <= 300000, String(again.retryInMs));
    assert.equal((await shop.save()).error.code, "lock.app_locked");
    // The page can neither read nor replace the lock record.
    assert.notEqual((await shop.call("secure_get", { key: "vorn.app-lock.v1" })).status, 200);
    assert.notEqual((await shop.call("secure_delete", { key: "vorn.app-lock.v1" })).status, 200);
    await shop.host.stop();

    // A damaged record: still locked, no PIN opens it, the worker still refuses.
    writeFileSync(join(home, "secure", "vorn.app-lock.v1.dat"), "not a sealed record");
    shop = await started(home);
    const state = (await shop.call("app_lock_state")).answer;
    assert.equal(state.enabled, true);
    assert.equal(state.locked, true);
    assert.equal((await shop.call("app_lock_verify", { pin: "1234" })).answer.ok, false);
    assert.equal((await shop.save()).error.code, "lock.app_locked");
    await shop.host.stop();
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
