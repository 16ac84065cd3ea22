// The stand-in's own rules, which the host's tests rely on: PKCE and the single-use code and
// nonce, rotating refresh tokens, the bearer check, the controls and route modules.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";

import { s256, startStandin } from "./server.mjs";

let running;
let api;
before(async () => {
  running = await startStandin();
  api = `${running.origin}/api/app/v1`;
});
after(() => running.close());
beforeEach(() => running.standin.reset());

async function call(method, path, body, token) {
  const r = await fetch(api + path, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {}
  return { status: r.status, json, text };
}

// Plays the browser up to the callback's bounce; answers the listener address it names.
async function authorize({ verifier = "v".repeat(86), nonce, state = `vp1.4321.${"s".repeat(32)}`, identity = { email: "o@shop.test", name: "O" } } = {}) {
  if (identity) running.standin.identities.push(identity);
  const url = new URL(`${running.origin}/oauth/authorize`);
  const params = {
    client_id: "standin-client",
    redirect_uri: `${api}/oauth/google/callback`,
    response_type: "code",
    scope: "openid email profile",
    nonce,
    code_challenge: s256(verifier),
    code_challenge_method: "S256",
    state,
    prompt: "select_account",
  };
  for (const [k, v] of Object.entries(params)) url.searchParams.set(k, v);
  const first = await fetch(url, { redirect: "manual" });
  assert.equal(first.status, 302);
  const bounce = await fetch(first.headers.get("location"), { redirect: "manual" });
  assert.equal(bounce.status, 302);
  return new URL(bounce.headers.get("location"));
}

async function signIn(options = {}) {
  const { json } = await call("POST", "/session/nonce", {});
  const verifier = options.verifier ?? "w".repeat(86);
  const back = await authorize({ ...options, verifier, nonce: json.nonce });
  const body = { code: back.searchParams.get("code"), verifier, nonce: json.nonce, deviceId: options.deviceId ?? "dev-1", deviceName: "PC", marketingConsent: false, appVersion: "1" };
  return { back, body, answer: await call("POST", "/session/desktop", body) };
}

test("the callback bounces to the listener's port with the query unchanged", async () => {
  const { json } = await call("POST", "/session/nonce", {});
  const back = await authorize({ nonce: json.nonce });
  assert.equal(back.origin, "http://127.0.0.1:4321");
  assert.equal(back.pathname, "/callback");
  assert.equal(back.searchParams.get("state"), `vp1.4321.${"s".repeat(32)}`);
  assert.ok(back.searchParams.get("code"));
  const denied = await authorize({ nonce: json.nonce, identity: { denied: true } });
  assert.equal(denied.searchParams.get("error"), "access_denied");
  assert.equal(denied.searchParams.get("code"), null);
});

test("a code is bound to its challenge and nonce and spent by its first use", async () => {
  const { body, answer } = await signIn();
  assert.equal(answer.status, 200);
  assert.equal(answer.json.account.email, "o@shop.test");
  assert.equal(answer.json.approval, "approved");
  assert.equal((await call("POST", "/session/desktop", body)).json.error.code, "invalid_google_token");

  const wrongVerifier = await signIn();
  const again = { ...wrongVerifier.body };
  // A fresh code with the wrong verifier.
  const { json } = await call("POST", "/session/nonce", {});
  const back = await authorize({ nonce: json.nonce, verifier: "x".repeat(86) });
  const refused = await call("POST", "/session/desktop", { ...again, code: back.searchParams.get("code"), nonce: json.nonce });
  assert.equal(refused.json.error.code, "invalid_google_token");

  // The nonce must be the one the code was bound to, issued and unused.
  const n1 = (await call("POST", "/session/nonce", {})).json.nonce;
  const n2 = (await call("POST", "/session/nonce", {})).json.nonce;
  const b1 = await authorize({ nonce: n1, verifier: "y".repeat(86) });
  const mismatch = await call("POST", "/session/desktop", { ...again, code: b1.searchParams.get("code"), verifier: "y".repeat(86), nonce: n2 });
  assert.equal(mismatch.status, 401);
  assert.equal(mismatch.json.error.code, "nonce_invalid");
});

test("refresh tokens rotate and a replayed one revokes the session", async () => {
  const { answer } = await signIn();
  const first = answer.json.session;
  const renewed = await call("POST", "/session/refresh", { refreshToken: first.refreshToken, deviceId: "dev-1" });
  assert.equal(renewed.status, 200);
  assert.notEqual(renewed.json.session.refreshToken, first.refreshToken);
  assert.equal((await call("POST", "/session/refresh", { refreshToken: renewed.json.session.refreshToken, deviceId: "other" })).json.error.code, "unauthorized");
  assert.equal((await call("POST", "/session/refresh", { refreshToken: first.refreshToken, deviceId: "dev-1" })).json.error.code, "session_revoked");
  assert.equal((await call("POST", "/session/refresh", { refreshToken: renewed.json.session.refreshToken, deviceId: "dev-1" })).json.error.code, "session_revoked");
  assert.equal((await call("POST", "/shop", {}, renewed.json.session.accessToken)).json.error.code, "unauthorized");
});

test("access tokens expire with the set life; waiting and rejected devices are told so", async () => {
  running.standin.tokenLifeSeconds = 0;
  const { answer } = await signIn();
  assert.equal((await call("POST", "/shop", {}, answer.json.session.accessToken)).status, 401);
  running.standin.tokenLifeSeconds = 3600;
  running.standin.approvals.set("dev-2", "pending");
  const waiting = (await signIn({ deviceId: "dev-2" })).answer.json;
  assert.equal(waiting.approval, "pending");
  const token = waiting.session.accessToken;
  assert.equal((await call("POST", "/shop", {}, token)).json.error.code, "device_pending");
  assert.equal((await call("GET", "/session/status?deviceId=dev-2", undefined, token)).json.approval, "pending");
  running.standin.approvals.set("dev-2", "rejected");
  assert.equal((await call("GET", "/session/status?deviceId=dev-2", undefined, token)).json.error.code, "device_rejected");
});

test("controls: canned answers, counts, shop creation and deletion", async () => {
  const control = (name, body) => fetch(`${running.origin}/_control/${name}`, { method: "POST", body: JSON.stringify(body) });
  await control("next", { answer: "daily_limit", path: "/session/nonce" });
  const limited = await call("POST", "/session/nonce", {});
  assert.equal(limited.status, 429);
  assert.equal(limited.json.error_code, 1027);
  await control("next", { answer: "busy" });
  const busy = await call("GET", "/team");
  assert.equal(busy.status, 503);
  assert.match(busy.text, /exceeded resource limits/);
  await control("next", { answer: "non_json" });
  assert.equal((await call("POST", "/session/nonce", {})).json, null);

  const { answer } = await signIn();
  const token = answer.json.session.accessToken;
  const made = await call("POST", "/shop", { name: "  Lanka Mart " }, token);
  assert.deepEqual(made.json.shop.role, "owner");
  assert.equal(made.json.shop.name, "Lanka Mart");
  assert.equal((await call("POST", "/shop", {}, token)).json.error.code, "already_owner");
  assert.equal((await call("POST", "/account/delete", { confirm: false }, token)).json.error.code, "bad_request");
  assert.equal((await call("POST", "/account/delete", { confirm: true }, token)).status, 200);
  assert.equal((await call("POST", "/shop", {}, token)).json.error.code, "unauthorized");

  const state = await (await fetch(`${running.origin}/_control/state`)).json();
  assert.equal(state.counts["POST /shop"], 3);
  assert.equal(state.counts["POST /session/nonce"], 3);
  assert.equal(state.shops.length, 0);
});

test("route modules share the bearer check", async () => {
  running.standin.route("GET", "/probe-module/:id", ({ params, account }) => ({ id: params.id, email: account.email }), { auth: true });
  assert.equal((await call("GET", "/probe-module/7")).status, 401);
  const { answer } = await signIn();
  const seen = await call("GET", "/probe-module/7", undefined, answer.json.session.accessToken);
  assert.deepEqual(seen.json, { id: "7", email: "o@shop.test" });
});
