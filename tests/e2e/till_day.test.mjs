// A cashier's day on the real binary, in Chromium at 1024×640 and 1280×800: a till sale of
// eight lines with 60-character names keeps its cart scrolling inside its own box, with the
// totals, the cash box and Save in the window and nothing drawn over them; a code typed into
// the till's search goes in with Enter. In the editor a scan, F9 and "Print Bill" issue; the
// payments section's "Save" and "Issue" keep a draft and issue on credit; a part payment typed
// before a draft save stays and is taken by the issue. A cashier hands the PC back to the
// owner from the title bar. "2O.5x" in a money field is refused under it and nothing is saved;
// a refusal for a field below the screen brings that field into view. With VORN_LOOK_DIR set
// the screens are kept in both themes and both sizes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chooseTheme, expectSoon, withShopPage } from "./host.mjs";

const SIZES = [
  { width: 1024, height: 640 },
  { width: 1280, height: 800 },
];

// A keyboard-wedge scan: the code's keys in one fast run, then Enter, sent to the focused
// element in one go so that a busy machine cannot spread them past a scanner's pace.
async function scan(page, code) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, [...code, "Enter"]);
}

// A scanner as a text box meets it: each key of the run, unless a listener stops it, puts
// its character into the focused box as typing does (through the box's own value setter and
// an input event), all in one go at a scanner's pace; then Enter.
async function typedScan(page, code) {
  await page.evaluate((keys) => {
    for (const key of keys) {
      const target = document.activeElement ?? document.body;
      const typed = target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      if (!typed || key.length !== 1 || !(target instanceof HTMLInputElement)) continue;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(target, target.value + key);
      target.dispatchEvent(new InputEvent("input", { bubbles: true, data: key, inputType: "insertText" }));
    }
  }, [...code, "Enter"]);
}

async function go(page, path) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), path);
}

// Both themes at the page's present size, as `{name}-{w}x{h}-{theme}.png`.
async function shots(page, look, name) {
  if (!look) return;
  const { width, height } = page.viewportSize();
  for (const theme of ["Light", "Dark"]) {
    await chooseTheme(page, theme);
    await page.screenshot({ path: join(look, `${name}-${width}x${height}-${theme.toLowerCase()}.png`) });
  }
  await chooseTheme(page, "Light");
}

// Sixty characters, each name its own.
const longName = (i) => `Ceylon highland orange pekoe tea ${i} in a gift tin, 400 g pack`.padEnd(60, ".").slice(0, 60);

async function listOf(call, tab) {
  const list = await call("query", "docList", {
    tab,
    inputs: { status: "all", filter: "all", dueDays: 0, sort: "date", search: "", partyId: null, productId: null, window: null },
    expanded: false,
    after: null,
    limit: 50,
  });
  return list.rows;
}

test("a long till sale on a small screen, with a typed code and Enter", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, call }) => {
    for (let i = 1; i <= 8; i++) {
      await call("command", "productSave", {
        id: null,
        input: { name: longName(i), unit: "Pcs", inventoryEnabled: false, saleRate: 12500 * i, barcode: `47922000000${i}`, code: `TEA-0${i}` },
      });
    }
    const main = page.getByRole("main");
    const cart = main.getByRole("list", { name: "Cart" });
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await go(page, "/invoices/quick");
      await cart.waitFor({ timeout: 20000 });
      // The till opens in its search box.
      await page.waitForFunction(() => document.activeElement?.id === "till-search", null, { timeout: 20000 });
      // "All" is the first chip and lists the products of every category.
      const chips = main.getByRole("group", { name: "Categories" }).getByRole("button");
      assert.equal(await chips.first().innerText(), "All");
      await main.getByRole("region", { name: "Products" }).getByText(longName(8)).waitFor({ timeout: 20000 });

      for (let i = 1; i <= 7; i++) {
        await scan(page, `47922000000${i}`);
        await cart.getByRole("listitem", { name: longName(i) }).waitFor({ timeout: 20000 });
      }
      // Typed by hand, slower than a scanner, then Enter: the one product with that code.
      await page.getByLabel("Search products").pressSequentially("tea-08", { delay: 80 });
      await page.keyboard.press("Enter");
      await cart.getByRole("listitem", { name: longName(8) }).waitFor({ timeout: 20000 });
      assert.equal(await page.getByLabel("Search products").inputValue(), "");
      assert.equal(await cart.getByRole("listitem").count(), 8);
      // A text that finds several products stays as typed. Nothing marks that the page has
      // looked the text up and added nothing, so the test watches for half a second for a
      // ninth line or an emptied box, which the code's own line reaches in a few frames.
      await page.getByLabel("Search products").pressSequentially("pekoe", { delay: 80 });
      await page.keyboard.press("Enter");
      const changed = async () =>
        (await page.getByLabel("Search products").inputValue()) !== "pekoe" || (await cart.getByRole("listitem").count()) !== 8;
      await assert.rejects(expectSoon(changed, "the search box or the cart changed", 500), /not seen in time/);
      assert.equal(await page.getByLabel("Search products").inputValue(), "pekoe");
      assert.equal(await cart.getByRole("listitem").count(), 8);
      await page.getByLabel("Search products").fill("");

      const layout = await page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const cartEl = document.querySelector('[aria-label="Cart"]');
        const totals = document.querySelector('[aria-label="Totals"]');
        const cartBox = box(cartEl);
        // The part of each row that shows: its box cut to the cart's.
        const shown = [...cartEl.querySelectorAll(":scope > li")].map((li) => {
          const b = box(li);
          return { top: Math.max(b.top, cartBox.top), bottom: Math.min(b.bottom, cartBox.bottom) };
        });
        // What the pointer would hit at the middle of each figure is that figure itself.
        const hit = (el) => {
          const b = box(el);
          const at = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
          return !!at && (el === at || el.contains(at));
        };
        const total = document.querySelector('[aria-label="Total"]');
        const cash = document.getElementById("till-cash");
        const save = [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Save (F12)"));
        const subtotal = [...totals.querySelectorAll("dt")].find((d) => d.textContent === "Subtotal");
        const last = cartEl.querySelector(":scope > li:last-child");
        return {
          totalsTop: box(totals).top,
          cartBottom: cartBox.bottom,
          rowsOverTotals: shown.filter((r) => r.bottom > r.top && r.bottom > box(totals).top).length,
          scrolls: cartEl.scrollHeight > cartEl.clientHeight,
          hits: [hit(subtotal), hit(total), hit(cash), hit(save)],
          inWindow: [total, cash, save].every((el) => box(el).top >= 0 && box(el).bottom <= window.innerHeight),
          lastShown: box(last).bottom <= cartBox.bottom + 1 && box(last).top >= cartBox.top - 1,
          windowScroll: document.scrollingElement.scrollHeight - window.innerHeight,
        };
      });
      const at = `${size.width}x${size.height}`;
      assert.ok(layout.cartBottom <= layout.totalsTop, `${at}: ${JSON.stringify(layout)}`);
      assert.equal(layout.rowsOverTotals, 0, at);
      assert.ok(layout.scrolls, `${at}: eight lines scroll inside the cart`);
      assert.deepEqual(layout.hits, [true, true, true, true], at);
      assert.ok(layout.inWindow, at);
      assert.ok(layout.lastShown, `${at}: the line just added is in view`);
      assert.ok(layout.windowScroll <= 0, `${at}: the window does not scroll`);
      await shots(page, look, "till-eight-lines");

      // A quantity of 0 is refused under its box and not applied; left, the box shows the
      // line's quantity again and the refusal goes with it, so the sale is not held up.
      const qty = cart.getByRole("listitem", { name: longName(8) }).getByLabel("Quantity");
      await qty.fill("0");
      const qtyRefusal = cart.getByText("Please enter the quantity greater than 0");
      await qtyRefusal.first().waitFor({ timeout: 20000 });
      await qty.blur();
      await qtyRefusal.first().waitFor({ state: "detached", timeout: 20000 });
      assert.equal(await qty.inputValue(), "1.00");

      // Short cash says by how much; Save then starts the next sale in the search box.
      await main.getByLabel("Cash received").fill("100");
      await main.getByRole("status").filter({ hasText: /^Short by / }).waitFor({ timeout: 20000 });
      await shots(page, look, "till-short-cash");
      await main.getByLabel("Cash received").fill("");
      await page.keyboard.press("F12");
      await cart.getByRole("listitem", { name: longName(1) }).waitFor({ state: "detached", timeout: 20000 });
      await page.waitForFunction(() => document.activeElement?.id === "till-search", null, { timeout: 20000 });
    }
    const rows = await listOf(call, "invoices");
    assert.equal(rows.length, 2);
    const sale = await call("query", "loadDocument", { id: rows[0].id });
    assert.equal(sale.lines.length, 8);
  });
});

test("the editor as a cashier uses it: scan and print, save, issue on credit, a part payment", async () => {
  const look = process.env.VORN_LOOK_DIR;
  await withShopPage(async ({ page, call }) => {
    for (let i = 1; i <= 3; i++) {
      await call("command", "productSave", {
        id: null,
        input: { name: longName(i), unit: "Pcs", inventoryEnabled: false, saleRate: 85000, barcode: `47933000000${i}` },
      });
    }
    const main = page.getByRole("main");
    const items = main.getByText(/^Items \d+$/);
    const newInvoice = async () => {
      await go(page, "/invoices/new?full=1");
      await main.getByText("Items 0", { exact: true }).waitFor({ timeout: 20000 });
      await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "combobox", null, { timeout: 20000 });
    };
    const detail = () => page.waitForFunction(() => /^#\/invoices\/[\w-]+(\?.*)?$/.test(window.location.hash) && !window.location.hash.includes("/new"), null, { timeout: 20000 });

    for (const size of SIZES) {
      await page.setViewportSize(size);
      // A scan into the item box, F9, then Print Bill: issued.
      await newInvoice();
      await typedScan(page, "479330000001");
      await items.filter({ hasText: "Items 1" }).waitFor({ timeout: 20000 }).catch(async (e) => {
        await page.screenshot({ path: "/tmp/wt36_typed_scan.png" });
        throw e;
      });
      assert.equal(await main.getByRole("combobox").first().inputValue(), "");
      for (let i = 2; i <= 3; i++) {
        await scan(page, `47933000000${i}`);
        await items.filter({ hasText: `Items ${i}` }).waitFor({ timeout: 20000 });
      }
      // The line table shows every column inside its box: nothing behind a sideways scroll.
      const table = await page.evaluate(() => {
        const t = document.querySelector('table[aria-label="Lines"]');
        return { scroll: t.parentElement.scrollWidth - t.parentElement.clientWidth };
      });
      assert.ok(table.scroll <= 0, `${size.width}: ${JSON.stringify(table)}`);
      // Save and Issue sit in the payments section.
      const payments = main.getByRole("region", { name: "Payments" });
      assert.ok(await payments.getByRole("button", { name: "Save", exact: true }).isVisible());
      assert.equal(await payments.getByRole("button", { name: "Issue", exact: true }).getAttribute("title"), "Save and issue without payment (credit)");
      await shots(page, look, "editor-three-lines");
      await page.keyboard.press("F9");
      assert.match(await main.getByLabel("Amount", { exact: true }).inputValue(), /(^|\s)2,?550\.00$/);
      await main.getByRole("button", { name: /^Print Bill/ }).click();
      await detail();
      // The bill's page opens its print dialog: closed, the next bill starts.
      const printDialog = page.getByRole("dialog");
      await printDialog.first().waitFor({ timeout: 20000 });
      await page.keyboard.press("Escape");
      await printDialog.first().waitFor({ state: "detached", timeout: 20000 });
    }
    let rows = await listOf(call, "invoices");
    assert.deepEqual(rows.map((r) => [r.status, r.balance]), [["issued", 0], ["issued", 0]]);

    // "Save" keeps a draft; "Issue" issues it on credit.
    await page.setViewportSize(SIZES[0]);
    await newInvoice();
    await scan(page, "479330000001");
    await items.filter({ hasText: "Items 1" }).waitFor({ timeout: 20000 });
    await main.getByRole("region", { name: "Payments" }).getByRole("button", { name: "Save", exact: true }).click();
    await detail();
    await newInvoice();
    await scan(page, "479330000002");
    await items.filter({ hasText: "Items 1" }).waitFor({ timeout: 20000 });
    await main.getByRole("region", { name: "Payments" }).getByRole("button", { name: "Issue", exact: true }).click();
    await detail();
    rows = await listOf(call, "invoices");
    const credit = rows.find((r) => r.status === "issued" && r.balance === 85000);
    assert.ok(credit, JSON.stringify(rows));
    assert.equal(rows.filter((r) => r.status === "draft").length, 1);

    // A part payment typed, then Ctrl+S: the draft is saved, the 300 stays in the box; the
    // issue then takes it.
    await newInvoice();
    await scan(page, "479330000003");
    await items.filter({ hasText: "Items 1" }).waitFor({ timeout: 20000 });
    await main.getByLabel("Amount", { exact: true }).fill("300");
    await page.keyboard.press("Control+s");
    await page.getByText(/The payment typed is taken when the invoice is issued/).waitFor({ timeout: 20000 });
    assert.match(await page.evaluate(() => window.location.hash), /\/invoices\/new/);
    assert.match(await main.getByLabel("Amount", { exact: true }).inputValue(), /(^|\s)300\.00$/);
    await shots(page, look, "editor-part-payment-kept");
    assert.equal((await listOf(call, "invoices")).filter((r) => r.status === "draft").length, 2);
    await main.getByRole("region", { name: "Payments" }).getByRole("button", { name: "Issue", exact: true }).click();
    await detail();
    rows = await listOf(call, "invoices");
    assert.equal(rows.filter((r) => r.status === "draft").length, 1, JSON.stringify(rows));
    const part = rows.find((r) => r.status === "issued" && r.balance === 55000);
    assert.ok(part, JSON.stringify(rows));
    assert.equal(part.total, 85000);
  });
});

test("a cashier hands the PC back to the owner from the title bar", async () => {
  const look = process.env.VORN_LOOK_DIR;
  await withShopPage(async ({ page, command }) => {
    await command("staffSetPin", { id: null, pin: "9876" });
    const cashier = await command("staffCreate", { name: "Nimal Perera Wickramasinghe", role: "cashier", pin: "1234" });
    await command("staffSwitch", { id: cashier.id, pin: "1234" });
    const bar = page.getByRole("banner");
    const who = bar.getByRole("button", { name: "Signed in: Nimal Perera Wickramasinghe" });
    await who.waitFor({ timeout: 20000 });
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await go(page, "/invoices/quick");
      await page.getByRole("main").getByRole("list", { name: "Cart" }).waitFor({ timeout: 20000 });
      for (const theme of look ? ["Light", "Dark"] : ["Light"]) {
        await chooseTheme(page, theme);
        await who.click();
        await page.getByRole("menuitem", { name: "Switch User" }).waitFor();
        if (look) await page.screenshot({ path: join(look, `title-bar-user-menu-${size.width}x${size.height}-${theme.toLowerCase()}.png`) });
        await page.keyboard.press("Escape");
        await page.getByRole("menuitem", { name: "Switch User" }).waitFor({ state: "detached" });
      }
      await chooseTheme(page, "Light");
    }
    await who.click();
    await page.getByRole("menuitem", { name: "Switch User" }).click();
    const people = page.getByRole("list", { name: "Who is using the app?" });
    await people.waitFor({ timeout: 20000 });
    await shots(page, look, "switch-user-after-hand-back");
    const owner = people.getByRole("button").filter({ hasText: "Owner" }).first();
    await owner.click();
    const dialog = page.getByRole("dialog");
    await dialog.getByPlaceholder("Enter PIN").fill("9876");
    await dialog.getByRole("button", { name: "Switch" }).click();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 20000 });
    await bar.getByRole("button", { name: "Signed in: Owner" }).waitFor({ timeout: 20000 });
    // The owner may open the owner's pages again.
    await go(page, "/switch-user");
    await page.getByRole("main").getByRole("list", { name: "Who is using the app?" }).waitFor({ timeout: 20000 });
  });
});

test("a money field refuses 2O.5x under it and nothing is saved; a refused field below the screen comes into view", async () => {
  const look = process.env.VORN_LOOK_DIR;
  await withShopPage(async ({ page, query }) => {
    const main = page.getByRole("main");
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await go(page, "/products/new");
      await main.getByLabel("Name", { exact: true }).waitFor({ timeout: 20000 });
      await main.getByLabel("Name", { exact: true }).fill(longName(1));
      const rate = main.getByLabel("Sale rate");
      await rate.pressSequentially("2O.5x", { delay: 30 });
      await rate.blur();
      assert.equal(await rate.inputValue(), "2O.5x");
      const message = await rate.evaluate((el) => document.getElementById(el.getAttribute("aria-describedby"))?.textContent);
      assert.equal(message, "Not a valid number");
      // The save refused on the page brings the field that cannot be read into focus.
      await page.keyboard.press("Control+s");
      await page.waitForFunction((el) => el === document.activeElement, await rate.elementHandle(), { timeout: 20000 });
      await shots(page, look, "product-not-a-number");
      // A minus where the field takes none says so.
      await rate.fill("-12");
      await rate.blur();
      assert.equal(await rate.evaluate((el) => document.getElementById(el.getAttribute("aria-describedby"))?.textContent), "Enter an amount of 0 or more.");
      await rate.fill("20.50");
      // The unit emptied, the page scrolled to its foot: the save's refusal brings Unit up.
      await main.getByLabel("Unit", { exact: true }).fill("");
      await page.evaluate(() => document.querySelector("main .overflow-auto")?.scrollTo(0, 10000));
      await page.keyboard.press("Control+s");
      const unit = main.getByLabel("Unit", { exact: true });
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-invalid") === "true", null, { timeout: 20000 });
      assert.equal(await unit.evaluate((el) => el === document.activeElement), true);
      const box = await unit.boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= size.height, JSON.stringify(box));
      await page.keyboard.press("Escape");
      const leave = page.getByRole("button", { name: "Leave" });
      if (await leave.count()) await leave.click();
    }
    const products = await query("productOptions", { search: "", after: null, limit: 50 });
    assert.equal((products.rows ?? products).length, 0);
  });
});
