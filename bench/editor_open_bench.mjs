// Opening the editor of a 200-line invoice, in headless Chromium against the real binary:
// from the address change to `/invoices/:id/edit` to the editor's counts on screen (the
// editor mounted with the whole draft). Beside it, the reference: `loadDocument` of the same
// invoice through the worker socket. Beside the wall times, the page's main-thread busy time
// (Chromium's TaskDuration) and the host's CPU time for each open. Medians of several opens,
// interleaved. Then, on that invoice, keystroke to repainted totals: digits typed into the
// shipping charges, each timed from its key event to the painted frame with the new total.
// Not a test: it prints figures.
//   VORN_POS_BIN=build-bench/host/vorn-pos node --experimental-websocket bench/editor_open_bench.mjs [opens]
import { readFileSync } from "node:fs";
import { startHost, launchBrowser, workerBeside } from "../tests/e2e/host.mjs";

const opens = Number(process.argv[2] ?? 9);
const LINES = 200;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const hostCpuMs = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(stat[11]) + Number(stat[12])) * 10;
};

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
  const product = await ok("command", "productSave", { id: null, input: { name: "Bench service", unit: "Pcs", inventoryEnabled: false } });
  const lines = Array.from({ length: LINES }, (_, i) => ({
    productId: product.id, description: `Bench service ${i + 1}`, qty: 1000 + i, rate: 1000 + 7 * i, taxIds: [],
  }));
  // One invoice per open, and one more to warm up: each open asks the worker for a view
  // the page has not cached yet, as opening a document from its list does.
  const ids = [];
  for (let i = 0; i <= opens; i++) {
    const id = await ok("command", "createDraft", {
      input: { type: "invoice", partyId: client.id, issueDate: "2026-03-02", discountLevel: "overall", lines },
    });
    await ok("command", "docIssue", { id });
    ids.push(id);
  }

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskMs = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return metrics.find((m) => m.name === "TaskDuration").value * 1000;
  };

  const reference = [];
  const wall = [];
  const allRows = [];
  const pageBusy = [];
  const hostCpu = [];
  for (let i = 0; i <= opens; i++) {
    const id = ids[i];
    let began = performance.now();
    await ok("query", "loadDocument", { id });
    reference.push(performance.now() - began);

    await page.evaluate(() => (window.location.hash = "#/"));
    await page.getByText("Welcome to VORN POS").waitFor({ timeout: 30000 });
    const busy0 = await taskMs();
    const cpu0 = hostCpuMs(host.child.pid);
    began = performance.now();
    await page.evaluate((doc) => (window.location.hash = `#/invoices/${doc}/edit`), id);
    await page.getByText(`Items ${LINES}`, { exact: true }).waitFor({ timeout: 30000 });
    wall.push(performance.now() - began);
    // Until every line's row is drawn too (a long bill draws the rows below the screen after).
    await page.waitForFunction((n) => document.querySelectorAll("tr[data-line-row]").length === n, LINES, { timeout: 30000, polling: "raf" });
    allRows.push(performance.now() - began);
    pageBusy.push((await taskMs()) - busy0);
    hostCpu.push(hostCpuMs(host.child.pid) - cpu0);
    // The first open also loads the editor's code: left out of the figures.
    if (i === 0) for (const list of [reference, wall, allRows, pageBusy, hostCpu]) list.pop();
  }
  worker.close();

  // Keystroke to repainted totals, on the last invoice opened: each digit typed into the
  // shipping charges changes the total. Timed in the page, from the key's event to the end of
  // the frame that shows the new total (a task queued from that frame's animation callback
  // runs once the frame is painted).
  const shipping = page.getByRole("textbox", { name: "Shipping Charges" });
  await shipping.click();
  await page.evaluate(() => {
    const total = document.querySelector('output[aria-label="Total"]');
    window.__keyTimes = [];
    window.addEventListener("keydown", (e) => (window.__keyAt = e.timeStamp), { capture: true });
    new MutationObserver(() => {
      const at = window.__keyAt;
      if (at === undefined) return;
      window.__keyAt = undefined;
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - at), 0));
    }).observe(total, { childList: true, characterData: true, subtree: true });
  });
  const keystrokes = [];
  for (let round = 0; round < 4; round++) {
    await shipping.fill("");
    await page.evaluate(() => (window.__keyTimes = []));
    for (const [i, digit] of [..."123456789"].entries()) {
      await page.keyboard.press(digit);
      await page.waitForFunction((n) => window.__keyTimes.length >= n, i + 1, { timeout: 10000 });
    }
    keystrokes.push(...(await page.evaluate(() => window.__keyTimes)));
  }

  const f = (x) => x.toFixed(1);
  console.log(`opens: ${opens}, lines: ${LINES}, load average: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
  console.log(`open /invoices/:id/edit to interactive: median ${f(median(wall))} ms wall (min ${f(Math.min(...wall))}, max ${f(Math.max(...wall))})`);
  console.log(`  until all ${LINES} rows are drawn: median ${f(median(allRows))} ms wall`);
  console.log(`  page main-thread busy: median ${f(median(pageBusy))} ms; host CPU: median ${f(median(hostCpu))} ms (10 ms ticks)`);
  console.log(`loadDocument through the worker socket: median ${f(median(reference))} ms wall (min ${f(Math.min(...reference))})`);
  console.log(`ratio (medians): ${f(median(wall) / median(reference))}x`);
  const sorted = [...keystrokes].sort((a, b) => a - b);
  console.log(
    `keystroke to repainted totals (${keystrokes.length} keys): median ${f(median(keystrokes))} ms, ` +
      `90th ${f(sorted[Math.floor(sorted.length * 0.9)])} ms, max ${f(sorted.at(-1))} ms`,
  );
} finally {
  await browser.close();
  await host.stop();
}
