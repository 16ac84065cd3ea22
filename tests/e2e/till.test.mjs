// The till of the real binary, in Chromium: cash 1,000 on 850 turns paid on and shows the
// change, clearing it turns paid off; 800 on 850 with paid on is refused with the cash-short
// text; + and − step the active line; a scan made while a sale is being saved lands in the
// next sale; the estimate till has no paid switch; on a touch terminal the cash box opens the
// keypad, and a scan while it is open leaves its display as it was. Receipts of three quick
// sales reach a real CUPS raw queue in the order saved; with the queue gone the sale is still
// saved and "Print again" offered. With VORN_LOOK_DIR set,
// the till is kept as screenshots in both themes and on a touch terminal.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { startCups } from "./cups.mjs";
import { withShopPage, themeShots } from "./host.mjs";

const CASH_SHORT = "The cash received is less than the amount to pay. Correct the cash or turn Paid off.";

// A keyboard-wedge scan: the code's keys in one fast run, then Enter.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

async function openTill(page, path = "/invoices/quick") {
  await page.evaluate((p) => (window.location.hash = `#${p}`), path);
  await page.getByRole("main").getByRole("list", { name: "Cart" }).waitFor({ timeout: 20000 });
}

const product = (name, saleRate, barcode) => ({
  id: null,
  input: { name, unit: "Pcs", inventoryEnabled: false, saleRate, barcode },
});

async function invoicesOf(call) {
  const list = await call("query", "docList", {
    tab: "invoices",
    inputs: { status: "all", filter: "all", dueDays: 0, sort: "date", search: "", partyId: null, productId: null, window: null },
    expanded: false,
    after: null,
    limit: 50,
  });
  return list.rows;
}

test("the till's cash, paid switch, quantity keys and a scan during a save", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, call }) => {
    await call("command", "productSave", product("Tea packet", 85000, "4790000000850"));
    await call("command", "productSave", product("Sugar", 20000, "4790000000200"));
    const main = page.getByRole("main");
    await openTill(page);
    const paid = main.getByRole("switch", { name: "Paid" });
    const cash = main.getByLabel("Cash received");
    const change = main.getByLabel("Change", { exact: true });

    await scan(page, "4790000000850");
    await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ timeout: 20000 });
    assert.match(await main.getByLabel("Total", { exact: true }).innerText(), /(^|\s)850\.00$/);
    await themeShots(page, look, "till");

    // 1,000 on 850: paid on by itself, change 150; cleared, paid goes off again.
    await cash.fill("1000");
    assert.equal(await paid.getAttribute("aria-checked"), "true");
    assert.match(await change.innerText(), /(^|\s)150\.00$/);
    await cash.fill("");
    assert.equal(await paid.getAttribute("aria-checked"), "false");

    // 800 on 850 with paid turned on by hand: refused, nothing saved.
    await paid.click();
    await cash.fill("800");
    await page.keyboard.press("F12");
    await main.getByRole("alert").filter({ hasText: CASH_SHORT }).waitFor({ timeout: 20000 });
    assert.equal((await invoicesOf(call)).length, 0);
    await cash.fill("");
    await paid.click();
    assert.equal(await paid.getAttribute("aria-checked"), "false");

    // + on 1.5 makes 2.5; − on 0.5 removes the line.
    const qty = main.getByRole("listitem", { name: "Tea packet" }).getByLabel("Quantity");
    await qty.fill("1.5");
    await qty.blur();
    await page.keyboard.press("+");
    assert.equal(await qty.inputValue(), "2.50");
    // A person's pace between the two keys: "+" and "-" within the scanner's burst window
    // would be one scanned run, and the till keeps a run's keys from its shortcuts.
    await page.waitForTimeout(300);
    await qty.fill("0.5");
    await qty.blur();
    await page.keyboard.press("-");
    await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ state: "detached" });
    // A person's pace between the key and the next scan: a scan within the scanner's burst
    // window of a key the till has just handled is read as one code with it.
    await page.waitForTimeout(300);

    // A slow save: the page's checkout message is held back until released, and a scan made
    // meanwhile goes to the next sale.
    await scan(page, "4790000000850");
    await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ timeout: 20000 });
    await page.evaluate(() => {
      const send = WebSocket.prototype.send;
      window.__hold = new Promise((resolve) => (window.__release = resolve));
      WebSocket.prototype.send = function (data) {
        const bytes = data instanceof Uint8Array ? data : data instanceof ArrayBuffer ? new Uint8Array(data) : null;
        if (bytes && new TextDecoder().decode(bytes).includes("posCheckout")) {
          void window.__hold.then(() => send.call(this, data));
          return;
        }
        return send.call(this, data);
      };
    });
    await page.keyboard.press("F12");
    await main.getByRole("button", { name: "Saving…" }).waitFor({ timeout: 20000 });
    await scan(page, "4790000000200");
    await page.waitForTimeout(300);
    await page.evaluate(() => window.__release());
    await main.getByRole("listitem", { name: "Sugar" }).waitFor({ timeout: 20000 });
    assert.equal(await main.getByRole("listitem", { name: "Tea packet" }).count(), 0);
    const rows = await invoicesOf(call);
    assert.equal(rows.length, 1, JSON.stringify(rows));
    const saved = await call("query", "loadDocument", { id: rows[0].id });
    assert.equal(saved.status, "issued");
    assert.deepEqual(saved.lines.map((l) => [l.description, l.qty]), [["Tea packet", 1000]]);
    assert.ok(saved.isPos);
  });
});

test("the estimate till has no paid switch, no cash box and no receipts", async () => {
  await withShopPage(async ({ page, call }) => {
    const main = page.getByRole("main");
    await openTill(page, "/estimates/quick");
    assert.equal(await main.getByRole("switch", { name: "Paid" }).count(), 0);
    assert.equal(await main.getByLabel("Cash received").count(), 0);
    assert.equal(await main.getByRole("button", { name: "Print last receipt" }).count(), 0);

  });
});

test("on a touch terminal the cash box opens the keypad, and a scan leaves its display", async () => {
  const look = process.env.VORN_LOOK_DIR;
  await withShopPage(async ({ page, call }) => {
    await call("command", "productSave", product("Tea packet", 85000, "4790000000850"));
    await page.evaluate(async () => {
      const session = JSON.parse(sessionStorage.getItem("vorn-pos.session"));
      await fetch("/host/storage", {
        method: "POST",
        headers: { Authorization: `Bearer ${session.key}`, "Content-Type": "application/json" },
        body: JSON.stringify({ set: { "vorn-pos.terminal-type": "touch" } }),
      });
    });
    await page.reload();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    const main = page.getByRole("main");
    await openTill(page);
    await scan(page, "4790000000850");
    await main.getByRole("listitem", { name: "Tea packet" }).waitFor({ timeout: 20000 });
    assert.equal(await main.getByRole("list", { name: "Keys" }).count(), 0);

    await main.getByLabel("Cash received").click();
    const keypad = page.getByRole("dialog", { name: "Cash received" });
    await keypad.waitFor({ timeout: 20000 });
    for (const key of ["8", "5", "0"]) await keypad.getByRole("button", { name: key, exact: true }).click();
    const display = keypad.getByLabel("Display");
    const shown = async () => (await display.evaluate((el) => ("value" in el ? el.value : el.textContent))) ?? "";
    const before = await shown();
    await scan(page, "4790000000850");
    await page.waitForTimeout(300);
    assert.equal(await shown(), before);
    if (look) await page.screenshot({ path: `${look}/till-touch-keypad-1280x800-light.png` });
    await keypad.getByRole("button", { name: "OK" }).click();
    await keypad.waitFor({ state: "detached" });
    assert.match(await main.getByLabel("Cash received").inputValue(), /(^|\s)850\.00$/);
    assert.equal(await main.getByRole("switch", { name: "Paid" }).getAttribute("aria-checked"), "true");
    // The scan made while the keypad was open added nothing.
    assert.equal(await main.getByRole("listitem", { name: "Tea packet" }).getByLabel("Quantity").inputValue(), "1.00");
    await themeShots(page, look, "till-touch");
  });
});

async function until(check, ms = 30000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("receipts print in save order; a lost printer loses no sale", async () => {
  const cups = await startCups();
  try {
    await withShopPage(async ({ page, call }) => {
        const names = ["Alpha soap", "Bravo rice", "Charlie oil"];
      for (const [i, name] of names.entries()) {
        await call("command", "productSave", product(name, 10000 * (i + 1), `47911100000${i}`));
      }
      await call("command", "saveReceiptPrinter", { connection: "raw", printer: "Counter", mode: "text" });
      const main = page.getByRole("main");
      await openTill(page);
      const printSwitch = main.getByRole("switch", { name: "Print receipt" });
      await page.waitForFunction(() => !document.querySelector('[role="switch"][aria-label="Print receipt"]')?.hasAttribute("disabled"));
      await printSwitch.click();
      assert.equal(await printSwitch.getAttribute("aria-checked"), "true");

      const sell = async (i) => {
        await scan(page, `47911100000${i}`);
        await main.getByRole("listitem", { name: names[i] }).waitFor({ timeout: 20000 });
        await page.keyboard.press("F12");
        await main.getByRole("listitem", { name: names[i] }).waitFor({ state: "detached", timeout: 20000 });
      };
      for (const i of [0, 1, 2]) await sell(i);
      await until(() => cups.documents.length === 3);
      const order = cups.documents.map((d) => names.findIndex((n) => d.includes(Buffer.from(n))));
      assert.deepEqual(order, [0, 1, 2]);

      // The queue gone: the sale is saved all the same, and the receipt can be printed again.
      cups.removeQueue();
      await sell(0);
      assert.equal((await invoicesOf(call)).length, 4);
      const again = page.getByRole("button", { name: "Print again" });
      await again.first().waitFor({ timeout: 30000 });
      cups.addQueue();
      await again.first().click();
      await until(() => cups.documents.length === 4);
      assert.ok(cups.documents[3].includes(Buffer.from(names[0])));
    });
  } finally {
    await cups.stop();
  }
});
