// The customer display during real sales: the real binary with both of its windows under
// Xorg's dummy driver, the main window driven by keys as a cashier drives it, and what the
// customer window shows read by a script run in that window (customer_windowed.mjs). A scan on
// the touch till shows on the customer page, F12 thanks the customer, and so does issuing
// from the editor; the customer window's own key may not write promo pictures.
// With VORN_LOOK set, the customer window is kept there at 1280x800 and 1024x640, light and
// dark: idle, a bill of 3 and of 12 lines (60-character names), and the thank-you.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { skipWithoutDummy, startDummyXorg, until } from "./dummy_xorg.mjs";
import { FOCUSED, HEARD, PAINTED, PRODUCTS, SEEN, WRITE, keys, prepareShop, probed, shot, startWindowed } from "./customer_windowed.mjs";

const LOOK = process.env.VORN_LOOK;
const skip = skipWithoutDummy;

let xorg;
before(async () => {
  if (!skip) xorg = await startDummyXorg();
});
after(() => xorg?.stop());

const painted = (home) => probed(home, PAINTED) ?? [];

// One sale on the till as the cashier rings it: 3 scans, 9 more, F12; each step waited for
// on the customer page.
async function tillSale(home, xorg, win, look) {
  const k = keys(xorg, win.main);
  const keep = async (state) => look && (await shot(xorg, win.customer, join(look.folder, `customer-page-${state}-${look.size}-${look.theme}.png`)));
  await keep("idle");
  const shows = (n) => () => {
    const s = probed(home, SEEN);
    return s?.view === "bill" && s.rows.length === n && s.rows[0] === PRODUCTS[n - 1].name;
  };
  for (let i = 0; i < PRODUCTS.length; i++) {
    k.scan(PRODUCTS[i].code);
    await until(`line ${i + 1} on the customer page`, shows(i + 1), 20000, win.log);
    if (i === 2) await keep("bill-3");
  }
  const bill = probed(home, SEEN);
  // The newest line first, every name whole.
  assert.deepEqual(bill.rows, PRODUCTS.map((p) => p.name).reverse());
  assert.match(bill.text, /12 items/i);
  await keep("bill-12");
  const from = painted(home).length;
  k.key("F12");
  await until("the thank-you", () => probed(home, SEEN)?.view === "thanks", 20000, win.log);
  const thanks = probed(home, SEEN);
  assert.match(thanks.text, /Thank you!/);
  assert.match(thanks.text, /Lanka Traders & Sons/);
  const total = PRODUCTS.reduce((s, p) => s + p.saleRate, 0) / 100;
  assert.match(thanks.text.replace(/\s+/g, " "), new RegExp(`Total .*${total.toLocaleString("en-US", { minimumFractionDigits: 2 }).replace(/[.]/g, "\\.")}`));
  // Straight from the bill to the thank-you: no empty bill or idle screen between.
  assert.deepEqual(painted(home).slice(from).map((p) => p.view)[0], "thanks");
  if (look) await keep("thanks");
  await until("the idle screen after the thank-you", () => probed(home, SEEN)?.view === "idle", 20000, win.log);
}

test("sales on the touch till show on the customer window", { skip, timeout: 600_000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-cd-sale-"));
  try {
    await prepareShop(home);
    const win = await startWindowed(home, xorg, { promoWrite: true });
    try {
      // The customer window's key reaches its events and nothing else: writing a promo
      // picture is refused and stores nothing.
      const write = await until("promo_write's answer", () => probed(home, WRITE), 20000, win.log);
      assert.deepEqual(write, [403, "Command promo_write not allowed by ACL"]);
      assert.doesNotMatch(win.stderr(), /ipc customer promo_write/, "the command itself never ran");
      assert.deepEqual(existsSync(join(home, "promo")) ? readdirSync(join(home, "promo")) : [], []);

      const k = keys(xorg, win.main);
      k.goTo("Quick Invoice");
      await new Promise((r) => setTimeout(r, 3000));
      await tillSale(home, xorg, win, null);
    } finally {
      await win.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

// The editor on a touch terminal: its client sale shows as it is written, and issuing it
// thanks the customer. The scan goes out once the editor's item box has the focus (its code
// loads on first use); what reached the customer window is told apart from what it drew.
test("a sale written and issued in the editor shows on the customer window", { skip, timeout: 300_000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-cd-editor-"));
  try {
    await prepareShop(home);
    const win = await startWindowed(home, xorg);
    const seen = () => `; the customer window heard ${JSON.stringify((probed(home, HEARD) ?? []).slice(-4))}` +
      ` and drew ${JSON.stringify(painted(home).slice(-4))}${win.log()}`;
    try {
      const k = keys(xorg, win.main);
      k.goTo("New Invoice");
      await until("the editor's item box to have the focus", () => probed(home, FOCUSED)?.id === "editor-item", 60000, seen);
      const from = painted(home).length;
      k.scan(PRODUCTS[4].code);
      await until("the editor's line on the customer page", () => {
        const s = probed(home, SEEN);
        return s?.view === "bill" && s.rows.length === 1 && s.rows[0] === PRODUCTS[4].name;
      }, 30000, seen);
      k.key("ctrl+Return");
      await until("the editor's thank-you", () => probed(home, SEEN)?.view === "thanks", 30000, seen);
      assert.match(probed(home, SEEN).text, /Thank you!/);
      assert.deepEqual(painted(home).slice(from).map((p) => p.view).filter((v, i, a) => v !== a[i - 1]).slice(-2), ["bill", "thanks"]);
    } finally {
      await win.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("the customer window, as a customer sees it", { skip: skip || (LOOK ? false : "VORN_LOOK is not set"), timeout: 900_000 }, async () => {
  mkdirSync(LOOK, { recursive: true });
  for (const theme of ["light", "dark"]) {
    const home = mkdtempSync(join(tmpdir(), "vorn-cd-look-"));
    try {
      await prepareShop(home, { theme });
      const win = await startWindowed(home, xorg);
      try {
        keys(xorg, win.main).goTo("Quick Invoice");
        await new Promise((r) => setTimeout(r, 3000));
        for (const [w, h] of [[1280, 800], [1024, 640]]) {
          xorg.x("xdotool", "windowsize", "--sync", win.customer, String(w), String(h));
          // The page laid out again at the window's new size, not only the window resized.
          await until(`the page at ${w}x${h}`, () => probed(home, SEEN)?.size?.join("x") === `${w}x${h}`, 20000, win.log);
          await tillSale(home, xorg, win, { folder: LOOK, size: `${w}x${h}`, theme });
        }
      } finally {
        await win.stop();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  }
});
