// Signing in with the real binary (headless) against the hosted API's stand-in: the host
// opens the authorization page (the test build records the address instead of starting a
// browser), the test plays the browser through the stand-in's redirects to the host's
// listener, and the account comes up signed in. The pages hear "account-changed" with a
// snapshot that holds no token, never the callback's query; the records of the session stay
// closed to them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandin } from "../standin/server.mjs";
import { exchangeCode, followRedirects, invoke, startHost, until } from "./host.mjs";

// The test build's addresses pointed at the stand-in, and the file recording opened links.
function pointAt(standin, scratch) {
  const record = join(scratch, "opened.txt");
  const saved = {};
  const env = {
    VORN_TEST_OPENED_LINKS: record,
    VORN_TEST_API_ORIGIN: standin.origin,
    VORN_TEST_AUTH_URL: `${standin.origin}/oauth/authorize`,
    VORN_TEST_PROBE_URL: `${standin.origin}/`,
    VORN_TEST_PICTURE_ORIGIN: standin.origin,
  };
  for (const [k, v] of Object.entries(env)) {
    saved[k] = process.env[k];
    process.env[k] = v;
  }
  const restore = () => {
    for (const [k, v] of Object.entries(saved)) {
      if (v === undefined) delete process.env[k];
      else process.env[k] = v;
    }
  };
  return { record, restore };
}

test("sign-in through the browser, one's own shop, sign-out", async () => {
  const standin = await startStandin();
  const scratch = mkdtempSync(join(tmpdir(), "vorn-account-"));
  const { record, restore } = pointAt(standin, scratch);
  const host = await startHost();
  let socket;
  try {
    const { body } = await exchangeCode(host);
    const key = body.key;
    const heard = [];
    socket = new WebSocket(`${host.origin.replace("http", "ws")}/events`, ["vorn.v1", `key.${key}`]);
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = reject;
    });
    socket.onmessage = (m) => heard.push(JSON.parse(String(m.data)));
    for (const event of ["account-changed", "oauth-callback"]) socket.send(JSON.stringify({ op: "listen", event }));

    assert.equal((await invoke(host, key, "account_state")).body.gate, "signIn");
    standin.standin.identities.push({ email: "owner@shop.test", name: "Nimal", picture: `${standin.origin}/pictures/small.png` });
    const signingIn = invoke(host, key, "account_sign_in", { marketingConsent: true });
    await until("the authorization page opened", () => existsSync(record) && readFileSync(record, "utf8").includes("\n"));
    const opened = readFileSync(record, "utf8").trim();
    assert.ok(opened.startsWith(`${standin.origin}/oauth/authorize?`));
    const page = await followRedirects(opened);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /You can close this tab and return to VORN POS\./);
    assert.deepEqual((await signingIn).body, { ok: true });

    const state = (await invoke(host, key, "account_state")).body;
    assert.equal(state.gate, "choose");
    assert.equal(state.account.email, "owner@shop.test");
    const made = (await invoke(host, key, "account_create_shop", { name: "Lanka Mart" })).body;
    assert.equal(made.gate, "app");
    assert.equal(made.shop.role, "owner");
    const picture = (await invoke(host, key, "account_picture")).body;
    assert.match(picture, /^data:image\/png;base64,/);

    for (const record of ["vorn.account.session.v1", "vorn.account.device.v1"]) {
      for (const command of ["secure_get", "secure_delete"]) {
        const refused = await invoke(host, key, command, { key: record });
        assert.equal(refused.status, 400, `${command} ${record}`);
      }
      assert.equal((await invoke(host, key, "secure_set", { key: record, value: "x" })).status, 400);
    }

    await invoke(host, key, "account_sign_out");
    assert.equal((await invoke(host, key, "account_state")).body.gate, "signIn");
    assert.equal(standin.standin.snapshot().counts["POST /session/revoke"], 1);

    await until("the account's changes heard", () => heard.filter((m) => m.event === "account-changed").length >= 3);
    assert.equal(heard.filter((m) => m.event === "oauth-callback").length, 0);
    const words = JSON.stringify(heard);
    for (const token of [...standin.standin.access.keys()]) assert.ok(!words.includes(token), "a token reached a page");
    assert.ok(!words.includes("code_"), "the authorization code reached a page");
  } finally {
    socket?.close();
    restore();
    await host.stop();
    await standin.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});

// A sign-in waits for the browser for up to five minutes on a thread the host waits for when
// it closes: closing meanwhile ends the wait instead of holding the close until it runs out.
test("closing while a sign-in waits for the browser", async () => {
  const standin = await startStandin();
  const scratch = mkdtempSync(join(tmpdir(), "vorn-account-"));
  const { record, restore } = pointAt(standin, scratch);
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const signingIn = invoke(host, body.key, "account_sign_in", { marketingConsent: false }).catch((e) => e);
    await until("the authorization page opened", () => existsSync(record) && readFileSync(record, "utf8").includes("\n"));
    let held;
    const closed = await Promise.race([
      host.stop().then(() => true),
      new Promise((r) => (held = setTimeout(() => r(false), 60000))),
    ]);
    clearTimeout(held);
    assert.ok(closed, "the host still had not closed a minute after it was told to");
    await signingIn;
  } finally {
    restore();
    await host.stop();
    await standin.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
