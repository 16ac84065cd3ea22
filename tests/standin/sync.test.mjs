import assert from "node:assert/strict";
import { request } from "node:http";
import { after, before, beforeEach, test } from "node:test";

import { startStandin } from "./server.mjs";

let running;
before(async () => (running = await startStandin()));
after(() => running.close());
beforeEach(() => running.standin.reset());

const control = async (name, body) => {
  const r = await fetch(`${running.origin}/_control/${name}`, body ? { method: "POST", body: JSON.stringify(body) } : {});
  return r.json();
};
const api = async (method, path, token, body) => {
  const r = await fetch(`${running.origin}/api/app/v1${path}`, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  return { status: r.status, body: text ? JSON.parse(text) : null };
};
const session = async (email, extra = {}) => (await control("shop/session", { email, ...extra })).accessToken;
const change = (id, cols, at) => ({ tbl: "product", id, cols, at });

test("two devices of one shop: series, a push whose answer is lost, reordered pages", async () => {
  const a = await session("owner@x.test");
  const b = await session("staff@x.test", { role: "staff", ownerEmail: "owner@x.test" });
  assert.equal((await api("POST", "/sync/register", a, {})).body.series, "");
  assert.equal((await api("POST", "/sync/register", b, {})).body.series, "A");

  await control("sync/drop-push-answer", {});
  await assert.rejects(api("POST", "/sync/push", a, { changes: [change("p1", { name: "Cable" }, 1)] }));
  // Applied all the same: sent again it is accepted no more.
  assert.deepEqual((await api("POST", "/sync/push", a, { changes: [change("p1", { name: "Cable" }, 1)] })).body, { accepted: 0, seq: 1 });
  assert.deepEqual((await api("POST", "/sync/push", b, { changes: [change("p2", { name: "Plug" }, 2)] })).body, { accepted: 1, seq: 2 });

  await control("sync/reverse-pulls", {});
  const reversed = await api("GET", "/sync/pull?since=0", b);
  assert.deepEqual(reversed.body.rows.map((r) => r.seq), [2, 1]);
  assert.equal(reversed.body.next, 2, "next is still the page's end");
  const plain = await api("GET", "/sync/pull?since=0&limit=1", b);
  assert.deepEqual([plain.body.rows.map((r) => r.id), plain.body.more], [["p1"], true]);
  assert.equal((await api("GET", "/sync/pull?since=x", b)).status, 400);
  assert.deepEqual((await api("GET", "/sync/counts", a)).body, { counts: { product: 2 }, head: 2 });
  assert.equal((await api("POST", "/sync/push", a, { changes: [{ tbl: "product", at: 1 }] })).status, 400);
  assert.equal((await api("GET", "/sync/counts", null)).status, 401);
  const lonely = await session("lonely@x.test", { role: "none" });
  assert.equal((await api("POST", "/sync/register", lonely, {})).status, 403);
});

// Opens the live socket with the given headers; answers the status line and, when upgraded,
// the first text the server sends.
function openLive(headers) {
  return new Promise((resolve, reject) => {
    const req = request(`${running.origin}/api/app/v1/sync/live`, {
      headers: { connection: "Upgrade", upgrade: "websocket", "sec-websocket-version": "13", "sec-websocket-key": "dGhlIHNhbXBsZSBub25jZQ==", ...headers },
    });
    req.on("response", (res) => resolve({ status: res.statusCode }));
    req.on("upgrade", (res, socket, head) => {
      const take = (frame) => {
        const length = frame[1] & 0x7f;
        resolve({ status: res.statusCode, accept: res.headers["sec-websocket-accept"], first: frame.subarray(2, 2 + length).toString(), socket });
      };
      if (head.length) take(head);
      else socket.once("data", take);
    });
    req.on("error", reject);
    req.end();
  });
}

test("live socket: a bearer header is required; hello carries the head", async () => {
  const a = await session("owner@x.test");
  await api("POST", "/sync/push", a, { changes: [change("p1", { n: 1 }, 1)] });
  assert.equal((await openLive({})).status, 401);
  assert.equal((await openLive({ authorization: "Bearer nope" })).status, 401);
  const open = await openLive({ authorization: `Bearer ${a}` });
  assert.equal(open.status, 101);
  assert.equal(open.accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  assert.deepEqual(JSON.parse(open.first), { t: "hello", cursor: 1 });
  assert.equal((await control("sync/live-close", { code: 4001 })).closed, 1);
  open.socket.destroy();
});

test("picture service: signed forms only, delivery of what was stored", async () => {
  const a = await session("owner@x.test");
  const offered = (await api("POST", "/sync/images/upload", a, { names: ["a.png"] })).body;
  assert.equal(offered.available, true);
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
  const send = (fields) => {
    const form = new FormData();
    for (const [k, v] of Object.entries(fields)) form.append(k, String(v));
    form.append("file", new Blob([png], { type: "image/png" }), "a.png");
    return fetch(offered.url, { method: "POST", body: form });
  };
  const { fields } = offered.uploads[0];
  assert.equal((await send({ ...fields, signature: "forged" })).status, 400);
  assert.equal((await send(fields)).status, 200);
  const urls = (await api("POST", "/sync/images/urls", a, { names: ["a.png", "b.png"] })).body;
  assert.deepEqual(Object.keys(urls.urls), ["a.png"]);
  const fetched = await fetch(urls.urls["a.png"]);
  assert.equal(fetched.headers.get("content-type"), "image/png");
  assert.deepEqual(Buffer.from(await fetched.arrayBuffer()), png);
  assert.equal((await api("POST", "/sync/images/urls", a, { names: Array.from({ length: 21 }, (_, i) => `${i}.png`) })).status, 400);
  await control("sync/pictures", { available: false });
  assert.deepEqual((await api("POST", "/sync/images/upload", a, { names: ["a.png"] })).body, { available: false });
});
