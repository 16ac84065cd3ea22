// The host's file stores through the real binary: the mirror commands over the bridge, and
// the last safety copy the host takes itself when it is stopped with no page left to do it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode, openWorker } from "./host.mjs";

// The safety copies are the owner's: the host lets the page's key write and read them once
// the shop is open, here one without staff accounts. Answers the key.
async function openShop(host) {
  const worker = await openWorker(host);
  worker.send({ kind: "start" });
  await worker.phase("open");
  return worker.key;
}

async function raw(host, key, command, body, headers) {
  const res = await fetch(`${host.origin}/ipc/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/octet-stream", ...headers },
    body,
  });
  const type = res.headers.get("content-type") ?? "";
  return { status: res.status, body: type.startsWith("application/json") ? await res.json() : await res.text() };
}

function database(size) {
  const bytes = new Uint8Array(size).fill(7);
  bytes.set(new TextEncoder().encode("SQLite format 3\0"));
  return bytes;
}

test("mirror copies are written, listed and read back through the bridge", async () => {
  const host = await startHost();
  try {
    const body = { key: await openShop(host) };
    const bytes = database(4096);
    const sha = createHash("sha256").update(bytes).digest("hex");
    const written = await raw(host, body.key, "mirror_write", bytes, { "x-sha256": sha.toUpperCase(), "x-migration": "+42" });
    assert.equal(written.status, 200, JSON.stringify(written.body));
    assert.equal(written.body.name, "vorn-1.db");
    assert.equal(written.body.sha256, sha);
    assert.equal(written.body.migration, 42);
    const bad = await raw(host, body.key, "mirror_write", bytes.slice(0, 99), { "x-sha256": sha, "x-migration": "1" });
    assert.equal(bad.body, "the bytes are not a SQLite database");

    const read = await fetch(`${host.origin}/ipc/mirror_read`, {
      method: "POST",
      headers: { Authorization: `Bearer ${body.key}`, "Content-Type": "application/json" },
      body: JSON.stringify({ name: "vorn-1.db" }),
    });
    assert.deepEqual(new Uint8Array(await read.arrayBuffer()), bytes);
    assert.ok(existsSync(join(host.folder, "mirror", "index.json")));
  } finally {
    await host.stop();
  }
});

test("a large copy is written through a temporary file that goes away, and so do leftovers", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-e2e-"));
  writeFileSync(join(home, ".request-body-left"), "from a process that died");
  const host = await startHost({ home });
  try {
    const body = { key: await openShop(host) };
    assert.equal(existsSync(join(home, ".request-body-left")), false);
    const bytes = database(60 * 1024 * 1024);
    bytes[bytes.length - 1] = 9;
    const sha = createHash("sha256").update(bytes).digest("hex");
    const written = await raw(host, body.key, "mirror_write", bytes, { "x-sha256": sha, "x-migration": "3" });
    assert.equal(written.status, 200, JSON.stringify(written.body));
    assert.equal(written.body.size, bytes.length);
    const copy = readFileSync(join(home, "mirror", written.body.name));
    assert.equal(createHash("sha256").update(copy).digest("hex"), sha);
    // A copy whose digest does not match is refused from the spooled bytes too.
    const wrong = await raw(host, body.key, "mirror_write", bytes, { "x-sha256": "0".repeat(64), "x-migration": "3" });
    assert.equal(wrong.status, 400);
    // The temporary file goes once the command's task has let the call go, just after the answer.
    const spooled = () => readdirSync(home).filter((f) => f.startsWith(".request-body-"));
    for (let i = 0; i < 100 && spooled().length > 0; i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(spooled(), []);
  } finally {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("a change the page never copied is copied by the host when it is stopped", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
    ws.binaryType = "arraybuffer";
    const inbox = [];
    ws.onmessage = (m) => inbox.push(decode(new Uint8Array(m.data)));
    await new Promise((resolve, reject) => {
      ws.onopen = resolve;
      ws.onerror = () => reject(new Error("worker socket refused"));
    });
    const waitFor = async (pred) => {
      for (let i = 0; i < 200; i++) {
        const found = inbox.find(pred);
        if (found) return found;
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error("no such message from the worker");
    };
    ws.send(encode({ kind: "start" }));
    await waitFor((m) => m.kind === "state" && m.state.phase === "open");
    ws.send(encode({ kind: "command", id: 1, name: "settingsSave", args: { patch: { warrantyExpiryDays: 30 } } }));
    const reply = await waitFor((m) => m.kind === "reply" && m.id === 1);
    assert.equal(reply.ok, true, JSON.stringify(reply.error));
    ws.close();
  } finally {
    await host.stop({ keepFolder: true });
  }
  const index = JSON.parse(readFileSync(join(host.folder, "mirror", "index.json"), "utf8"));
  assert.equal(index.length, 1);
  assert.ok(existsSync(join(host.folder, "mirror", index[0].name)));
  rmSync(host.folder, { recursive: true, force: true });
});
