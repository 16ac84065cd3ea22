import assert from "node:assert/strict";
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

test("invitations: by code or by e-mail through the outbox, then accepted once", async () => {
  const owner = await session("owner@x.test");
  const shown = await api("POST", "/team/invites", owner, { name: "Ann", role: "cashier", permissions: ["sales.create"], email: null, deliver: "show" });
  assert.equal(shown.status, 200);
  assert.match(shown.body.code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  const mailed = await api("POST", "/team/invites", owner, { name: "Bo", role: "manager", permissions: [], email: "Bo@x.test", deliver: "email" });
  assert.equal(mailed.body.code, null);
  const { mails } = await control("shop/outbox");
  assert.deepEqual(mails.map((m) => m.to), ["bo@x.test"]);

  const ann = await session("ann@x.test", { role: "none" });
  // Typed in any case, with any separators.
  const typed = shown.body.code.toLowerCase().replace("-", " ");
  const accepted = await api("POST", "/team/accept", ann, { code: typed });
  assert.equal(accepted.status, 200);
  assert.equal(accepted.body.shop.role, "staff");
  assert.equal(accepted.body.shop.staffRole, "cashier");
  const team = await api("GET", "/team", owner);
  assert.deepEqual(team.body.members.map((m) => [m.name, m.email, m.role, m.status]), [["Ann", "ann@x.test", "cashier", "active"]]);
  assert.deepEqual(team.body.invites.map((i) => i.name), ["Bo"]);
});

test("accept: each refusal has its code", async () => {
  const owner = await session("owner@x.test");
  const invite = async (extra = {}) => (await api("POST", "/team/invites", owner, { name: "P", role: "cashier", permissions: [], email: null, deliver: "show", ...extra })).body;
  const used = await invite();
  const first = await session("first@x.test", { role: "none" });
  assert.equal((await api("POST", "/team/accept", first, { code: used.code })).status, 200);
  const revoked = await invite();
  await api("DELETE", `/team/invites/${revoked.invite.id}`, owner);
  const expired = await invite();
  await control("shop/expire-invite", { id: expired.invite.id });
  const forBo = (await api("POST", "/team/invites", owner, { name: "Bo", role: "cashier", permissions: [], email: "bo@x.test", deliver: "email" })).body;
  const { mails } = await control("shop/outbox");
  const open = await invite();
  const otherOwner = await session("other@x.test");
  const stranger = await session("stranger@x.test", { role: "none" });
  const cases = [
    ["unknown code", stranger, "ZZZZ-ZZZZ", 404, "invite_invalid"],
    ["short code", stranger, "AB12", 404, "invite_invalid"],
    ["used", stranger, used.code, 409, "invite_used"],
    ["revoked", stranger, revoked.code, 410, "invite_revoked"],
    ["expired", stranger, expired.code, 410, "invite_expired"],
    ["e-mail of another", stranger, mails.find((m) => m.inviteId === forBo.invite.id).code, 403, "invite_email_mismatch"],
    ["already staff here", first, open.code, 409, "member_exists"],
    ["an owner", otherOwner, open.code, 409, "already_owner"],
  ];
  for (const [id, token, code, status, error] of cases) {
    const r = await api("POST", "/team/accept", token, { code });
    assert.deepEqual([r.status, r.body.error?.code], [status, error], id);
  }
  await control("shop/mail-fails", { fail: true });
  const failed = await api("POST", "/team/invites", owner, { name: "C", role: "cashier", permissions: [], email: "c@x.test", deliver: "email" });
  assert.deepEqual([failed.status, failed.body.error.code], [503, "mail_unavailable"]);
});

test("owner PIN: owners only, kept as a hash; backup reports recorded as sent", async () => {
  const owner = await session("owner@x.test");
  const staff = await session("staff@x.test", { role: "staff", ownerEmail: "owner@x.test" });
  assert.equal((await api("PUT", "/shop/pin", staff, { pin: "1234" })).status, 403);
  assert.equal((await api("PUT", "/shop/pin", owner, { pin: "12a4" })).status, 400);
  assert.equal((await api("PUT", "/shop/pin", owner, { pin: "4321" })).status, 200);
  const state = await control("shop/state");
  assert.equal(state.pinPuts, 1);
  assert.ok(!JSON.stringify(state).includes("4321"), "the PIN itself is kept nowhere");

  assert.equal((await api("POST", "/backup/report", owner, { ok: true, target: "local", fileName: "a.vbk", size: 5 })).status, 200);
  assert.equal((await api("POST", "/backup/report", owner, { ok: "yes", target: "local" })).status, 400);
  assert.equal((await api("POST", "/backup/report", null, { ok: true, target: "local" })).status, 401);
  assert.deepEqual((await control("shop/state")).reports.map((r) => r.body), [{ ok: true, target: "local", fileName: "a.vbk", size: 5 }]);
});

test("integrations: listed, connected without echoing secrets, removed", async () => {
  const owner = await session("owner@x.test");
  const listed = await api("GET", "/integrations", owner);
  assert.deepEqual(listed.body.integrations.map((i) => [i.id, i.status]), [["cloudinary", "none"], ["mail", "none"]]);
  const put = await api("PUT", "/integrations/cloudinary", owner, { values: { cloudName: "c", apiKey: "k", apiSecret: "very-secret" } });
  assert.equal(put.body.integration.status, "connected");
  assert.ok(!JSON.stringify(put.body).includes("very-secret"));
  assert.equal((await api("POST", "/integrations/cloudinary/verify", owner, {})).body.integration.status, "connected");
  await api("DELETE", "/integrations/cloudinary", owner);
  assert.equal((await api("GET", "/integrations", owner)).body.integrations[0].status, "none");
});
