// A loopback stand-in for the hosted API, for tests. It speaks the API's paths under
// /api/app/v1 with answers shaped like the real service's, keeps everything in memory, and
// offers controls under /_control for the test to steer it (identities for the next sign-in,
// device approvals, canned next answers, the access tokens' life) and to read what happened.
//
// Route modules add the paths: every .mjs file beside this one (not cli.mjs, not a test) that
// exports install(standin) is loaded and registers its routes with standin.route(). They share
// the accounts, shops and tokens kept here and the bearer check (route option auth).
//
// One process may run several stand-ins; each owns its state. The rules are in README.md.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { readdirSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const API_BASE = "/api/app/v1";
const MAX_BODY = 16 * 1024 * 1024;

// A failure answered as {error: {code, message}} with the status.
export class Refusal extends Error {
  constructor(status, code, message = code) {
    super(message);
    this.status = status;
    this.code = code;
  }
}
export const refuse = (status, code, message) => {
  throw new Refusal(status, code, message);
};

// An answer other than 200 with a JSON object: any status, a raw body, any content type.
export class Answer {
  constructor(status, body, { contentType = "application/json", headers = {} } = {}) {
    this.status = status;
    this.body = body;
    this.contentType = contentType;
    this.headers = headers;
  }
}

export const base64url = (bytes) => Buffer.from(bytes).toString("base64url");
export const s256 = (text) => createHash("sha256").update(text, "utf8").digest("base64url");
export const newToken = (prefix) => `${prefix}_${randomBytes(24).toString("base64url")}`;

function compile(pattern) {
  const names = [];
  const source = pattern
    .split("/")
    .map((part) => {
      if (part.startsWith(":")) {
        names.push(part.slice(1));
        return "([^/]+)";
      }
      return part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { regex: new RegExp(`^${source}$`), names };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new Refusal(413, "bad_request", "body too large"));
        req.destroy();
        return;
      }
      parts.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

// Canned answers a control can queue for the next matching calls.
function cannedAnswer(kind) {
  switch (kind) {
    case "busy":
      return new Answer(503, "Worker exceeded resource limits", { contentType: "text/plain" });
    case "daily_limit":
      return new Answer(429, { error_code: 1027, message: "daily request limit reached" });
    case "non_json":
      return new Answer(502, "<html><body>Bad gateway</body></html>", { contentType: "text/html" });
    case "non_json_ok":
      return new Answer(200, "this is not json", { contentType: "text/plain" });
    case "empty_ok":
      return new Answer(200, "", { contentType: "application/json" });
    default:
      return null;
  }
}

export class Standin {
  constructor() {
    this.routes = [];
    this.upgrades = [];
    this.reset();
  }

  // Everything a test may change or read; reset() between tests that share one stand-in.
  reset() {
    this.tokenLifeSeconds = 3600;
    this.counts = new Map();
    this.next = []; // {method?, path?, answer, times}
    this.accounts = new Map(); // id -> {id, email, name, picture, deleted}
    this.shops = new Map(); // id -> {id, name, type, ownerId, members: Map}
    this.access = new Map(); // access token -> {sessionId, expiresAt}
    this.sessions = new Map(); // id -> {id, accountId, deviceId, refreshToken, oldRefresh:Set, revoked}
    this.approvals = new Map(); // deviceId -> approved | pending | rejected
    this.defaultApproval = "approved";
    this.identities = []; // queued for the next authorizations
    this.codes = new Map(); // code -> {challenge, nonce, identity, used}
    this.nonces = new Map(); // nonce -> used?
    this.googleClientId = "standin-client";
    this.shopsCreated = 0;
    this.extra = {}; // route modules keep their own state here
    for (const hook of this.resetHooks ?? []) hook();
  }

  onReset(hook) {
    (this.resetHooks ??= []).push(hook);
    hook();
  }

  // Registers a route under the API's base path (or at the root with {root: true}).
  // handler(ctx) answers a plain object (status 200, JSON), an Answer, or throws a Refusal.
  // With {auth: true}, ctx.session and ctx.account hold the bearer's session and account.
  route(method, pattern, handler, { auth = false, root = false } = {}) {
    const full = root ? pattern : API_BASE + pattern;
    this.routes.push({ method, full, pattern, ...compile(full), handler, auth });
  }

  // Registers a handler for an upgrade request (a web socket) on a path under the base.
  // handler(req, socket, head, ctx) with ctx.session and ctx.account when auth is set.
  upgrade(pattern, handler, { auth = true } = {}) {
    this.upgrades.push({ ...compile(API_BASE + pattern), handler, auth });
  }

  // The bearer check every route with auth shares: unknown, revoked or expired access
  // tokens, and tokens of a deleted account, answer 401 unauthorized; a device the owner has
  // rejected answers 403 device_rejected, one still waiting 403 device_pending (unless the
  // route serves waiting devices too: auth "pending").
  check(headers, allowPending = false) {
    const header = headers.authorization ?? "";
    const match = /^Bearer (\S+)$/.exec(header);
    const grant = match ? this.access.get(match[1]) : undefined;
    if (!grant || grant.expiresAt <= Date.now()) refuse(401, "unauthorized", "sign in again");
    const session = this.sessions.get(grant.sessionId);
    if (!session || session.revoked) refuse(401, "unauthorized", "sign in again");
    const account = this.accounts.get(session.accountId);
    if (!account || account.deleted) refuse(401, "unauthorized", "sign in again");
    const approval = this.approvalOf(session.deviceId);
    if (approval === "rejected") refuse(403, "device_rejected", "device rejected");
    if (approval === "pending" && !allowPending) refuse(403, "device_pending", "device waits for approval");
    return { session, account };
  }

  // Issues a fresh access token for a session (the old access tokens stay valid until they
  // expire, as a real service's signed tokens would).
  grantAccess(session) {
    const token = newToken("at");
    this.access.set(token, { sessionId: session.id, expiresAt: Date.now() + this.tokenLifeSeconds * 1000 });
    return token;
  }

  // The account's membership as the session answers carry it, or null.
  membership(account) {
    for (const shop of this.shops.values()) {
      if (shop.ownerId === account.id) return { id: shop.id, name: shop.name, type: shop.type, role: "owner" };
      for (const member of shop.members?.values() ?? []) {
        if (member.accountId === account.id && member.status !== "removed")
          return {
            id: shop.id,
            name: shop.name,
            type: shop.type,
            role: "staff",
            memberId: member.id,
            staffRole: member.role,
            permissions: member.permissions ?? [],
          };
      }
    }
    return null;
  }

  approvalOf(deviceId) {
    return this.approvals.get(deviceId) ?? this.defaultApproval;
  }

  count(key) {
    this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
  }

  takeCanned(method, path) {
    const index = this.next.findIndex((n) => (!n.method || n.method === method) && (!n.path || n.path === path));
    if (index < 0) return null;
    const entry = this.next[index];
    if (--entry.times <= 0) this.next.splice(index, 1);
    return entry.answer;
  }

  snapshot() {
    return {
      counts: Object.fromEntries(this.counts),
      tokenLifeSeconds: this.tokenLifeSeconds,
      accounts: [...this.accounts.values()].map((a) => ({ ...a, shop: this.membership(a) })),
      sessions: [...this.sessions.values()].map((s) => ({
        id: s.id,
        accountId: s.accountId,
        deviceId: s.deviceId,
        revoked: s.revoked,
        rotations: s.rotations,
      })),
      shops: [...this.shops.values()].map((s) => ({ id: s.id, name: s.name, type: s.type, ownerId: s.ownerId })),
      identitiesQueued: this.identities.length,
      nextQueued: this.next.length,
      extra: this.extra,
    };
  }

  control(method, name, body) {
    switch (`${method} ${name}`) {
      case "GET state":
        return this.snapshot();
      case "POST reset":
        this.reset();
        return {};
      case "POST identity":
        // {email, name?, picture?} or {denied: true}
        this.identities.push(body);
        return { queued: this.identities.length };
      case "POST approval":
        // {deviceId, approval} or {default: approval}
        if (body.default) this.defaultApproval = body.default;
        if (body.deviceId) this.approvals.set(body.deviceId, body.approval);
        return {};
      case "POST token-life":
        this.tokenLifeSeconds = Number(body.seconds);
        return {};
      case "POST expire-access":
        for (const grant of this.access.values()) grant.expiresAt = 0;
        return {};
      case "POST next": {
        // {answer: busy|daily_limit|non_json|non_json_ok|empty_ok|hang | {status, body}, method?, path?, times?}
        const answer = typeof body.answer === "string" && body.answer !== "hang" ? cannedAnswer(body.answer) : body.answer;
        if (!answer) refuse(400, "bad_request", "unknown answer");
        this.next.push({ method: body.method, path: body.path, answer, times: body.times ?? 1 });
        return {};
      }
      case "POST client-id":
        this.googleClientId = body.clientId ?? null;
        return {};
      default:
        refuse(404, "not_found", "no such control");
    }
  }

  async handle(req, res) {
    const url = new URL(req.url, "http://standin");
    const path = url.pathname;
    const send = (answer) => {
      if (res.headersSent) return;
      const text = answer.contentType === "application/json" && typeof answer.body !== "string" ? JSON.stringify(answer.body) : answer.body;
      res.writeHead(answer.status, { "content-type": answer.contentType, "cache-control": "no-store", ...answer.headers });
      res.end(text);
    };
    try {
      const raw = await readBody(req);
      let body = null;
      if (raw.length) {
        try {
          body = JSON.parse(raw.toString("utf8"));
        } catch {
          if (path.startsWith(API_BASE) || path.startsWith("/_control/")) refuse(400, "bad_request", "body is not JSON");
        }
      }
      if (path.startsWith("/_control/")) {
        send(new Answer(200, this.control(req.method, path.slice("/_control/".length), body ?? {})));
        return;
      }
      const inApi = path.startsWith(API_BASE + "/");
      const apiPath = inApi ? path.slice(API_BASE.length) : path;
      this.count(`${req.method} ${apiPath}`);
      if (inApi) {
        const canned = this.takeCanned(req.method, apiPath);
        if (canned === "hang") return; // never answered; the client's time-out ends it
        if (canned) return send(canned instanceof Answer ? canned : new Answer(canned.status, canned.body ?? {}));
      }
      let methodMismatch = false;
      for (const route of this.routes) {
        const match = route.regex.exec(path);
        if (!match) continue;
        if (route.method !== req.method) {
          methodMismatch = true;
          continue;
        }
        const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(match[i + 1])]));
        const ctx = { req, res, method: req.method, path: apiPath, url, query: url.searchParams, params, body, raw, standin: this };
        if (route.auth) Object.assign(ctx, this.check(req.headers, route.auth === "pending"));
        const result = await route.handler(ctx);
        if (result === undefined && res.headersSent) return;
        return send(result instanceof Answer ? result : new Answer(200, result ?? {}));
      }
      if (methodMismatch) refuse(405, "bad_request", "method not allowed");
      refuse(404, "not_found", "no such path");
    } catch (error) {
      if (error instanceof Refusal) return send(new Answer(error.status, { error: { code: error.code, message: error.message } }));
      console.error(error);
      send(new Answer(500, { error: { code: "internal", message: String(error?.message ?? error) } }));
    }
  }

  handleUpgrade(req, socket, head) {
    const path = new URL(req.url, "http://standin").pathname;
    const reject = (status, text) => {
      socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    for (const route of this.upgrades) {
      const match = route.regex.exec(path);
      if (!match) continue;
      this.count(`UPGRADE ${path.slice(API_BASE.length)}`);
      const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(match[i + 1])]));
      const ctx = { params, standin: this, url: new URL(req.url, "http://standin") };
      try {
        if (route.auth) Object.assign(ctx, this.check(req.headers, route.auth === "pending"));
      } catch {
        return reject(401, "Unauthorized");
      }
      return route.handler(req, socket, head, ctx);
    }
    reject(404, "Not Found");
  }
}

// The route modules beside this file, in name order.
async function routeModules() {
  const here = dirname(fileURLToPath(import.meta.url));
  const names = readdirSync(here)
    .filter((n) => n.endsWith(".mjs") && !n.endsWith(".test.mjs") && n !== "server.mjs" && n !== "cli.mjs")
    .sort();
  const modules = [];
  for (const name of names) {
    const module = await import(pathToFileURL(join(here, name)).href);
    if (typeof module.install === "function") modules.push(module);
  }
  return modules;
}

// Starts a stand-in on 127.0.0.1 (port 0 = any free port). Answers {standin, port, origin,
// close()}.
export async function startStandin({ port = 0 } = {}) {
  const standin = new Standin();
  for (const module of await routeModules()) module.install(standin);
  const server = createServer((req, res) => void standin.handle(req, res));
  server.on("upgrade", (req, socket, head) => standin.handleUpgrade(req, socket, head));
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  standin.server = server;
  const actual = server.address().port;
  return {
    standin,
    server,
    port: actual,
    origin: `http://127.0.0.1:${actual}`,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

export { randomUUID };
