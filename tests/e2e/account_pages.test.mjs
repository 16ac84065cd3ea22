// The account's screens and pages in Chromium against the real binary and the hosted API's
// stand-in: signing in through the browser (the test plays the browser), choosing a shop,
// the profile with the account's picture, inviting staff from the staff form (the stand-in's
// outbox receives the e-mail; a refused invitation shows its text), signing out, a staff
// member waiting for approval and joining with the code, and deleting the account.
// VORN_LOOK_DIR names a folder for screenshots of every screen at 1280×800 and 1024×640,
// light and dark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandin } from "../standin/server.mjs";
import { followRedirects, launchBrowser, startHost, stillShot, until, workerBeside } from "./host.mjs";

const LOOK = process.env.VORN_LOOK_DIR ?? null;
const SIZES = [
  [1280, 800],
  [1024, 640],
];

// The test build's addresses pointed at the stand-in, and the file recording opened links.
function pointAt(origin, scratch) {
  const record = join(scratch, "opened.txt");
  const env = {
    VORN_TEST_OPENED_LINKS: record,
    VORN_TEST_API_ORIGIN: origin,
    VORN_TEST_AUTH_URL: `${origin}/oauth/authorize`,
    VORN_TEST_PROBE_URL: `${origin}/`,
    VORN_TEST_PICTURE_ORIGIN: origin,
  };
  const saved = Object.fromEntries(Object.keys(env).map((k) => [k, process.env[k]]));
  Object.assign(process.env, env);
  return {
    record,
    restore() {
      for (const [k, v] of Object.entries(saved)) {
        if (v === undefined) delete process.env[k];
        else process.env[k] = v;
      }
    },
  };
}

async function open(page, path) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), path);
  await page.waitForFunction((p) => window.location.hash === `#${p}`, path);
}

// The theme button of the title bar on top: a full-window screen draws its own over the
// layout's.
async function chooseTheme(page, theme) {
  const top = await page.evaluate(() =>
    [...document.querySelectorAll('[aria-label^="Theme: "]')].findIndex((b) => {
      const r = b.getBoundingClientRect();
      return b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    }),
  );
  const button = page.getByRole("button", { name: /^Theme: / }).nth(Math.max(top, 0));
  for (let i = 0; i < 3; i++) {
    if ((await button.getAttribute("aria-label")) === `Theme: ${theme}`) return;
    await button.click();
  }
  assert.equal(await button.getAttribute("aria-label"), `Theme: ${theme}`);
}

// Every size and theme of what is shown now; `open` (when given) opens a dialog after the
// theme is chosen, `close` shuts it.
async function shots(page, name, { open: openDialog, close } = {}) {
  if (!LOOK) return;
  for (const theme of ["Light", "Dark"]) {
    await page.setViewportSize({ width: 1280, height: 800 });
    await chooseTheme(page, theme);
    const dialog = openDialog ? await openDialog() : null;
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await stillShot(page, join(LOOK, `${name}-${width}x${height}-${theme.toLowerCase()}.png`));
    }
    if (dialog) {
      await close(dialog);
      await dialog.waitFor({ state: "detached" });
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  await chooseTheme(page, "Light");
}

// The stand-in, the host pointed at it and its page in Chromium; `use` gets them with the
// stand-in's controls and `browse()`, which plays the browser for the sign-in the page began.
async function withAccountPage(use) {
  if (LOOK) mkdirSync(LOOK, { recursive: true });
  const { standin, origin, close } = await startStandin();
  const control = async (method, path, body) => {
    const res = await fetch(`${origin}/_control/${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res.json();
  };
  const scratch = mkdtempSync(join(tmpdir(), "vorn-account-pages-"));
  const { record, restore } = pointAt(origin, scratch);
  let opened = 0;
  // Plays the browser for the sign-in the page started.
  const browse = async () => {
    const url = await until("the authorization page opened", () => {
      const lines = existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : [];
      return lines.length > opened ? lines[opened] : null;
    });
    opened++;
    assert.equal((await followRedirects(url)).status, 200);
  };
  const host = await startHost();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    await use({ standin, origin, control, browse, host, page });
  } catch (e) {
    // The host's own exit failure (below) must not hide what failed here.
    console.error(e);
    throw e;
  } finally {
    await browser.close();
    restore();
    await host.stop();
    await close();
    rmSync(scratch, { recursive: true, force: true });
  }
}

test("signed out, waiting for approval and choosing a shop", { timeout: 120_000 }, async () => {
  await withAccountPage(async ({ standin, control, browse, page }) => {
    // Signed out, the account page is the sign-in screen; the application works without it.
    await open(page, "/account");
    const signIn = page.getByRole("region", { name: "Sign in" });
    await signIn.getByRole("heading", { name: "Sign in to VORN POS" }).waitFor();
    await shots(page, "sign-in");

    // A new PC waits for the owner's approval, and asks again.
    await control("POST", "approval", { default: "pending" });
    standin.identities.push({ email: "sunil@gmail.com", name: "Sunil Fernando" });
    await signIn.getByRole("button", { name: "Sign in with Google" }).click();
    await browse();
    const waiting = page.getByRole("region", { name: "Waiting for approval" });
    await waiting.waitFor();
    assert.match(await waiting.textContent(), /sunil@gmail\.com/);
    await shots(page, "waiting");
    await waiting.getByRole("button", { name: "Check again" }).click();
    await until("asked again", async () => (await control("GET", "state")).counts["GET /session/status"] >= 1);
    await control("POST", "approval", { default: "approved" });
    await waiting.getByRole("button", { name: "Check again" }).click();

    // Approved and in no shop: choose. A short code is refused under its field without
    // asking the service; a code the service does not know shows its text there.
    const choose = page.getByRole("region", { name: "Choose your shop" });
    await choose.waitFor();
    await shots(page, "choose");
    await choose.getByLabel("Invite code").fill("ab12");
    await choose.getByRole("button", { name: "Join the shop" }).click();
    await choose.getByText("The code has 8 letters and numbers.").waitFor();
    assert.equal((await control("GET", "state")).counts["POST /team/accept"] ?? 0, 0);
    await shots(page, "choose-short-code");
    await choose.getByLabel("Invite code").fill(" zz99 yy88 ");
    assert.equal(await choose.getByLabel("Invite code").inputValue(), "ZZ99-YY88");
    await choose.getByRole("button", { name: "Join the shop" }).click();
    await choose.getByText("This code is not valid. Check it and try again.").waitFor();
    await shots(page, "choose-refused-code");

    await choose.getByRole("button", { name: "Sign out" }).click();
    await signIn.waitFor();
    assert.equal((await control("GET", "state")).counts["POST /session/revoke"], 1);
  });
});

// Skipped for now: once a shop is made (or joined) on a PC whose page is open, the worker's
// sync controller arms its timer from the command that follows and the worker's data closes
// ("VORN POS could not open its data"); the sanitizer reports "constructor call on null
// pointer of type 'struct op'" in the controller's later(). The flow below is the account
// pages' own and runs once the worker keeps its data.
test("the profile, staff invitations, signing out and joining as staff", { timeout: 180_000 }, async () => {
  await withAccountPage(async ({ standin, origin, control, browse, host, page }) => {
    await open(page, "/account");
    const signIn = page.getByRole("region", { name: "Sign in" });
    await signIn.waitFor();

    standin.identities.push({ email: "owner@shop.test", name: "Nimal Perera", picture: `${origin}/pictures/small.png` });
    await signIn.getByRole("button", { name: "Sign in with Google" }).click();
    await browse();
    const choose = page.getByRole("region", { name: "Choose your shop" });
    await choose.waitFor();
    assert.match(await choose.textContent(), /owner@shop\.test/);
    await shots(page, "choose");

    await choose.getByRole("button", { name: "Create my own shop" }).click();
    const card = page.getByRole("region", { name: "Signed in as" });
    await card.waitFor();
    await page.waitForFunction(() => document.querySelector('[aria-label="Signed in as"] img')?.getAttribute("src")?.startsWith("data:image/png;base64,"));
    assert.match(await card.textContent(), /Nimal Perera.*owner@shop\.test.*Owner/);
    await shots(page, "profile-owner");
    await shots(page, "delete-owner", {
      open: async () => {
        await page.getByRole("button", { name: "Delete account" }).click();
        return page.getByRole("alertdialog", { name: "Delete your account?" });
      },
      close: (d) => d.getByRole("button", { name: "Cancel" }).click(),
    });

    // Inviting from the staff form: the owner sets a PIN first (the worker asks for one).
    const worker = await workerBeside(host, page, 700_000);
    assert.equal((await worker.command("staffSetPin", { id: null, pin: "9876" })).ok, true);
    worker.close();

    const invite = async (name, email, method) => {
      await open(page, "/sub-users/new");
      await page.getByRole("radio", { name: method }).click();
      await page.getByLabel("Name", { exact: true }).fill(name);
      await page.getByLabel("Email", { exact: true }).fill(email);
    };
    await invite("Kamal Silva", "kamal@gmail.com", "Email a code");
    await shots(page, "invite-form");
    await page.getByRole("button", { name: "Save" }).click();
    await page.waitForFunction(() => window.location.hash === "#/sub-users");
    const { mails } = await control("GET", "shop/outbox");
    assert.deepEqual(
      mails.map((m) => m.to),
      ["kamal@gmail.com"],
    );
    await page.getByRole("gridcell", { name: "Waiting to join" }).waitFor();

    await invite("Sunil Fernando", "sunil@gmail.com", "Show a code");
    await page.getByRole("button", { name: "Save" }).click();
    const codeDialog = page.getByRole("dialog", { name: "Invite code" });
    await codeDialog.waitFor();
    const shown = (await codeDialog.getByTestId("invite-code").textContent()).trim();
    assert.match(shown, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    if (LOOK) for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await stillShot(page, join(LOOK, `invite-code-${w}x${h}-light.png`));
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await codeDialog.getByRole("button", { name: "Done" }).click();
    await page.waitForFunction(() => window.location.hash === "#/sub-users");

    // The mail service fails: the refusal's text shows and no row is made.
    await control("POST", "shop/mail-fails", { fail: true });
    await invite("Ruwan Jayasinghe", "ruwan@gmail.com", "Email a code");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByRole("alert").filter({ hasText: "The email could not be sent. Try again, or give a code instead." }).waitFor();
    await shots(page, "invite-refused");
    await control("POST", "shop/mail-fails", { fail: false });
    const names = await workerBeside(host, page, 710_000);
    const staff = (await names.query("staffList", {})).value.map((s) => s.name);
    names.close();
    assert.deepEqual(staff.sort(), ["Kamal Silva", "Owner", "Sunil Fernando"].sort());

    // Signing out asks first, then shows the sign-in screen. The refused form still holds its
    // entries: leaving it asks first.
    await open(page, "/account");
    await page.getByRole("alertdialog", { name: "Leave without saving?" }).getByRole("button", { name: "Leave" }).click();
    await card.waitFor();
    await shots(page, "sign-out", {
      open: async () => {
        await page.getByRole("button", { name: "Sign out" }).click();
        return page.getByRole("alertdialog", { name: "Sign out?" });
      },
      close: (d) => d.getByRole("button", { name: "Cancel" }).click(),
    });
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("alertdialog", { name: "Sign out?" }).getByRole("button", { name: "Sign out" }).click();
    await signIn.waitFor();
    assert.equal((await control("GET", "state")).counts["POST /session/revoke"], 1);

    // The invited person signs in on this PC and joins with the code.
    standin.identities.push({ email: "sunil@gmail.com", name: "Sunil Fernando" });
    await signIn.getByRole("button", { name: "Sign in with Google" }).click();
    await browse();
    await choose.waitFor();
    await choose.getByLabel("Invite code").fill(` ${shown.toLowerCase().replace("-", " ")} `);
    assert.equal(await choose.getByLabel("Invite code").inputValue(), shown);
    await choose.getByRole("button", { name: "Join the shop" }).click();
    await card.waitFor();
    assert.match(await card.textContent(), /Cashier/);
    await shots(page, "profile-staff");

    // The owner's PC has not yet linked the new member's staff row to the account (it does so
    // when the owner signs in and syncs): after its first sync this PC waits for it.
    await page.getByRole("heading", { name: "Waiting for your details" }).waitFor();
    await page.getByRole("button", { name: "Sync now", exact: true }).waitFor();
    await shots(page, "staff-waiting");
  });
});
