// The till in headless Chromium against the real binary: a scan to its line on screen, and
// F12 on a 10-line cart to the fresh sale on screen (the checkout issued and paid, the page
// ready for the next sale). Beside them, the reference: the same scan look-up and the same
// checkout sent straight through the worker socket. Medians, interleaved. Not a test: it
// prints figures.
// On a copy of the benchmark shop when VORN_BENCH_SHOP names it (the kept file of
// bench_shop.hpp), else on a new shop:
//   VORN_POS_BIN=build/host/vorn-pos node --experimental-websocket bench/till_bench.mjs [rounds]
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser, workerBeside } from "../tests/e2e/host.mjs";

const rounds = Number(process.argv[2] ?? 9);
const LINES = 10;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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
  const f = (xs) => `${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}, n ${xs.length})`;
  console.log(`scan to line shown:                 ${f(scanMs)}`);
  console.log(`  reference, editorScan by socket:  ${f(refScan)}`);
  console.log(`F12 on ${LINES} lines to the fresh sale: ${f(saveMs)}`);
  console.log(`  reference, posCheckout by socket: ${f(refCheckout)}`);
  worker.close();
} finally {
  await browser.close();
  await host.stop();
  if (home) rmSync(home, { recursive: true, force: true });
}
