// The stand-in's sync routes: register, push, pull and counts over one SyncStore per shop
// (sync_store.mjs, which holds their rules), the live channel (a web socket), and the picture
// exchange with the stand-in playing the picture service too. Every path needs the bearer and
// a shop membership (403 no_shop otherwise).
//
// - GET /sync/live (upgrade): refused 401 without a valid bearer; sends {"t":"hello","cursor":
//   head} at once, "pong" to "ping", {"t":"head","cursor"} to {"t":"head"}, and {"t":"changed",
//   "cursor"} to every socket of the shop after each push that was accepted.
// - POST /sync/images/upload {names} (at most 20) → {available, url, uploads: [{name, fields:
//   {public_id, timestamp, signature}}]}; POST /sync/images/urls {names} → {available, urls}
//   with an address for each stored picture. {available: false} while switched off.
// - The picture service (outside the API, no bearer): POST UPLOAD_BASE:cloud/image/upload takes
//   a form whose signature matches its public_id and timestamp (400 otherwise) and stores the
//   file; GET DELIVERY_BASE:cloud/image/upload/:name serves it with its type from its bytes.
// - Controls: sync/drop-push-answer, sync/reverse-pulls, sync/live-close, sync/live-send,
//   sync/live-silent, sync/pictures, GET sync/state (each described where it is defined).
import { createHash, createHmac } from "node:crypto";

import { Answer, refuse } from "./server.mjs";
import { SyncError, SyncStore } from "./sync_store.mjs";

export const UPLOAD_BASE = "/picture-service/v1_1/";
export const DELIVERY_BASE = "/picture-delivery/";
const CLOUD = "standin-cloud";
const SIGNING_KEY = "standin-signing-key";
const MAX_NAMES = 20;

// --- a small web-socket server side (text, close, ping frames; what the live channel uses)

const WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function frame(opcode, payload) {
  const data = Buffer.isBuffer(payload) ? payload : Buffer.from(payload, "utf8");
  let head;
  if (data.length < 126) head = Buffer.from([0x80 | opcode, data.length]);
  else if (data.length < 65536) {
    head = Buffer.alloc(4);
    head[0] = 0x80 | opcode;
    head[1] = 126;
    head.writeUInt16BE(data.length, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = 0x80 | opcode;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(data.length), 2);
  }
  return Buffer.concat([head, data]);
}

class LiveSocket {
  constructor(socket, shopId, onText) {
    this.socket = socket;
    this.shopId = shopId;
    this.onText = onText;
    this.buffer = Buffer.alloc(0);
    this.closed = false;
    socket.on("data", (chunk) => this.#data(chunk));
    socket.on("close", () => (this.closed = true));
    socket.on("error", () => (this.closed = true));
  }

  send(text) {
    if (!this.closed) this.socket.write(frame(0x1, text));
  }

  close(code, reason = "") {
    if (this.closed) return;
    const payload = Buffer.alloc(2 + Buffer.byteLength(reason));
    payload.writeUInt16BE(code, 0);
    payload.write(reason, 2);
    this.socket.write(frame(0x8, payload));
    this.socket.end();
    this.closed = true;
  }

  #data(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const opcode = this.buffer[0] & 0x0f;
      const masked = (this.buffer[1] & 0x80) !== 0;
      let length = this.buffer[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      const maskAt = at;
      if (masked) at += 4;
      if (this.buffer.length < at + length) return;
      const payload = Buffer.from(this.buffer.subarray(at, at + length));
      if (masked) for (let i = 0; i < payload.length; i += 1) payload[i] ^= this.buffer[maskAt + (i % 4)];
      this.buffer = this.buffer.subarray(at + length);
      if (opcode === 0x1) this.onText(payload.toString("utf8"), this);
      else if (opcode === 0x8) {
        this.closedBy = { code: payload.length >= 2 ? payload.readUInt16BE(0) : null, reason: payload.subarray(2).toString("utf8") };
        this.onClose?.(this.closedBy);
        // Answers the client's close with the same code, then ends.
        if (!this.closed) this.socket.write(frame(0x8, payload.subarray(0, 2)));
        this.closed = true;
        this.socket.end();
        return;
      } else if (opcode === 0x9) this.socket.write(frame(0xa, payload));
    }
  }
}

// --- multipart forms (the picture service's uploads)

function formParts(raw, contentType) {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
  if (!match) return null;
  const boundary = Buffer.from(`--${match[1] ?? match[2]}`);
  const parts = {};
  let at = raw.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length;
    if (raw.subarray(start, start + 2).toString() === "--") break;
    const next = raw.indexOf(boundary, start);
    if (next < 0) break;
    const part = raw.subarray(start + 2, next - 2); // after CRLF, before CRLF
    const split = part.indexOf("\r\n\r\n");
    const head = part.subarray(0, split).toString("utf8");
    const body = part.subarray(split + 4);
    const name = /name="([^"]*)"/i.exec(head)?.[1];
    const fileName = /filename="([^"]*)"/i.exec(head)?.[1];
    const type = /content-type:\s*([^\r\n]+)/i.exec(head)?.[1];
    if (name !== undefined) parts[name] = fileName !== undefined ? { fileName, type, bytes: body } : body.toString("utf8");
    at = next;
  }
  return parts;
}

const signatureOf = (publicId, timestamp) =>
  createHmac("sha256", SIGNING_KEY).update(`public_id=${publicId}&timestamp=${timestamp}`).digest("hex");

function pictureType(bytes) {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "image/jpeg";
  if (bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return "image/png";
  if (bytes.subarray(0, 4).toString() === "RIFF" && bytes.subarray(8, 12).toString() === "WEBP") return "image/webp";
  return "application/octet-stream";
}

// --- the routes

export function install(standin) {
  standin.onReset(() => {
    standin.extra.sync = {
      stores: new Map(), // shop id -> SyncStore
      dropPushAnswers: 0, // pushes applied whose answer is never sent (the connection is cut)
      reversePulls: 0, // pull pages answered with their rows in reverse order
      live: { sockets: new Set(), connects: 0, authorizations: [], received: [], closes: [], silent: false },
      pictures: { available: true, stored: new Map(), uploads: 0, badUploads: 0, fetched: [], urls: {} },
    };
  });
  const sync = () => standin.extra.sync;

  const storeOf = (account) => {
    const shop = standin.membership(account);
    if (!shop) refuse(403, "no_shop", "the account has no shop");
    let store = sync().stores.get(shop.id);
    if (!store) sync().stores.set(shop.id, (store = new SyncStore(shop.id)));
    return store;
  };
  const guarded = (work) => {
    try {
      return work();
    } catch (error) {
      if (error instanceof SyncError) refuse(error.status, error.code, error.message);
      throw error;
    }
  };
  const broadcast = (shopId, message) => {
    for (const s of sync().live.sockets) if (s.shopId === shopId) s.send(JSON.stringify(message));
  };

  standin.route("POST", "/sync/register", ({ account, session }) => guarded(() => storeOf(account).register(session.deviceId)), { auth: true });

  standin.route(
    "POST",
    "/sync/push",
    ({ account, body, res }) => {
      const store = storeOf(account);
      const answer = guarded(() => store.push(body?.changes));
      if (answer.accepted > 0) broadcast(store.shopId, { t: "changed", cursor: answer.seq });
      if (sync().dropPushAnswers > 0) {
        sync().dropPushAnswers -= 1;
        res.socket.destroy(); // applied, never answered
        return new Promise(() => {});
      }
      return answer;
    },
    { auth: true },
  );

  standin.route(
    "GET",
    "/sync/pull",
    ({ account, query }) => {
      const whole = (text) => (text !== null && /^\d+$/.test(text) ? Number(text) : NaN);
      const since = whole(query.get("since"));
      const limit = query.has("limit") ? whole(query.get("limit")) : undefined;
      const page = guarded(() => storeOf(account).pull(since, limit));
      if (sync().reversePulls > 0) {
        sync().reversePulls -= 1;
        page.rows.reverse();
      }
      return page;
    },
    { auth: true },
  );

  standin.route("GET", "/sync/counts", ({ account }) => storeOf(account).counts(), { auth: true });

  // The live channel: hello with the head at once, pong to ping, the head when asked, and
  // changed to every socket of the shop after each accepted push.
  standin.upgrade("/sync/live", (req, socket, head, { account }) => {
    const key = req.headers["sec-websocket-key"];
    const shop = standin.membership(account);
    if (!key || !shop) {
      socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const accept = createHash("sha1").update(key + WS_GUID).digest("base64");
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const live = sync().live;
    live.connects += 1;
    live.authorizations.push(req.headers.authorization);
    const store = storeOf(account);
    const s = new LiveSocket(socket, shop.id, (text, from) => {
      live.received.push(text);
      if (live.silent) return;
      if (text === "ping") from.send("pong");
      else if (text === JSON.stringify({ t: "head" })) from.send(JSON.stringify({ t: "head", cursor: store.head }));
    });
    s.onClose = (closed) => live.closes.push(closed);
    if (head?.length) socket.emit("data", head);
    live.sockets.add(s);
    socket.on("close", () => live.sockets.delete(s));
    s.send(JSON.stringify({ t: "hello", cursor: store.head }));
  });

  // Signed forms and delivery addresses of the shop's picture service.
  const namesOf = (body) => {
    const names = body?.names;
    if (!Array.isArray(names) || names.length > MAX_NAMES || !names.every((n) => typeof n === "string" && n))
      refuse(400, "bad_request", "names");
    return names;
  };
  standin.route(
    "POST",
    "/sync/images/upload",
    ({ account, body, req }) => {
      storeOf(account);
      const names = namesOf(body);
      const pictures = sync().pictures;
      if (!pictures.available) return { available: false };
      const origin = `http://${req.headers.host}`;
      const timestamp = Math.floor(Date.now() / 1000);
      return {
        available: true,
        url: pictures.uploadUrl ?? `${origin}${UPLOAD_BASE}${CLOUD}/image/upload`,
        uploads: names.map((name) => ({ name, fields: { public_id: name, timestamp, signature: signatureOf(name, timestamp) } })),
      };
    },
    { auth: true },
  );
  standin.route(
    "POST",
    "/sync/images/urls",
    ({ account, body, req }) => {
      storeOf(account);
      const names = namesOf(body);
      const pictures = sync().pictures;
      if (!pictures.available) return { available: false };
      const origin = `http://${req.headers.host}`;
      const urls = {};
      for (const name of names) {
        if (name in pictures.urls) urls[name] = pictures.urls[name];
        else if (pictures.stored.has(name)) urls[name] = `${origin}${DELIVERY_BASE}${CLOUD}/image/upload/${encodeURIComponent(name)}`;
      }
      return { available: true, urls };
    },
    { auth: true },
  );

  // The picture service itself (outside the API, no bearer: the form's signature is the right).
  standin.route(
    "POST",
    `${UPLOAD_BASE}:cloud/image/upload`,
    ({ raw, req }) => {
      const pictures = sync().pictures;
      const form = formParts(raw, req.headers["content-type"]);
      const file = form?.file;
      if (!form || typeof form.public_id !== "string" || !file?.bytes || form.signature !== signatureOf(form.public_id, form.timestamp)) {
        pictures.badUploads += 1;
        return new Answer(400, { error: { message: "Invalid Signature" } });
      }
      if (pictures.refuseUploads) return new Answer(500, { error: { message: "refused" } });
      pictures.uploads += 1;
      pictures.stored.set(form.public_id, { bytes: file.bytes, type: file.type, fileName: file.fileName });
      return { public_id: form.public_id, bytes: file.bytes.length };
    },
    { root: true },
  );
  standin.route(
    "GET",
    `${DELIVERY_BASE}:cloud/image/upload/:name`,
    ({ params }) => {
      const pictures = sync().pictures;
      pictures.fetched.push(params.name);
      const stored = pictures.stored.get(params.name);
      if (!stored) return new Answer(404, { error: { message: "Resource not found" } });
      return new Answer(200, stored.bytes, { contentType: pictureType(stored.bytes) });
    },
    { root: true },
  );

  // Controls, beside the shared ones.
  const controls = {
    // {times?}: the next pushes are applied and their connections cut before any answer.
    "POST sync/drop-push-answer": (body) => ((sync().dropPushAnswers = body.times ?? 1), {}),
    // {times?}: the next pull pages come with their rows in reverse order.
    "POST sync/reverse-pulls": (body) => ((sync().reversePulls = body.times ?? 1), {}),
    // {code?, reason?}: closes every live socket (4001 "replaced" by default).
    "POST sync/live-close": (body) => {
      const sockets = [...sync().live.sockets];
      for (const s of sockets) s.close(body.code ?? 4001, body.reason ?? "replaced");
      return { closed: sockets.length };
    },
    // {text}: sent as it is to every live socket.
    "POST sync/live-send": (body) => {
      for (const s of sync().live.sockets) s.send(String(body.text));
      return { sent: sync().live.sockets.size };
    },
    // {silent}: the live sockets stop answering (ping, head) or start again.
    "POST sync/live-silent": (body) => ((sync().live.silent = body.silent !== false), {}),
    // {available?, uploadUrl?, urls?: {name: address}, put?: {name: base64}, refuseUploads?}
    "POST sync/pictures": (body) => {
      const pictures = sync().pictures;
      if (typeof body.available === "boolean") pictures.available = body.available;
      if ("uploadUrl" in body) pictures.uploadUrl = body.uploadUrl ?? undefined;
      if (typeof body.refuseUploads === "boolean") pictures.refuseUploads = body.refuseUploads;
      Object.assign(pictures.urls, body.urls ?? {});
      for (const [name, base64] of Object.entries(body.put ?? {}))
        pictures.stored.set(name, { bytes: Buffer.from(base64, "base64"), type: null, fileName: name });
      return {};
    },
    "GET sync/state": () => {
      const s = sync();
      return {
        shops: Object.fromEntries([...s.stores].map(([id, store]) => [id, { ...store.counts(), devices: Object.fromEntries(store.devices) }])),
        live: { open: s.live.sockets.size, connects: s.live.connects, authorizations: s.live.authorizations, received: s.live.received, closes: s.live.closes },
        pictures: {
          stored: Object.fromEntries([...s.pictures.stored].map(([n, p]) => [n, { size: p.bytes.length, type: p.type, fileName: p.fileName }])),
          uploads: s.pictures.uploads,
          badUploads: s.pictures.badUploads,
          fetched: s.pictures.fetched,
        },
      };
    },
  };
  addControls(standin, controls);
}

// Adds controls to the stand-in's own (GET state, reset...), under their own names.
export function addControls(standin, controls) {
  const earlier = standin.control.bind(standin);
  standin.control = (method, name, body) => {
    const mine = controls[`${method} ${name}`];
    return mine ? mine(body ?? {}) : earlier(method, name, body);
  };
}
