// The settings pages in Chromium against the real binary: the home's search, the settings
// form's patch of changed keys and a refusal under its box, the feature pages' own
// commands, and a cashier who sees no theme row and whom the worker refuses. The commands
// the page sends are read off its worker socket.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { decode } from "@msgpack/msgpack";
import { startHost, launchBrowser, workerBeside } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The commands the page sends on its worker socket, in order, as [name, args].
// The ids of the replies received go in `sent.replied`.
function watchCommands(page) {
  const sent = [];
  sent.ids = [];
  sent.replied = new Set();
  page.on("websocket", (ws) => {
    if (!ws.url().endsWith("/worker")) return;
    ws.on("framesent", ({ payload }) => {
      if (typeof payload === "string") return;
      const msg = decode(payload);
      if (msg.kind === "command") {
        sent.push([msg.name, msg.args]);
        sent.ids.push(msg.id);
      }
    });
    ws.on("framereceived", ({ payload }) => {
      if (typeof payload === "string") return;
      const msg = decode(payload);
      if (msg.kind === "reply") sent.replied.add(msg.id);
    });
  });
  return sent;
}

const go = (page, path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);

const rowNames = (page) =>
  page.getByRole("region", { name: "Settings" }).locator("[data-settings-row]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));

async function until(check, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

test("settings: search, changed keys only, refusals under their box, features, and a cashier", async () => {
  const host = await startHost();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const sent = watchCommands(page);
    await page.goto(host.url);
    await page.getByText("Welcome to VORN POS").waitFor({ timeout: 30000 });
    const since = () => sent.length;
    const after = (n) => sent.slice(n).filter(([name]) => name !== "staffStart");

    // The menu's Settings entry opens the home.
    await page.getByRole("navigation", { name: "Menu" }).getByRole("link", { name: "Settings" }).click();
    const search = page.getByRole("searchbox", { name: "Search settings" });
    await search.waitFor();
    await search.fill("tax");
    assert.deepEqual(await rowNames(page), ["Primary Settings", "Discount & Tax Settings"]);
    await search.fill("zzz");
    await page.getByText("No settings match your search.").waitFor();
    await search.fill("images");
    assert.deepEqual(await rowNames(page), ["Manage Images"]);
    // Ctrl+F finds the box from anywhere; Enter opens the first row that matches.
    await page.getByRole("button", { name: "Manage Images" }).focus();
    await page.keyboard.press("Control+f");
    await page.keyboard.type("tax");
    await page.keyboard.press("Enter");
    const dateFormat = page.getByRole("combobox", { name: "Date Format" });
    await dateFormat.waitFor();
    assert.equal(new URL(page.url()).hash, "#/settings/primary");

    // An unchanged form sends nothing; one changed key goes alone.
    let mark = since();
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("Saved").first().waitFor();
    assert.deepEqual(after(mark), []);
    await dateFormat.selectOption("MM-DD-YYYY");
    await page.getByRole("button", { name: "Save" }).click();
    await until(() => assert.deepEqual(after(mark), [["settingsSave", { patch: { dateFormat: "MM-DD-YYYY" } }]]));
    // A click while a save runs is not taken: wait for its reply.
    await until(() => assert.ok(sent.ids.every((id) => sent.replied.has(id))));

    // A name one character over the limit is refused under its box; the stored one stays.
    const taxId = page.getByRole("textbox", { name: "Name of Tax Id (e.g. DUNS/EIN/TIN)" });
    await taxId.fill("T".repeat(31));
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("That value is not allowed for this setting.").waitFor();
    assert.equal(await taxId.getAttribute("aria-invalid"), "true");
    assert.equal(await taxId.inputValue(), "T".repeat(31));
    const worker = await workerBeside(host, page);
    try {
      const stored = await worker.command("settingsSave", { patch: { dateFormat: "MM-DD-YYYY" } });
      assert.equal(stored.value.taxIdLabel, "");
      assert.equal(stored.value.dateFormat, "MM-DD-YYYY");
      await taxId.fill("");
      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("That value is not allowed for this setting.").waitFor({ state: "detached" });

      // A computer shop with builds off: the switch shows on with its sentence.
      assert.equal((await worker.command("settingsSave", { patch: { shopType: "computer", buildsEnabled: false } })).ok, true);
      await go(page, "/settings/feature/builds");
      const builds = page.getByRole("switch", { name: "Show PC Build in the menu" });
      await builds.waitFor();
      assert.equal(await builds.getAttribute("aria-checked"), "true");
      await page.getByText("Your shop type is Computer, so PC Build is shown.").waitFor();

      // Only the negative-stock switch changed: organizationSave alone.
      await go(page, "/settings/feature/inventory");
      const negative = page.getByRole("switch", { name: "Allow Negative Stock" });
      await negative.waitFor();
      const wasOn = (await negative.getAttribute("aria-checked")) === "true";
      mark = since();
      await negative.click();
      await page.getByRole("button", { name: "Save" }).click();
      await until(() => assert.deepEqual(after(mark), [["organizationSave", { allowNegativeStock: !wasOn }]]));
      await page.getByText("Saved").first().waitFor();

      await go(page, "/settings/feature/bogus");
      await page.getByText("This page does not exist.").waitFor();

      // A cashier: no theme row, and the worker refuses a shop setting sent directly.
      assert.equal((await worker.command("staffSetPin", { id: null, pin: "9876" })).ok, true);
      const cashier = await worker.command("staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
      assert.equal(cashier.ok, true, JSON.stringify(cashier.error));
      assert.equal((await worker.command("staffSwitch", { id: cashier.value.id, pin: "1234" })).ok, true);
      await go(page, "/settings");
      await page.getByRole("button", { name: "About" }).waitFor();
      await until(async () => assert.ok(!(await rowNames(page)).includes("Primary Settings")));
      const shown = await rowNames(page);
      assert.ok(!shown.includes("Theme"), shown.join(", "));
      assert.ok(shown.includes("PIN Lock"), shown.join(", "));
      const refused = await worker.command("settingsSave", { patch: { taxIdLabel: "VAT" } });
      assert.equal(refused.ok, false);
      assert.equal(refused.error.code, "permission.denied");
    } finally {
      worker.close();
    }
  } finally {
    await host.stop();
  }
});
