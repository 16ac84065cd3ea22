// An 80 mm bill from HTML to raster bands, in headless Chromium against the real binary: the
// bill's blocks (billBlocks of a real invoice) made into the roll page, drawn in the page at
// the default smooth scale (4x), and the grey picture turned into averaged bands by the
// host's receipt_raster_escpos; beside it the same blocks as the text receipt
// (receipt_blocks_escpos). Invoices of 20, 150 and 200 lines; medians of several runs, the
// drawing and the host's half also apart. A 200-line bill is taller than the 12,000 printer
// rows a picture may have: for it the time to its refusal is given. Not a test: it prints figures.
//   VORN_POS_BIN=build-bench/host/vorn-pos node --experimental-websocket bench/roll_raster_bench.mjs [runs]
import { servicesBundle } from "../tests/e2e/page_bundle.mjs";
import { startHost, launchBrowser, workerBeside } from "../tests/e2e/host.mjs";

const runs = Number(process.argv[2] ?? 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const script = await servicesBundle(`
  import { connectHost } from "./hostSession";
  import { blockListBytes, cssWidth, drawPage, pictureBytes, preparePage } from "./receiptPictures";
  import { rollHtml } from "./rollHtml";
  window.roll = { connectHost, blockListBytes, cssWidth, drawPage, pictureBytes, preparePage, rollHtml };
`);

const host = await startHost();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
  const worker = await workerBeside(host, page);
  const ok = async (kind, name, args) => {
    const reply = await worker[kind](name, args);
    if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
    return reply.value;
  };
  const client = await ok("command", "partyCreate", { kind: "client", name: "Bench Client" });
  const product = await ok("command", "productSave", { id: null, input: { name: "Bench item", unit: "Pcs", inventoryEnabled: false } });
  const bill = async (count) => {
    const lines = Array.from({ length: count }, (_, i) => ({
      productId: product.id, description: `Bench item ${i + 1}`, qty: 1000 + (i % 4) * 1000, rate: 12500 + 7 * i, taxIds: [],
    }));
    const id = await ok("command", "createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-03-02", discountLevel: "overall", lines },
    });
    await ok("command", "docIssue", { id });
    return ok("query", "billBlocks", { id });
  };
  const bills = { 20: await bill(20), 150: await bill(150), 200: await bill(200) };
  worker.close();

  await page.evaluate(script);
  await page.evaluate(() => window.roll.connectHost());
  const load = (await import("node:os")).loadavg().map((l) => l.toFixed(2)).join(" ");
  console.log(`roll bills on 80 mm (576 dots), smooth (4x); median of ${runs} runs; load average ${load}`);
  for (const [count, blocks] of Object.entries(bills)) {
    const samples = [];
    for (let i = 0; i <= runs; i++) {
      const one = await page.evaluate(async (blocks) => {
        const { blockListBytes, cssWidth, drawPage, pictureBytes, preparePage, rollHtml } = window.roll;
        const t0 = performance.now();
        const html = preparePage(rollHtml(blocks, 576), 576, true);
        let grey;
        try {
          grey = await drawPage(html, cssWidth(576), 576, 4);
        } catch (e) {
          return { failed: String(e.message), ms: performance.now() - t0 };
        }
        const t1 = performance.now();
        const bytes = await pictureBytes(grey, { paper: 80, speed: "normal", mode: "average", darkness: 8 }, {});
        const t2 = performance.now();
        const text = await blockListBytes(blocks, { paper: 80, codePage: "cp858", speed: "normal" }, {});
        const t3 = performance.now();
        return { draw: t1 - t0, bands: t2 - t1, total: t2 - t0, text: t3 - t2, rows: grey.height, bytes: bytes.length };
      }, blocks);
      if (one.failed) {
        console.log(`${count} lines: the roll page is not drawn (${one.failed}), refused in ${one.ms.toFixed(1)} ms`);
        break;
      }
      if (i > 0) samples.push(one); // the first run warms up
    }
    if (!samples.length) continue;
    const m = (k) => median(samples.map((s) => s[k])).toFixed(1);
    console.log(
      `${count} lines, ${samples[0].rows} rows, ${samples[0].bytes} bytes: HTML to bands ${m("total")} ms ` +
        `(drawing ${m("draw")} ms, host bands ${m("bands")} ms); as text ${m("text")} ms`,
    );
  }
} finally {
  await browser.close();
  await host.stop();
}
