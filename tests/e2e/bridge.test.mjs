// The real binary, headless, driven in Chromium and through its automation contract.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { startHost, exchangeCode, invoke, launchBrowser } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("the page exchanges its code, calls a command and shows the answer", async () => {
  const host = await startHost();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(host.url);
    const shown = page.getByTestId("device-name");
    await shown.waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="device-name"]')?.textContent !== "…");
    const text = await shown.textContent();
    assert.ok(text && text.length > 0 && text.length <= 60, `device name shown: ${text}`);
    // The code is spent and taken out of the address at once.
    assert.equal(new URL(page.url()).hash, "");
    assert.deepEqual(errors, []);
    // A second use of the address is refused.
    const again = await exchangeCode(host);
    assert.equal(again.status, 401);
  } finally {
    await host.stop();
  }
});

test("a client that speaks the contract can call what the main page can, and nothing more", async () => {
  const host = await startHost();
  try {
    const { status, body } = await exchangeCode(host);
    assert.equal(status, 200);
    assert.equal(body.label, "main");
    const name = await invoke(host, body.key, "device_name");
    assert.equal(name.status, 200);
    assert.equal(typeof name.body, "string");
    const boot1 = await invoke(host, body.key, "boot_elapsed_ms");
    const boot2 = await invoke(host, body.key, "boot_elapsed_ms");
    assert.ok(boot2.body >= boot1.body);
    assert.equal((await invoke(host, body.key, "plugin:dialog|open")).status, 403);
    assert.equal((await invoke(host, "0".repeat(32), "device_name")).status, 401);
    // The HTTP client's cookie store may hold sign-in cookies: only this user may read it.
    assert.equal(statSync(join(host.folder, ".cookies")).mode & 0o777, 0o600);
  } finally {
    await host.stop();
  }
});

test("the page's storage survives a restart of the host", async () => {
  const first = await startHost({ args: [] });
  const folder = first.folder;
  const { body } = await exchangeCode(first);
  const set = await fetch(`${first.origin}/host/storage`, {
    method: "POST",
    headers: { Authorization: `Bearer ${body.key}`, "Content-Type": "application/json" },
    body: JSON.stringify({ set: { "vorn-pos.terminal-type": "touch" } }),
  });
  assert.equal(set.status, 200);
  await first.stop({ keepFolder: true });

  const second = await startHost({ home: folder });
  try {
    const page = await browser.newPage();
    await page.goto(second.url);
    await page.getByTestId("device-name").waitFor();
    const stored = await page.evaluate(async () => {
      const session = JSON.parse(sessionStorage.getItem("vorn-pos.session"));
      const res = await fetch("/host/storage", { headers: { Authorization: `Bearer ${session.key}` } });
      return res.json();
    });
    assert.equal(stored["vorn-pos.terminal-type"], "touch");
  } finally {
    await second.stop();
    const { rmSync } = await import("node:fs");
    rmSync(folder, { recursive: true, force: true });
  }
});
