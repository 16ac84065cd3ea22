// The real binary against hostile local clients: messages nested deep enough to overflow a
// recursive reader are refused and the next call answers; a crowd of idle connections
// without a key cannot take the descriptors a page needs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import net from "node:net";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode, invoke, openWorker } from "./host.mjs";

function socketClient(url, protocols, binary) {
  const ws = new WebSocket(url, protocols);
  ws.binaryType = "arraybuffer";
  const inbox = [];
  const waiters = [];
  ws.onmessage = (m) => {
    const msg = binary ? decode(new Uint8Array(m.data)) : JSON.parse(m.data);
    const w = waiters.shift();
    if (w) w(msg);
    else inbox.push(msg);
  };
  const opened = new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error(`${url} refused`));
  });
  return opened.then(() => ({
    ws,
    send: (m) => ws.send(m),
    next: () =>
      inbox.length
        ? Promise.resolve(inbox.shift())
        : new Promise((resolve, reject) => {
            const t = setTimeout(() => reject(new Error("no message")), 15000);
            waiters.push((m) => {
              clearTimeout(t);
              resolve(m);
            });
          }),
    closed: () => ws.readyState >= 2,
  }));
}

test("messages nested beyond the limit are refused on every reader and the next call answers", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const key = body.key;
    const socketUrl = (path) => `${host.origin.replace("http", "ws")}${path}`;

    // /worker: a frame of 200,000 nested arrays, then a query whose arguments nest 1,000 deep.
    const worker = await socketClient(socketUrl("/worker"), ["vorn.v1", `key.${key}`], true);
    assert.equal((await worker.next()).kind, "manifest");
    const deep = new Uint8Array(200_001).fill(0x91);
    deep[200_000] = 0xc0;
    worker.send(deep);
    let args = null;
    for (let i = 0; i < 1000; i++) args = [args];
    worker.send(encode({ kind: "query", id: 7, name: "settingsGet", args }, { maxDepth: 2000 }));
    const refused = await worker.next();
    assert.equal(refused.kind, "reply");
    assert.equal(refused.id, 7);
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "ipc.bad_args");
    assert.match(refused.error.message, /deeper than 64/);
    // The socket still carries the protocol: the database opens and a query answers.
    worker.send(encode({ kind: "start" }));
    worker.send(encode({ kind: "query", id: 8, name: "noSuchQuery", args: {} }));
    let msg;
    while ((msg = await worker.next()).kind !== "reply");
    assert.equal(msg.id, 8);
    assert.equal(msg.error.code, "registry.unknown");

    // /events: an emit whose payload nests 100,000 deep, then one the listener receives as sent.
    const events = await socketClient(socketUrl("/events"), ["vorn.v1", `key.${key}`], false);
    events.send(JSON.stringify({ op: "listen", event: "probe" }));
    events.send(`{"op":"emit","event":"probe","payload":${"[".repeat(100_000)}${"]".repeat(100_000)}}`);
    assert.match((await events.next()).error, /deeper than 64/);
    const payloadText = '{"total" : 1.50, "lines":[ {"name":"Tea"} ]}';
    events.send(`{"op":"emit","event":"probe","payload":${payloadText}}`);
    const delivered = await new Promise((resolve) => {
      events.ws.onmessage = (m) => resolve(m.data);
    });
    assert.equal(delivered, `{"event":"probe","payload":${payloadText}}`);

    // /ipc named arguments and the pages' storage.
    const nested = `{"a":${"[".repeat(10_000)}${"]".repeat(10_000)}}`;
    let res = await fetch(`${host.origin}/ipc/device_name`, {
      method: "POST",
      headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
      body: nested,
    });
    assert.deepEqual([res.status, await res.text()], [400, "ipc.bad_args"]);
    res = await fetch(`${host.origin}/host/storage`, {
      method: "POST",
      headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
      body: `{"set":${nested}}`,
    });
    assert.deepEqual([res.status, await res.text()], [400, "storage.invalid"]);
    const name = await invoke(host, key, "device_name");
    assert.equal(name.status, 200);
    assert.equal(typeof name.body, "string");
    assert.equal(worker.closed(), false);
    worker.ws.close();
    events.ws.close();
  } finally {
    await host.stop();
  }
});

function openFiles(pid) {
  return readdirSync(`/proc/${pid}/fd`).length;
}

test("1,100 idle connections without a key leave room for a call, and the open-file limit is raised", async () => {
  // A soft limit of 1,024 as desktop sessions give, under a higher hard limit.
  const host = await startHost({ wrap: ["prlimit", "--nofile=1024:4096", "--"] });
  const idle = [];
  try {
    const limits = readFileSync(`/proc/${host.child.pid}/limits`, "utf8");
    assert.match(limits, /Max open files\s+4096\s+4096/);
    const { body } = await exchangeCode(host);
    const { port } = new URL(host.origin);
    for (let i = 0; i < 1100; i++) {
      const socket = net.connect({ host: "127.0.0.1", port: Number(port) });
      socket.on("error", () => {});
      idle.push(socket);
      await new Promise((resolve) => {
        socket.once("connect", resolve);
        socket.once("close", resolve);
      });
    }
    // A page's call still answers while they are held.
    const name = await invoke(host, body.key, "device_name");
    assert.equal(name.status, 200);
    // The host holds only a bounded number of them: far fewer descriptors than connections.
    assert.ok(openFiles(host.child.pid) < 400, `the host holds ${openFiles(host.child.pid)} descriptors`);
    // Those it kept are closed when no request head comes.
    const last = idle.at(-1);
    if (!last.destroyed) await new Promise((resolve) => last.once("close", resolve));
    assert.equal(last.destroyed, true);
  } finally {
    for (const s of idle) s.destroy();
    await host.stop();
  }
});

test("arguments of the wrong type answer ipc.bad_args, never the JSON library's text", async () => {
  const host = await startHost();
  try {
    // The shop is open (the owner's commands ask its staff rules before reading anything).
    const worker = await openWorker(host);
    worker.send({ kind: "start" });
    await worker.phase("open");
    const body = { key: worker.key };
    // A command that declares its arguments names the field.
    const named = (field) => `ipc.bad_args: "${field}" has the wrong type`;
    const cases = [
      ["secure_get", { key: 5 }, named("key")],
      ["secure_set", { key: "k", value: ["v"] }, named("value")],
      ["image_present", { names: "a.png" }, named("names")],
      ["image_sizes", { names: [1] }, named("names.0")],
      ["image_read", { name: {} }, named("name")],
      ["mirror_read", { name: 7 }, named("name")],
      ["file_read", { path: true }, named("path")],
      ["file_choose", { filter: { name: 1, extensions: "csv" } }, named("filter.name")],
      ["backup_chosen_size", { path: [] }, "ipc.bad_args"],
      ["app_lock_verify", { pin: { digits: 1 } }, named("pin")],
    ];
    for (const [command, args, text] of cases) {
      const res = await invoke(host, body.key, command, args);
      assert.deepEqual([res.status, res.body], [400, text], `${command} ${JSON.stringify(args)}`);
    }
  } finally {
    await host.stop();
  }
});
