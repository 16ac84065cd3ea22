// The account's routes of the stand-in: the sign-in provider's authorization page, the
// callback that bounces the browser to the PC's listener, the session calls, account
// deletion and the creation of one's own shop. Also the sign-in provider's pictures and the
// public site's probe answer. Rules: README.md.
import { Answer, newToken, randomUUID, refuse, s256 } from "./server.mjs";

const NONCE_LIFE_MS = 10 * 60 * 1000;
const CODE_LIFE_MS = 5 * 60 * 1000;
const LISTENER_STATE = /^vp1\.(\d{1,5})\.[A-Za-z0-9_-]{16,128}$/;

// A 1x1 PNG, and the same signature padded past the 1 MiB a picture may have.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

function sessionAnswer(standin, account, session, access) {
  return {
    account: { id: account.id, email: account.email, name: account.name ?? null, picture: account.picture ?? null },
    session: { accessToken: access, refreshToken: session.refreshToken, accessTokenExpiresIn: standin.tokenLifeSeconds },
    shop: standin.membership(account),
    approval: standin.approvalOf(session.deviceId) === "pending" ? "pending" : "approved",
  };
}

function accountFor(standin, identity) {
  for (const account of standin.accounts.values()) if (!account.deleted && account.email === identity.email) return account;
  const account = { id: `acc_${randomUUID()}`, email: identity.email, name: identity.name ?? null, picture: identity.picture ?? null, deleted: false };
  standin.accounts.set(account.id, account);
  return account;
}

const text = (value) => typeof value === "string" && value.length > 0;

export function install(standin) {
  // The sign-in provider's authorization page. The browser that opens it is the test: the
  // next queued identity signs in (or denies), and the page redirects to redirect_uri.
  standin.route(
    "GET",
    "/oauth/authorize",
    ({ query, req }) => {
      const redirect = query.get("redirect_uri");
      const origin = `http://${req.headers.host}`;
      if (redirect !== `${origin}/api/app/v1/oauth/google/callback`) refuse(400, "bad_request", "unknown redirect_uri");
      if (standin.googleClientId && query.get("client_id") !== standin.googleClientId) refuse(400, "bad_request", "unknown client_id");
      if (query.get("response_type") !== "code") refuse(400, "bad_request", "response_type must be code");
      if (query.get("code_challenge_method") !== "S256") refuse(400, "bad_request", "S256 only");
      const challenge = query.get("code_challenge") ?? "";
      if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) refuse(400, "bad_request", "bad code_challenge");
      if (!text(query.get("nonce")) || !text(query.get("state"))) refuse(400, "bad_request", "nonce and state are required");
      const scopes = (query.get("scope") ?? "").split(" ");
      if (!["openid", "email", "profile"].every((s) => scopes.includes(s))) refuse(400, "bad_request", "scope");
      const identity = standin.identities.shift();
      if (!identity) refuse(400, "bad_request", "no identity queued for this sign-in");
      const back = new URL(redirect);
      if (identity.denied) {
        back.searchParams.set("error", "access_denied");
      } else {
        const code = newToken("code");
        standin.codes.set(code, { challenge, nonce: query.get("nonce"), identity, used: false, until: Date.now() + CODE_LIFE_MS });
        back.searchParams.set("code", code);
      }
      back.searchParams.set("state", query.get("state"));
      return new Answer(302, "", { contentType: "text/plain", headers: { location: back.href } });
    },
    { root: true },
  );

  // The hosted callback page: forwards the browser to the PC's listener, whose port the
  // state names, with the query unchanged.
  standin.route("GET", "/oauth/google/callback", ({ url, query }) => {
    const match = LISTENER_STATE.exec(query.get("state") ?? "");
    if (!match || Number(match[1]) < 1 || Number(match[1]) > 65535) refuse(400, "bad_request", "bad state");
    return new Answer(302, "", { contentType: "text/plain", headers: { location: `http://127.0.0.1:${match[1]}/callback${url.search}` } });
  });

  standin.route("POST", "/session/nonce", () => {
    const nonce = newToken("n");
    standin.nonces.set(nonce, { used: false, until: Date.now() + NONCE_LIFE_MS });
    return standin.googleClientId ? { nonce, googleClientId: standin.googleClientId } : { nonce };
  });

  standin.route("POST", "/session/desktop", ({ body }) => {
    const { code, verifier, nonce, deviceId, deviceName } = body ?? {};
    if (![code, verifier, nonce, deviceId].every(text) || typeof deviceName !== "string") refuse(400, "bad_request", "missing fields");
    if (typeof body.marketingConsent !== "boolean" || !text(body.appVersion)) refuse(400, "bad_request", "missing fields");
    const grant = standin.codes.get(code);
    // A code is spent by its first use, right or wrong.
    if (grant) standin.codes.delete(code);
    if (!grant || grant.until <= Date.now() || s256(verifier) !== grant.challenge) refuse(401, "invalid_google_token", "code not valid");
    const issued = standin.nonces.get(nonce);
    if (issued) standin.nonces.delete(nonce);
    if (!issued || issued.until <= Date.now() || grant.nonce !== nonce) refuse(401, "nonce_invalid", "nonce not valid");
    if (standin.approvalOf(deviceId) === "rejected") refuse(403, "device_rejected", "device rejected");
    const account = accountFor(standin, grant.identity);
    const session = { id: randomUUID(), accountId: account.id, deviceId, deviceName, refreshToken: newToken("rt"), oldRefresh: new Set(), revoked: false, rotations: 0 };
    standin.sessions.set(session.id, session);
    account.marketingConsent = body.marketingConsent;
    return sessionAnswer(standin, account, session, standin.grantAccess(session));
  });

  // Rotating refresh tokens: each use gives a new one; presenting an older one again ends
  // the session (it was copied).
  standin.route("POST", "/session/refresh", ({ body }) => {
    const { refreshToken, deviceId } = body ?? {};
    if (!text(refreshToken) || !text(deviceId)) refuse(400, "bad_request", "missing fields");
    const sessions = [...standin.sessions.values()];
    const replayed = sessions.find((s) => s.oldRefresh.has(refreshToken));
    if (replayed) {
      replayed.revoked = true;
      refuse(401, "session_revoked", "refresh token used twice");
    }
    const session = sessions.find((s) => s.refreshToken === refreshToken);
    if (!session || session.deviceId !== deviceId) refuse(401, "unauthorized", "unknown refresh token");
    if (session.revoked) refuse(401, "session_revoked", "session revoked");
    const account = standin.accounts.get(session.accountId);
    if (!account || account.deleted) refuse(401, "account_deleted", "account deleted");
    if (standin.approvalOf(deviceId) === "rejected") refuse(403, "device_rejected", "device rejected");
    session.oldRefresh.add(session.refreshToken);
    session.refreshToken = newToken("rt");
    session.rotations += 1;
    return sessionAnswer(standin, account, session, standin.grantAccess(session));
  });

  standin.route(
    "GET",
    "/session/status",
    ({ query, session }) => {
      if (query.get("deviceId") !== session.deviceId) refuse(400, "bad_request", "deviceId");
      return { approval: standin.approvalOf(session.deviceId) };
    },
    { auth: "pending" },
  );

  standin.route(
    "POST",
    "/session/revoke",
    ({ body, session }) => {
      if (body?.refreshToken !== session.refreshToken) refuse(400, "bad_request", "not this session's refresh token");
      session.revoked = true;
      return {};
    },
    { auth: "pending" },
  );

  standin.route(
    "POST",
    "/account/delete",
    ({ body, account }) => {
      if (body?.confirm !== true) refuse(400, "bad_request", "confirm");
      account.deleted = true;
      for (const s of standin.sessions.values()) if (s.accountId === account.id) s.revoked = true;
      for (const shop of [...standin.shops.values()]) if (shop.ownerId === account.id) standin.shops.delete(shop.id);
      for (const shop of standin.shops.values())
        for (const member of shop.members?.values() ?? []) if (member.accountId === account.id) member.status = "removed";
      return {};
    },
    { auth: "pending" },
  );

  // One's own shop: the account becomes the owner of a new shop.
  standin.route(
    "POST",
    "/shop",
    ({ body, account }) => {
      const current = standin.membership(account);
      if (current?.role === "owner") refuse(409, "already_owner", "already owns a shop");
      if (current) refuse(409, "member_exists", "already staff of a shop");
      const name = typeof body?.name === "string" && body.name.trim() ? body.name.trim().slice(0, 200) : null;
      standin.shopsCreated += 1;
      const shop = { id: `shop_${randomUUID()}`, name, type: typeof body?.type === "string" ? body.type.slice(0, 40) : null, ownerId: account.id, members: new Map() };
      standin.shops.set(shop.id, shop);
      return { shop: standin.membership(account) };
    },
    { auth: true },
  );

  // The sign-in provider's pictures: a small PNG, one past 1 MiB, and a text.
  standin.route("GET", "/pictures/small.png", () => new Answer(200, PNG, { contentType: "image/png" }), { root: true });
  standin.route(
    "GET",
    "/pictures/large.png",
    () => new Answer(200, Buffer.concat([PNG, Buffer.alloc(1024 * 1024 + 1)]), { contentType: "image/png" }),
    { root: true },
  );
  standin.route("GET", "/pictures/text.png", () => new Answer(200, "not a picture", { contentType: "image/png" }), { root: true });

  // The public site the network probe asks.
  standin.route("HEAD", "/", () => new Answer(200, "", { contentType: "text/html" }), { root: true });
}
