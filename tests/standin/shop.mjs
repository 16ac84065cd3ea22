// The stand-in's shop routes: the team with its invitations (an inspectable mail outbox) and
// their acceptance, the owner PIN, the integrations list and the backup reports. Every path
// needs the bearer; the team, PIN and integration paths the owner (403 forbidden for staff).
//
// - Invitations last 7 days; their 8-character codes are answered as XXXX-XXXX with deliver
//   "show", or put in the outbox (GET shop/outbox) with deliver "email" (503 mail_unavailable
//   while shop/mail-fails is on).
// - POST /team/accept {code} (any case, any separators): 404 invite_invalid, 410
//   invite_revoked, 409 invite_used, 410 invite_expired, 409 already_owner, 409 member_exists
//   (staff of this shop), 409 invite_wrong_shop (staff of another), 403 invite_email_mismatch;
//   otherwise the account becomes staff of the shop: {shop: membership}.
// - PUT /shop/pin {pin: 4 to 8 digits}: the owner's only; kept as its SHA-256, never logged.
// - POST /backup/report {ok: boolean, target: local|usb|drive, ...}: recorded as sent.
// - Controls: shop/outbox, shop/mail-fails, shop/expire-invite, GET shop/state, and
//   shop/session, which makes an account with a session and an access token without the
//   browser sign-in (for tests of the other paths).
import { createHash, randomBytes, randomUUID } from "node:crypto";

import { refuse } from "./server.mjs";
import { addControls } from "./sync.mjs";

const ROLES = ["manager", "cashier", "accountant"];
const INVITE_LIFE_MS = 7 * 24 * 3600 * 1000;
const CODE_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const REPORT_TARGETS = ["local", "usb", "drive"];

const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");
const text = (v) => typeof v === "string" && v.trim().length > 0;
const normalCode = (code) => String(code ?? "").toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 8);

function newCode() {
  const bytes = randomBytes(8);
  return [...bytes].map((b) => CODE_LETTERS[b % CODE_LETTERS.length]).join("");
}

export function install(standin) {
  standin.onReset(() => {
    standin.extra.shop = {
      invites: new Map(), // id -> {id, shopId, name, email, role, permissions, code, expiresAt, sentAt, state}
      outbox: [], // {to, code, shopId, inviteId}
      mailFails: false,
      pins: new Map(), // shop id -> sha256 of the PIN (the PIN itself is kept nowhere)
      pinPuts: 0,
      reports: [], // {accountId, body}
      integrations: new Map(), // id -> {status, values (secrets kept, never answered), checkedAt}
      keysRefused: new Set(), // integration ids whose service refuses every key from now on
    };
  });
  const shop = () => standin.extra.shop;

  const ownerShop = (account) => {
    const m = standin.membership(account);
    if (!m) refuse(403, "no_shop", "the account has no shop");
    if (m.role !== "owner") refuse(403, "forbidden", "only the owner");
    return standin.shops.get(m.id);
  };
  const memberView = (member) => {
    const a = standin.accounts.get(member.accountId);
    return {
      id: member.id,
      name: member.name ?? a?.name ?? a?.email ?? "Staff",
      email: a?.email ?? null,
      role: member.role,
      permissions: member.permissions ?? [],
      status: member.status === "suspended" ? "suspended" : "active",
      linked: Boolean(a),
      picture: a?.picture ?? null,
    };
  };
  const inviteView = (i) => ({ id: i.id, name: i.name, email: i.email, role: i.role, expiresAt: i.expiresAt, sentAt: i.sentAt });
  const openInvite = (s, id) => {
    const invite = shop().invites.get(id);
    if (!invite || invite.shopId !== s.id || invite.state !== "open") refuse(404, "not_found", "no such invitation");
    return invite;
  };
  const member = (s, id) => {
    const m = s.members.get(id);
    if (!m || m.status === "removed") refuse(404, "not_found", "no such member");
    return m;
  };
  const mail = (invite) => {
    if (shop().mailFails) refuse(503, "mail_unavailable", "mail could not be sent");
    shop().outbox.push({ to: invite.email, code: invite.code, shopId: invite.shopId, inviteId: invite.id });
    invite.sentAt = Date.now();
  };

  standin.route(
    "GET",
    "/team",
    ({ account }) => {
      const s = ownerShop(account);
      const members = [...s.members.values()].filter((m) => m.status !== "removed").map(memberView);
      const invites = [...shop().invites.values()].filter((i) => i.shopId === s.id && i.state === "open").map(inviteView);
      return { members, invites };
    },
    { auth: true },
  );

  standin.route(
    "POST",
    "/team/invites",
    ({ account, body }) => {
      const s = ownerShop(account);
      const email = typeof body?.email === "string" && body.email.trim() ? body.email.trim().toLowerCase() : null;
      if (!text(body?.name) || !ROLES.includes(body?.role) || !["email", "show"].includes(body?.deliver)) refuse(400, "bad_request", "name, role, deliver");
      if (body.deliver === "email" && !email) refuse(400, "bad_request", "email");
      const invite = {
        id: `inv_${randomUUID()}`,
        shopId: s.id,
        name: body.name.trim(),
        email,
        role: body.role,
        permissions: Array.isArray(body.permissions) ? body.permissions.filter((p) => typeof p === "string") : [],
        code: newCode(),
        expiresAt: Date.now() + INVITE_LIFE_MS,
        sentAt: null,
        state: "open",
      };
      if (body.deliver === "email") mail(invite);
      shop().invites.set(invite.id, invite);
      return { invite: inviteView(invite), code: body.deliver === "show" ? `${invite.code.slice(0, 4)}-${invite.code.slice(4)}` : null };
    },
    { auth: true },
  );

  standin.route(
    "POST",
    "/team/invites/:id/resend",
    ({ account, params }) => {
      const invite = openInvite(ownerShop(account), params.id);
      if (!invite.email) refuse(400, "bad_request", "the invitation has no e-mail");
      mail(invite);
      invite.expiresAt = Date.now() + INVITE_LIFE_MS;
      return { invite: inviteView(invite) };
    },
    { auth: true },
  );

  standin.route(
    "DELETE",
    "/team/invites/:id",
    ({ account, params }) => {
      openInvite(ownerShop(account), params.id).state = "revoked";
      return {};
    },
    { auth: true },
  );

  standin.route(
    "PATCH",
    "/team/members/:id",
    ({ account, params, body }) => {
      const m = member(ownerShop(account), params.id);
      if (body?.name !== undefined) {
        if (!text(body.name)) refuse(400, "bad_request", "name");
        m.name = body.name.trim();
      }
      if (body?.role !== undefined) {
        if (!ROLES.includes(body.role)) refuse(400, "bad_request", "role");
        m.role = body.role;
      }
      if (body?.permissions !== undefined) {
        if (!Array.isArray(body.permissions)) refuse(400, "bad_request", "permissions");
        m.permissions = body.permissions.filter((p) => typeof p === "string");
      }
      if (body?.status !== undefined) {
        if (!["active", "suspended"].includes(body.status)) refuse(400, "bad_request", "status");
        m.status = body.status;
      }
      return { member: memberView(m) };
    },
    { auth: true },
  );

  standin.route(
    "DELETE",
    "/team/members/:id",
    ({ account, params }) => {
      member(ownerShop(account), params.id).status = "removed";
      return {};
    },
    { auth: true },
  );

  // Accepting a code: the account becomes staff of the invitation's shop.
  standin.route(
    "POST",
    "/team/accept",
    ({ account, body }) => {
      const code = normalCode(body?.code);
      const invite = [...shop().invites.values()].find((i) => i.code === code);
      if (code.length !== 8 || !invite) refuse(404, "invite_invalid", "no such code");
      if (invite.state === "revoked") refuse(410, "invite_revoked", "the code was cancelled");
      if (invite.state === "used") refuse(409, "invite_used", "the code was used");
      if (invite.expiresAt <= Date.now()) refuse(410, "invite_expired", "the code expired");
      const current = standin.membership(account);
      if (current?.role === "owner") refuse(409, "already_owner", "the account owns a shop");
      if (current && current.id === invite.shopId) refuse(409, "member_exists", "already staff of this shop");
      if (current) refuse(409, "invite_wrong_shop", "the account is staff of another shop");
      if (invite.email && invite.email !== String(account.email).toLowerCase()) refuse(403, "invite_email_mismatch", "another e-mail");
      const s = standin.shops.get(invite.shopId);
      if (!s) refuse(404, "invite_invalid", "the shop is gone");
      const m = { id: `mem_${randomUUID()}`, accountId: account.id, name: invite.name, role: invite.role, permissions: invite.permissions, status: "active" };
      s.members.set(m.id, m);
      invite.state = "used";
      return { shop: standin.membership(account) };
    },
    { auth: true },
  );

  // The owner's PIN, handed over for the shop's other devices. Kept only as its hash, never
  // written to any log.
  standin.route(
    "PUT",
    "/shop/pin",
    ({ account, body }) => {
      const s = ownerShop(account);
      if (typeof body?.pin !== "string" || !/^\d{4,8}$/.test(body.pin)) refuse(400, "bad_request", "pin");
      shop().pins.set(s.id, sha256(body.pin));
      shop().pinPuts += 1;
      return {};
    },
    { auth: true },
  );

  // The shop's own service accounts (pictures, e-mail).
  const INTEGRATIONS = [
    {
      id: "cloudinary",
      name: "Cloudinary",
      fields: [
        { key: "cloudName", label: "Cloud name", secret: false, placeholder: "my-shop" },
        { key: "apiKey", label: "API key", secret: false, placeholder: "" },
        { key: "apiSecret", label: "API secret", secret: true, placeholder: "" },
      ],
    },
    {
      id: "mail",
      name: "E-mail",
      fields: [
        { key: "from", label: "From address", secret: false, placeholder: "shop@example.com" },
        { key: "apiKey", label: "API key", secret: true, placeholder: "" },
      ],
    },
  ];
  const integrationView = (shopId, def) => {
    const held = shop().integrations.get(`${shopId}/${def.id}`);
    return { id: def.id, name: def.name, fields: def.fields, status: held?.status ?? "none", hint: held?.hint ?? null, checkedAt: held?.checkedAt ?? null };
  };
  const definition = (id) => INTEGRATIONS.find((d) => d.id === id) ?? refuse(404, "not_found", "no such integration");

  standin.route("GET", "/integrations", ({ account }) => {
    const s = ownerShop(account);
    return { integrations: INTEGRATIONS.map((d) => integrationView(s.id, d)) };
  }, { auth: true });
  standin.route("PUT", "/integrations/:id", ({ account, params, body }) => {
    const s = ownerShop(account);
    const def = definition(params.id);
    const values = body?.values;
    if (!values || typeof values !== "object" || !def.fields.every((f) => text(values[f.key]))) refuse(400, "bad_request", "values");
    if (shop().keysRefused.has(def.id)) refuse(400, "bad_request", "the service did not accept the keys");
    shop().integrations.set(`${s.id}/${def.id}`, { status: "connected", values, hint: null, checkedAt: Date.now() });
    return { integration: integrationView(s.id, def) };
  }, { auth: true });
  standin.route("POST", "/integrations/:id/verify", ({ account, params }) => {
    const s = ownerShop(account);
    const def = definition(params.id);
    const held = shop().integrations.get(`${s.id}/${def.id}`);
    if (held) {
      held.checkedAt = Date.now();
      if (shop().keysRefused.has(def.id)) held.status = "failed";
    }
    return { integration: { status: held?.status ?? "none" } };
  }, { auth: true });
  standin.route("DELETE", "/integrations/:id", ({ account, params }) => {
    const s = ownerShop(account);
    shop().integrations.delete(`${s.id}/${definition(params.id).id}`);
    return {};
  }, { auth: true });

  // Backup outcomes, recorded as they came.
  standin.route(
    "POST",
    "/backup/report",
    ({ account, body }) => {
      if (typeof body?.ok !== "boolean" || !REPORT_TARGETS.includes(body?.target)) refuse(400, "bad_request", "ok, target");
      shop().reports.push({ accountId: account.id, body });
      return {};
    },
    { auth: true },
  );

  addControls(standin, {
    "GET shop/outbox": () => ({ mails: shop().outbox }),
    // {fail}: invitations by e-mail fail with mail_unavailable, or go out again.
    "POST shop/mail-fails": (body) => ((shop().mailFails = body.fail !== false), {}),
    // {id}: the invitation expires now.
    "POST shop/expire-invite": (body) => {
      const invite = shop().invites.get(body.id);
      if (invite) invite.expiresAt = Date.now() - 1;
      return { expired: Boolean(invite) };
    },
    // {id, refuse}: the service behind that integration refuses every key (saved ones fail
    // their next check), or accepts them again.
    "POST shop/keys-refused": (body) => (body.refuse === false ? shop().keysRefused.delete(body.id) : shop().keysRefused.add(body.id), {}),
    "GET shop/state": () => ({
      reports: shop().reports,
      pins: Object.fromEntries(shop().pins),
      pinPuts: shop().pinPuts,
      invites: [...shop().invites.values()].map((i) => ({ ...inviteView(i), state: i.state, shopId: i.shopId })),
    }),
    // {email, role: owner|staff (of the shop of ownerEmail), ownerEmail?, deviceId?}: an account
    // with a session and an access token, without the browser sign-in (for tests of other paths).
    "POST shop/session": (body) => {
      if (!text(body.email)) refuse(400, "bad_request", "email");
      let account = [...standin.accounts.values()].find((a) => !a.deleted && a.email === body.email);
      if (!account) {
        account = { id: `acc_${randomUUID()}`, email: body.email, name: body.name ?? null, picture: null, deleted: false };
        standin.accounts.set(account.id, account);
      }
      if (!standin.membership(account)) {
        if (body.role === "staff") {
          const owner = [...standin.accounts.values()].find((a) => a.email === body.ownerEmail);
          const m = owner && standin.membership(owner);
          if (!m || m.role !== "owner") refuse(400, "bad_request", "ownerEmail");
          const mem = { id: `mem_${randomUUID()}`, accountId: account.id, name: body.name ?? null, role: body.staffRole ?? "cashier", permissions: [], status: "active" };
          standin.shops.get(m.id).members.set(mem.id, mem);
        } else if (body.role !== "none") {
          const s = { id: `shop_${randomUUID()}`, name: body.shopName ?? null, type: null, ownerId: account.id, members: new Map() };
          standin.shops.set(s.id, s);
        }
      }
      const session = { id: randomUUID(), accountId: account.id, deviceId: body.deviceId ?? `dev_${randomUUID()}`, deviceName: "test", refreshToken: `rt_${randomUUID()}`, oldRefresh: new Set(), revoked: false, rotations: 0 };
      standin.sessions.set(session.id, session);
      return { accessToken: standin.grantAccess(session), accountId: account.id, deviceId: session.deviceId, shop: standin.membership(account) };
    },
  });
}
