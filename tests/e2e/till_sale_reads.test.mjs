// What the till reads again after a sale, in the real binary: the sale's answer names the next
// number, so neither the setup nor the number is asked again, nor the stock of the cart the
// fresh sale throws away, nor the receipt of a sale that does not print it; the number shown
// is the next one all the same. A change made by
// someone else while the sale is being saved is still read: a category added meanwhile shows.
// With VORN_LOOK_DIR set, the fresh sale after the first is kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { themeShots, withShopPage } from "./host.mjs";

// A keyboard-wedge scan: the code's keys in one fast run, then Enter.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

// Records the names of the operations the page sends from now on; with `holdCheckout`, the
// checkout waits until `window.__release()`.
async function recordCalls(page, holdCheckout = false) {
  await page.evaluate((hold) => {
    const send = WebSocket.prototype.__plainSend ?? WebSocket.prototype.send;
    WebSocket.prototype.__plainSend = send;
    window.__sent = [];
    window.__hold = hold ? new Promise((resolve) => (window.__release = resolve)) : null;
    WebSocket.prototype.send = function (data) {
      const bytes = data instanceof Uint8Array ? data : data instanceof ArrayBuffer ? new Uint8Array(data) : null;
      const text = bytes ? new TextDecoder().decode(bytes) : "";
      const name = /\b(pos|editor|bill|doc|party|last)[A-Z][A-Za-z]*/.exec(text)?.[0];
      if (name) window.__sent.push(name);
      if (window.__hold && name === "posCheckout") {
        void window.__hold.then(() => send.call(this, data));
        return;
      }
      return send.call(this, data);
    };
  }, holdCheckout);
}

test("a sale reads neither the setup, the number, the cart's stock nor an unprinted receipt again, yet shows the next number", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    const product = (name, saleRate, barcode) => ({ id: null, input: { name, unit: "Pcs", inventoryEnabled: false, saleRate, barcode } });
    await command("productSave", product("Tea packet", 85000, "4790000000850"));
    await command("productSave", product("Sugar", 20000, "4790000000200"));
    const main = page.getByRole("main");
    await page.evaluate(() => (window.location.hash = "#/invoices/quick"));
    await main.getByRole("list", { name: "Cart" }).waitFor({ timeout: 20000 });
    const first = await query("posNumber", { kind: "invoice" });
    await main.getByRole("heading", { name: `Invoice ${first}` }).waitFor({ timeout: 20000 });

    for (const round of [1, 2]) {
      await scan(page, "4790000000850");
      await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ timeout: 20000 });
      await recordCalls(page);
      await page.keyboard.press("F12");
      await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ state: "detached", timeout: 20000 });
      const next = await query("posNumber", { kind: "invoice" });
      await main.getByRole("heading", { name: `Invoice ${next}` }).waitFor({ timeout: 20000 });
      // Whatever the page would still ask has been asked by now.
      await page.waitForTimeout(500);
      const sent = await page.evaluate(() => window.__sent);
      assert.ok(sent.includes("posCheckout"), `round ${round}: ${sent}`);
      for (const name of ["posSetup", "posNumber", "posCartStock", "billBlocks"]) assert.ok(!sent.includes(name), `round ${round}: ${sent}`);
      // The saved toast still comes, once the fresh sale is drawn.
      await page.getByText("Sale saved").first().waitFor({ timeout: 20000 });
      if (round === 1) await themeShots(page, look, "till-after-sale");
    }

    // A category added while the sale is being saved comes with the setup read again.
    await scan(page, "4790000000200");
    await main.getByRole("listitem", { name: "Sugar" }).waitFor({ timeout: 20000 });
    await recordCalls(page, true);
    await page.keyboard.press("F12");
    await main.getByRole("button", { name: "Saving…" }).waitFor({ timeout: 20000 });
    await command("productAddCategory", { name: "Drinks" });
    // The page hears the change before the sale goes out.
    await page.waitForTimeout(300);
    await page.evaluate(() => window.__release());
    await main.getByRole("listitem", { name: "Sugar" }).waitFor({ state: "detached", timeout: 20000 });
    await main.getByRole("group", { name: "Categories" }).getByRole("button", { name: "Drinks" }).waitFor({ timeout: 20000 });
    const next = await query("posNumber", { kind: "invoice" });
    await main.getByRole("heading", { name: `Invoice ${next}` }).waitFor({ timeout: 20000 });
  });
});
