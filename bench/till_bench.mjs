// The till in headless Chromium against the real binary: a scan to its line on screen, and
// F12 on a 10-line cart to the fresh sale on screen (the checkout issued and paid, the page
// ready for the next sale). Beside them, the reference: the same scan look-up and the same
// checkout sent straight through the worker socket. Then a long sale against a short one: with
// 1 and with 50 lines in the cart, a keystroke in the cash box to the frame that shows it, and
// a scan of one more product to its line shown. Medians, interleaved. Not a test: it prints
// figures.
// Then, where Xorg's dummy driver is installed, the till as a touch till runs it: the real
// windowed binary (WebKitGTK's web view, drawn by software as on a till without a GPU), a scan
// to its line shown with the customer display open on the second monitor, against the same
// with the display switched off. The main window's probe sends each scanner's run in the page
// (tests/e2e/customer_windowed.mjs); no key of the figure goes through X. Runs alternate
// (open, closed, closed, open), each one's first sale left out.
// On a copy of the benchmark shop when VORN_BENCH_SHOP names it (the kept file of
// bench_shop.hpp), else on a new shop:
//   VORN_POS_BIN=build/host/vorn-pos node --experimental-websocket bench/till_bench.mjs [rounds]
// (VORN_BENCH_PART=windowed: only the touch till's figures with and without the display.)
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser, workerBeside } from "../tests/e2e/host.mjs";
import { haveDummy, startDummyXorg, until } from "../tests/e2e/dummy_xorg.mjs";
import { DRIVEN, PRODUCTS, keys, prepareShop, probed, startWindowed } from "../tests/e2e/customer_windowed.mjs";

const rounds = Number(process.argv[2] ?? 9);
const LINES = 10;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The figures in headless Chromium (VORN_BENCH_PART=windowed leaves them out).
async function headlessFigures() {
  let home;
  if (process.env.VORN_BENCH_SHOP) {
    home = mkdtempSync(join(tmpdir(), "vorn-till-bench-"));
    mkdirSync(join(home, "db"), { recursive: true, mode: 0o700 });
    copyFileSync(process.env.VORN_BENCH_SHOP, join(home, "db", "vorn.db"));
  }
  const host = await startHost({ home });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    // A copied benchmark shop is checked and backed up as it opens: that takes minutes.
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: home ? 900000 : 60000 });
    const worker = await workerBeside(host, page);
    const ok = async (kind, name, args) => {
      const reply = await worker[kind](name, args);
      if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
      return reply.value;
    };
    const { walkInId } = await ok("query", "posSetup", {});
    const codes = [];
    const products = [];
    for (let i = 0; i < LINES; i++) {
      const code = `47900${String(100000 + i)}`;
      codes.push(code);
      products.push(
        await ok("command", "productSave", {
          id: null,
          input: { name: `Bench item ${i + 1}`, unit: "Pcs", inventoryEnabled: false, saleRate: 1000 + 100 * i, barcode: code },
        }),
      );
    }
    await page.evaluate(() => (window.location.hash = "#/invoices/quick"));
    const main = page.getByRole("main");
    await main.getByRole("list", { name: "Cart" }).waitFor({ timeout: 20000 });

    const scan = (code) =>
      page.evaluate((keys) => {
        const target = document.activeElement ?? document.body;
        for (const key of keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      }, [...code, "Enter"]);
    // The cart's line count, read in the page as soon as it changes.
    const untilLines = (n) =>
      page.waitForFunction((want) => document.querySelectorAll('[aria-label="Cart"] > li[aria-label]').length === want, n, {
        polling: "raf",
        timeout: 20000,
      });

    const scanMs = [];
    const saveMs = [];
    const refScan = [];
    const refCheckout = [];
    for (let r = 0; r <= rounds; r++) {
      // Scans: each a new product, to its own line.
      for (let i = 0; i < LINES; i++) {
        const began = performance.now();
        await scan(codes[i]);
        await untilLines(i + 1);
        if (r > 0) scanMs.push(performance.now() - began);
      }
      // F12 on the 10-line cart to the fresh, empty sale.
      const began = performance.now();
      await page.keyboard.press("F12");
      await untilLines(0);
      if (r > 0) saveMs.push(performance.now() - began);

      // The reference through the socket: the scan look-up and the checkout of the same cart.
      const t0 = performance.now();
      await ok("query", "editorScan", { code: codes[r % LINES], use: "sell" });
      if (r > 0) refScan.push(performance.now() - t0);
      const lines = products.map((p, i) => ({ productId: p.id, description: p.name, qty: 1000, rate: 1000 + 100 * i, taxIds: [] }));
      const total = lines.reduce((sum, l) => sum + l.rate, 0);
      const t1 = performance.now();
      await ok("command", "posCheckout", {
        draft: { type: "invoice", discountLevel: "overall", shipping: 0, lines },
        paid: true,
        total,
        partyId: walkInId,
        issueDate: new Date().toISOString().slice(0, 10),
      });
      if (r > 0) refCheckout.push(performance.now() - t1);
    }
    // The scan and the sale are shown before the long-sale rounds, which a failure there keeps.
    const f = (xs) => `${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}, n ${xs.length})`;
    console.log(`scan to line shown:                 ${f(scanMs)}`);
    console.log(`  reference, editorScan by socket:  ${f(refScan)}`);
    console.log(`F12 on ${LINES} lines to the fresh sale: ${f(saveMs)}`);
    console.log(`  reference, posCheckout by socket: ${f(refCheckout)}`);
    // A long sale and a short one: the cart holds `held` lines, then a keystroke in the cash
    // box and a scan of one more product are timed, and the added line removed again.
    const LONG = 50;
    const more = [];
    for (let i = 0; i <= LONG; i++) {
      const code = `47901${String(100000 + i)}`;
      more.push(code);
      await ok("command", "productSave", {
        id: null,
        input: { name: `Long sale item ${i + 1} with a name as long as a shop's own label`.slice(0, 60), unit: "Pcs", inventoryEnabled: false, saleRate: 500 + i, barcode: code },
      });
    }
    // From the keydown to the page's work done (the task after the key's own, where the
    // page has drawn the change into the document), and to the frame that shows it (the next
    // animation frame, then the task after its paint; this waits for the display's frame).
    const keyToFrame = (key) =>
      page.evaluate(
        (k) =>
          new Promise((done) => {
            const box = document.getElementById("till-cash");
            box.focus();
            let t0 = 0;
            let work = 0;
            const after = (then) => {
              const channel = new MessageChannel();
              channel.port1.onmessage = then;
              channel.port2.postMessage(null);
            };
            const onKey = (e) => (t0 = e.timeStamp);
            const onInput = () => {
              after(() => (work = performance.now() - t0));
              requestAnimationFrame(() => after(() => done({ work, frame: performance.now() - t0 })));
            };
            box.addEventListener("keydown", onKey, { once: true });
            box.addEventListener("input", onInput, { once: true });
            window.__typeKey(k);
          }),
        key,
      );
    await page.exposeFunction("__typeKey", (k) => page.keyboard.type(k));
    const fill = async (n) => {
      for (let i = 0; i < n; i++) {
        await scan(more[i]);
        await untilLines(i + 1);
      }
    };
    const sized = {};
    for (const held of [1, LONG]) {
      await fill(held);
      const keys = [];
      const works = [];
      const scans = [];
      for (let r = 0; r <= rounds; r++) {
        await page.locator("#till-cash").fill("");
        const ms = await keyToFrame(String((r % 9) + 1));
        if (r > 0) {
          keys.push(ms.frame);
          works.push(ms.work);
        }
        await page.locator("#till-cash").fill("");
        await page.locator("#till-cash").blur();
        const began = performance.now();
        await scan(more[LONG]);
        await untilLines(held + 1);
        if (r > 0) scans.push(performance.now() - began);
        // The line just scanned is the active one: Delete takes it off again.
        await page.keyboard.press("Delete");
        await untilLines(held);
      }
      sized[held] = { keys, works, scans };
      await page.keyboard.press("Control+Delete");
      await page.getByRole("button", { name: "Discard" }).click();
      await untilLines(0);
    }
    for (const held of [1, LONG]) {
      console.log(`cart of ${String(held).padStart(2)} lines, key in the cash box, page's work: ${f(sized[held].works)}`);
      console.log(`cart of ${String(held).padStart(2)} lines, key in the cash box to its frame: ${f(sized[held].keys)}`);
      console.log(`cart of ${String(held).padStart(2)} lines, scan of one more to its line:  ${f(sized[held].scans)}`);
    }
    worker.close();
  } finally {
    await browser.close();
    await host.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  }
}
if (process.env.VORN_BENCH_PART !== "windowed") await headlessFigures();

// ---- The touch till with and without the customer display ----
if (haveDummy && !process.env.VORN_BENCH_SHOP) {
  const sales = Math.max(2, Math.ceil(rounds / 2));
  const sale = PRODUCTS.slice(0, LINES);
  const plan = [{ go: "#/invoices/quick" }, ...Array.from({ length: sales }, () => [...sale.map((p) => ({ scan: p.code })), { save: true }]).flat()];
  const xorg = await startDummyXorg();
  const homes = [];
  const shown = { open: [], closed: [] };
  try {
    for (const open of [true, false, false, true]) {
      const shop = mkdtempSync(join(tmpdir(), "vorn-till-bench-"));
      homes.push(shop);
      const record = { v: 2, on: open, seconds: 8, welcome: "", slides: [], showName: true, remembered: null };
      await prepareShop(shop, { storage: { "vorn-pos.customer-display.config": JSON.stringify(record) } });
      const win = await startWindowed(shop, xorg, { drive: plan, pause: 300 }, { displayOn: open });
      try {
        const k = keys(xorg, win.main);
        // F20 starts the probe's steps once the page has loaded: sent again until it has.
        await until("the main probe to start", () => {
          if (probed(shop, DRIVEN) !== null) return true;
          k.key("F20");
          return false;
        }, 120000, win.log);
        const ran = await until("the main probe's sales", () => Array.isArray(probed(shop, DRIVEN)) && probed(shop, DRIVEN), 600000, win.log);
        const lost = ran.map((r, i) => (r.shown === null ? `${i}:${r.kind}` : null)).filter(Boolean);
        if (lost.length) console.log(`  (display ${open ? "open" : "closed"}: steps never shown: ${lost.join(" ")})`);
        // Each run's first sale warms the page and the worker up.
        const scans = ran.filter((r) => r.kind === "scan");
        shown[open ? "open" : "closed"].push(...scans.slice(LINES).filter((r) => r.shown !== null).map((r) => r.shown - r.at));
      } finally {
        await win.stop();
      }
    }
  } finally {
    xorg.stop();
    for (const h of homes) rmSync(h, { recursive: true, force: true });
  }
  const g = (xs) => `median ${median(xs).toFixed(1)} ms, worst ${Math.max(...xs).toFixed(1)} ms (best ${Math.min(...xs).toFixed(1)}, n ${xs.length})`;
  console.log(`touch till (windowed, WebKitGTK), scan to line shown, customer display open:   ${g(shown.open)}`);
  console.log(`touch till (windowed, WebKitGTK), scan to line shown, customer display closed: ${g(shown.closed)}`);
  console.log(`  open / closed, medians: ${(median(shown.open) / median(shown.closed)).toFixed(2)}`);
}
