// The sync pages against the real binary and the hosted API's stand-in: a shop with records
// of many kinds signs in as its owner, joins its new shop online, and the title bar's status,
// the Online sync page, the Data check page and the Integrations page show it; refusals of
// the stand-in arrive as their texts; a second PC of the same owner meets the shop's records
// in the join dialog and joins after a backup; a cashier sees the status without buttons.
// With VORN_LOOK_DIR the pages are kept there as screenshots at both sizes and in both themes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandin } from "../standin/server.mjs";
import { dialogSizeShots, expectSoon, followRedirects, invoke, launchBrowser, sizeShots, startHost, workerBeside } from "./host.mjs";

const look = process.env.VORN_LOOK_DIR ?? null;
if (look) mkdirSync(look, { recursive: true });

// Names as long as the forms take where names show.
const SHOP = "Lanka Mart General Stores and Computer Accessories, Kandy Rd";
const CLIENT = "Kamal Perera Wickramasinghe Hardware and Electricals (Pvt) Ltd";
const PRODUCT = "Samsung Galaxy A54 5G 8GB/256GB Awesome Graphite, dual SIM, boxed";

let browser;
let standin;
let restoreEnv;
before(async () => {
  [browser, standin] = await Promise.all([launchBrowser(), startStandin()]);
  const env = {
    VORN_TEST_OPENED_LINKS: join(mkdtempSync(join(tmpdir(), "vorn-sync-pages-")), "opened.txt"),
    VORN_TEST_API_ORIGIN: standin.origin,
    VORN_TEST_AUTH_URL: `${standin.origin}/oauth/authorize`,
    VORN_TEST_PROBE_URL: `${standin.origin}/`,
    VORN_TEST_PICTURE_ORIGIN: standin.origin,
  };
  const saved = Object.fromEntries(Object.keys(env).map((k) => [k, process.env[k]]));
  Object.assign(process.env, env);
  restoreEnv = () => {
    for (const [k, v] of Object.entries(saved)) {
      if (v === undefined) delete process.env[k];
      else process.env[k] = v;
    }
  };
});
after(async () => {
  restoreEnv?.();
  await browser?.close();
  await standin?.close();
});

// One PC: the real binary with its page open in Chromium and the page's worker beside it.
async function openPc(userHome) {
  if (userHome) process.env.VORN_E2E_HOME = userHome;
  const host = await startHost();
  delete process.env.VORN_E2E_HOME;
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
  const worker = await workerBeside(host, page);
  const call = async (kind, name, args = {}) => {
    const reply = await worker[kind](name, args);
    if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
    return reply.value;
  };
  const { key } = JSON.parse(await page.evaluate(() => sessionStorage.getItem("vorn-pos.session")));
  return {
    host,
    page,
    worker,
    command: (name, args) => call("command", name, args),
    query: (name, args) => call("query", name, args),
    hostCall: async (name, args) => {
      const r = await invoke(host, key, name, args);
      if (r.status !== 200) throw new Error(`${name}: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body;
    },
    close: async () => {
      worker.close();
      await page.close();
      await host.stop();
    },
  };
}

// Signs the PC in through the stand-in's sign-in page as `email`.
async function signIn(pc, email, name) {
  const record = process.env.VORN_TEST_OPENED_LINKS;
  const before = existsSync(record) ? readFileSync(record, "utf8") : "";
  standin.standin.identities.push({ email, name });
  const signing = pc.hostCall("account_sign_in", { marketingConsent: false });
  let opened = "";
  await expectSoon(() => {
    const now = existsSync(record) ? readFileSync(record, "utf8") : "";
    // The whole line: the address is written, then its line's end.
    opened = now.slice(before.length);
    return opened.includes("\n");
  }, "the authorization page opened");
  step(`following ${opened.length}`);
  assert.equal((await followRedirects(opened.trim())).status, 200);
  step("followed");
  assert.deepEqual(await signing, { ok: true });
  step("signed in");
  writeFileSync(record, "");
}

const step = (what) => process.env.VORN_E2E_STEPS && console.error(`step: ${what}`);
const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);
const statusButton = (page) => page.getByRole("banner").locator("[data-sync-state]");
const toastSaying = (page, text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

// A shop's records of many kinds on the PC.
async function seedShop(pc, tag) {
  const client = await pc.command("partyCreate", { kind: "client", name: CLIENT });
  await pc.command("partyCreate", { kind: "client", name: `Nimal Stores ${tag}` });
  await pc.command("partyCreate", { kind: "supplier", name: `Lanka Computer Traders ${tag}` });
  const product = await pc.command("productSave", { id: null, input: { name: PRODUCT, unit: "Pcs", inventoryEnabled: false, saleRate: 9500000 } });
  await pc.command("productSave", { id: null, input: { name: `Repair work ${tag}`, unit: "Pcs", inventoryEnabled: false } });
  for (const type of ["invoice", "estimate"]) {
    const draft = await pc.command("createDraft", {
      input: { type, partyId: client.id, issueDate: "2026-12-01", discountLevel: "overall",
        lines: [{ productId: product.id, description: PRODUCT, qty: 1000, rate: 9500000, taxIds: [] }] },
    });
    await pc.command("docIssue", { id: draft });
  }
}

test("the sync pages on a signed-in shop, the join dialog on its second PC, a cashier's view", async () => {
  const a = await openPc();
  const homeB = mkdtempSync(join(tmpdir(), "vorn-sync-pages-b-"));
  let b;
  try {
    step('await seedShop(a, "A");');
    await seedShop(a, "A");
    // Before any account the title bar says where sync stands.
    await expectSoon(async () => (await statusButton(a.page).getAttribute("aria-label")) === "Sync starts once this PC is in the shop", "the status before sign-in");

    step('await signIn(a, "owner@lanka.test", "Nim');
    await signIn(a, "owner@lanka.test", "Nimal");
    const made = await a.hostCall("account_create_shop", { name: SHOP });
    assert.equal(made.shop.role, "owner");
    // The host links the worker to the account; the empty shop takes this PC's records.
    await expectSoon(async () => (await a.query("syncStatus")).inShop, "the PC in its shop", 30000);
    await expectSoon(async () => (await a.query("syncStatus")).lastSync !== null, "the first sync", 30000);

    // The title bar's button syncs now.
    const button = statusButton(a.page);
    await expectSoon(async () => /^Sync now\./.test((await button.getAttribute("aria-label")) ?? ""), "the idle status");
    step('await button.click();');
    await button.click();
    await toastSaying(a.page, "Synced").first().waitFor({ timeout: 30000 });

    // The Online sync page: status lines and its buttons.
    step('await go(a.page, "/settings/sync");');
    await go(a.page, "/settings/sync");
    const main = a.page.getByRole("main");
    const lines = main.getByRole("region", { name: "Sync status" });
    await lines.getByText("Sync is on", { exact: true }).waitFor({ timeout: 20000 });
    assert.match(await lines.textContent(), /\(main PC\)/);
    assert.ok((await main.textContent()).includes("Signed in as owner@lanka.test."));
    assert.ok(!(await main.textContent()).includes("phone"), "a phone's wording reached the PC");
    await sizeShots(a.page, look, "sync-page");
    await dialogSizeShots(a.page, look, "sync-turn-off", async () => {
      await main.getByRole("button", { name: "Turn off", exact: true }).click();
      const d = a.page.getByRole("alertdialog", { name: "Turn off sync?" });
      await d.waitFor();
      return d;
    });

    // With the daily limit reached, "Sync now" tells when sync resumes, as information.
    standin.standin.control("POST", "next", { answer: "daily_limit", path: "/sync/pull", times: 5 });
    await main.getByRole("button", { name: "Sync now", exact: true }).click();
    const paused = toastSaying(a.page, "Sync starts again at");
    await paused.first().waitFor({ timeout: 30000 });
    assert.equal(await paused.first().getAttribute("data-type"), "info");
    await lines.getByText(/^The VORN POS server has done all it can for today\. Sync starts again at/).waitFor({ timeout: 20000 });
    await expectSoon(async () => (await button.getAttribute("data-sync-state")) === "error", "the failed status");
    await sizeShots(a.page, look, "sync-page-daily-limit");
    standin.standin.next.length = 0;

    // The Data check page: the counts of both sides, grouped; then a count that fails online.
    step('await go(a.page, "/settings/data-check")');
    await go(a.page, "/settings/data-check");
    const summary = main.getByRole("status");
    await expectSoon(async () => /match|differ/.test((await summary.textContent()) ?? ""), "the data check's summary", 30000);
    const products = main.getByRole("region", { name: "Products and stock" }).getByRole("row", { name: /^Products/ });
    assert.deepEqual(await products.getByRole("cell").allTextContents(), ["2", "2"]);
    for (const group of ["People", "Products and stock", "Sales", "Purchases and expenses", "Other records"]) {
      await main.getByRole("region", { name: group }).waitFor();
    }
    await sizeShots(a.page, look, "data-check");
    standin.standin.control("POST", "next", { answer: "busy", path: "/sync/counts", times: 1 });
    await main.getByRole("button", { name: "Sync now", exact: true }).click();
    await summary.getByText("The shop's records online could not be counted. The VORN POS server is busy. It is tried again in a few minutes.").waitFor({ timeout: 30000 });
    assert.deepEqual(await products.getByRole("cell").allTextContents(), ["2", "—"]);
    await sizeShots(a.page, look, "data-check-offline");

    // Integrations: every field required, keys checked and saved, checked again, removed.
    step('await go(a.page, "/settings/integrations');
    await go(a.page, "/settings/integrations");
    const cloud = main.getByRole("article", { name: "Cloudinary" });
    await cloud.getByText("Not connected").waitFor({ timeout: 20000 });
    await sizeShots(a.page, look, "integrations");
    const form = a.page.getByRole("dialog", { name: "Cloudinary" });
    const openEmpty = async () => {
      await cloud.getByRole("button", { name: "Connect" }).click();
      await form.getByRole("button", { name: "Check and save" }).click();
      for (const f of ["Cloud name", "API key", "API secret"]) await form.getByText(`Enter ${f}`).waitFor();
      return form;
    };
    await openEmpty();
    assert.equal(await form.getByLabel("API secret").getAttribute("type"), "password");
    await form.getByRole("button", { name: "Cancel" }).click();
    await dialogSizeShots(a.page, look, "integrations-keys-required", openEmpty);
    const fillKeys = async () => {
      await cloud.getByRole("button", { name: "Connect" }).click();
      await form.getByLabel("Cloud name").fill("  lanka-mart ");
      await form.getByLabel("API key").fill("4839201");
      await form.getByLabel("API secret").fill("s3cret-value");
    };
    // The service refuses the keys: its text shows in the form, which keeps what was typed.
    standin.standin.control("POST", "shop/keys-refused", { id: "cloudinary" });
    await fillKeys();
    await form.getByRole("button", { name: "Check and save" }).click();
    await form.getByText("Some details are missing or not valid. Check them and try again.").waitFor({ timeout: 20000 });
    assert.equal(await form.getByLabel("API key").inputValue(), "4839201");
    if (look) await a.page.screenshot({ path: join(look, "integrations-keys-refused-1280x800-light.png") });
    await form.getByRole("button", { name: "Cancel" }).click();
    standin.standin.control("POST", "shop/keys-refused", { id: "cloudinary", refuse: false });
    await fillKeys();
    await form.getByRole("button", { name: "Check and save" }).click();
    await cloud.getByText("Connected").waitFor({ timeout: 20000 });
    const held = [...standin.standin.extra.shop.integrations.values()][0];
    assert.deepEqual(held.values, { cloudName: "lanka-mart", apiKey: "4839201", apiSecret: "s3cret-value" });
    await cloud.getByRole("button", { name: "Check" }).click();
    await toastSaying(a.page, "Cloudinary works").first().waitFor({ timeout: 20000 });
    standin.standin.control("POST", "shop/keys-refused", { id: "cloudinary" });
    await cloud.getByRole("button", { name: "Check" }).click();
    await toastSaying(a.page, "Cloudinary did not accept the saved keys. Enter them again.").first().waitFor({ timeout: 20000 });
    await cloud.getByText("Not working").waitFor({ timeout: 20000 });
    await sizeShots(a.page, look, "integrations-connected");
    await cloud.getByRole("button", { name: "Remove" }).click();
    await a.page.getByRole("alertdialog", { name: "Remove Cloudinary?" }).getByRole("button", { name: "Remove" }).click();
    await toastSaying(a.page, "Cloudinary was removed").first().waitFor({ timeout: 20000 });
    await cloud.getByText("Not connected").waitFor({ timeout: 20000 });

    // A second PC of the same owner, with records of its own, meets the shop's records.
    step('b = await openPc(homeB);');
    b = await openPc(homeB);
    await seedShop(b, "B");
    await signIn(b, "owner@lanka.test", "Nimal");
    const joinDialog = b.page.getByRole("dialog", { name: "Join your shop" });
    await joinDialog.waitFor({ timeout: 30000 });
    assert.match(await joinDialog.textContent(), /Your shop online holds \d+ records\. They come to this PC\./);
    assert.match(await joinDialog.textContent(), /This PC's own records \(\d+\) are replaced by the shop's\./);
    if (look) {
      for (const [width, height] of [[1280, 800], [1024, 640]]) {
        await b.page.setViewportSize({ width, height });
        await b.page.screenshot({ path: join(look, `join-dialog-${width}x${height}-light.png`) });
      }
      await b.page.setViewportSize({ width: 1280, height: 800 });
    }
    await joinDialog.getByRole("button", { name: "Save backup and join" }).click();
    await joinDialog.waitFor({ state: "detached", timeout: 60000 });
    await expectSoon(async () => (await b.query("syncStatus")).inShop, "the second PC in the shop", 30000);
    // B now holds the shop's records in place of its own, and a backup of its own was made first.
    const counted = await b.command("dataCheck");
    assert.equal(counted.local.product, counted.online.product);
    assert.equal(counted.local.product, 2);
    const backups = readdirSync(join(homeB, "VORN POS Backups")).filter((f) => f.includes("_Before-join"));
    assert.equal(backups.length, 1, `backups: ${backups}`);

    // B signs in as the owner of another shop: a sync finds this PC's records belong to the
    // first shop, and the screen offers to start fresh.
    step('await b.hostCall("account_sign_out");');
    await b.hostCall("account_sign_out");
    await signIn(b, "ruwan@pharmacy.test", "Ruwan");
    await b.hostCall("account_create_shop", { name: "Ruwan Pharmacy" });
    await statusButton(b.page).click();
    const other = b.page.getByRole("region", { name: "This PC holds another shop's records" });
    await other.waitFor({ timeout: 30000 });
    await sizeShots(b.page, look, "other-shop");
    await other.getByRole("button", { name: "Start fresh without a backup" }).click();
    await b.page.getByRole("alertdialog", { name: "Start fresh without a backup?" }).getByRole("button", { name: "Start fresh" }).click();
    await other.waitFor({ state: "detached", timeout: 60000 });
    await expectSoon(async () => {
      const s = await b.query("syncStatus");
      return s.inShop && s.phase !== "otherShop";
    }, "B in the second shop", 30000);
    assert.equal((await b.command("dataCheck")).local.product ?? 0, 0);

    // A cashier on the first PC sees the status, and no sync buttons anywhere.
    step('const cashier = await a.command');
    await a.command("staffSetPin", { id: null, pin: "9876" });
    const cashier = await a.command("staffCreate", { name: "Nimal Perera", role: "cashier", pin: "1234" });
    await a.command("staffSwitch", { id: cashier.id, pin: "1234" });
    await go(a.page, "/settings/sync");
    await lines.getByText("Sync is on", { exact: true }).waitFor({ timeout: 20000 });
    for (const name of ["Sync now", "Turn off", "Turn on online sync"]) {
      assert.equal(await main.getByRole("button", { name, exact: true }).count(), 0, name);
    }
    await expectSoon(async () => (await a.page.getByRole("banner").locator("span[data-sync-state]").count()) === 1, "the cashier's status");
    assert.equal(await a.page.getByRole("banner").locator("button[data-sync-state]").count(), 0);
    await sizeShots(a.page, look, "sync-page-cashier");
    await go(a.page, "/settings/integrations");
    await main.getByText("You do not have access to this page.").first().waitFor({ timeout: 20000 });
  } catch (e) {
    // The hosts' own words go with the failure.
    throw new Error(`${e.stack}\nA: ${a.host.stderr().slice(-4000)}\nB: ${b?.host.stderr().slice(-4000) ?? ""}`);
  } finally {
    step("closing");
    await b?.close();
    await a.close();
    rmSync(homeB, { recursive: true, force: true });
  }
});
