// The page and the real data worker over the real /worker socket.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode, launchBrowser } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A client of the worker socket, as the automation contract describes it.
async function openWorker(host, key) {
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${key}`]);
  ws.binaryType = "arraybuffer";
  const inbox = [];
  const waiters = [];
  ws.onmessage = (m) => {
    const msg = decode(new Uint8Array(m.data));
    const w = waiters.shift();
    if (w) w(msg);
    else inbox.push(msg);
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error("worker socket refused"));
  });
  return {
    send: (m) => ws.send(encode(m)),
    next: () =>
      inbox.length
        ? Promise.resolve(inbox.shift())
        : new Promise((resolve, reject) => {
            const t = setTimeout(() => reject(new Error("no message from the worker")), 10000);
            waiters.push((m) => {
              clearTimeout(t);
              resolve(m);
            });
          }),
    close: () => ws.close(),
  };
}

test("the worker answers over its socket in the protocol's order", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const worker = await openWorker(host, body.key);
    assert.equal((await worker.next()).kind, "manifest");
    worker.send({ kind: "query", id: 1, name: "noSuchQuery", args: {} }); // before the database is open
    worker.send({ kind: "start" });
    const phases = [];
    let msg;
    while ((msg = await worker.next()).kind === "state") phases.push(msg.state.phase);
    assert.deepEqual(phases.at(-1), "open");
    // The query sent before opening is answered once the database is open.
    assert.equal(msg.kind, "reply");
    assert.equal(msg.id, 1);
    assert.equal(msg.ok, false);
    assert.equal(msg.error.code, "registry.unknown");
    assert.equal(msg.error.message, "noSuchQuery");
    // A second start while open posts nothing: the next message is the next reply.
    worker.send({ kind: "start" });
    worker.send({ kind: "command", id: 2, name: "noSuchCommand", args: {} });
    const next = await worker.next();
    assert.equal(next.kind, "reply");
    assert.equal(next.id, 2);
    assert.ok(existsSync(join(host.folder, "db", "vorn.db")));
    worker.close();
  } finally {
    await host.stop();
  }
});

test("the page opens the shop's data and keeps it across a reload", async () => {
  const host = await startHost();
  try {
    const page = await browser.newPage();
    // The phases the worker's state messages carried, per worker socket the page opened.
    // Every opening of the database goes through the phase "opening" on every page's socket.
    const sockets = [];
    page.on("websocket", (ws) => {
      if (new URL(ws.url()).pathname !== "/worker") return;
      const phases = [];
      sockets.push(phases);
      ws.on("framereceived", ({ payload }) => {
        if (typeof payload === "string") return;
        const msg = decode(payload);
        if (msg.kind === "state") phases.push(msg.state.phase);
      });
    });
    await page.goto(host.url);
    // The data gate lets the application through only once the database is open.
    const isOpen = () => document.querySelector('nav[aria-label="Menu"]') !== null;
    await page.waitForFunction(isOpen);
    // A reload reconnects: the new page learns the phase without opening the database again.
    await page.reload();
    await page.waitForFunction(isOpen);
    assert.equal(sockets.length, 2, "one worker socket per page load");
    const [first, second] = sockets;
    assert.equal(first.filter((p) => p === "opening").length, 1, `first page: ${first.join(", ")}`);
    assert.equal(first.at(-1), "open");
    assert.deepEqual(second, ["open"], "the reloaded page is told the phase, and the database is not opened again");
  } finally {
    await host.stop();
  }
});
