// Opening the editor of a 200-line invoice, in headless Chromium against the real binary:
// from the address change to `/invoices/:id/edit` to the editor's counts on screen (the
// editor mounted with the whole draft). Beside it, the reference: `loadDocument` of the same
// invoice through the worker socket. Beside the wall times, the page's main-thread busy time
// (Chromium's TaskDuration) and the host's CPU time for each open. Medians of several opens,
// interleaved. Not a test: it prints figures.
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
    pageBusy.push((await taskMs()) - busy0);
    hostCpu.push(hostCpuMs(host.child.pid) - cpu0);
    // The first open also loads the editor's code: left out of the figures.
    if (i === 0) for (const list of [reference, wall, pageBusy, hostCpu]) list.pop();
  }
  worker.close();
  const f = (x) => x.toFixed(1);
  console.log(`opens: ${opens}, lines: ${LINES}, load average: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
  console.log(`open /invoices/:id/edit to interactive: median ${f(median(wall))} ms wall (min ${f(Math.min(...wall))}, max ${f(Math.max(...wall))})`);
  console.log(`  page main-thread busy: median ${f(median(pageBusy))} ms; host CPU: median ${f(median(hostCpu))} ms (10 ms ticks)`);
  console.log(`loadDocument through the worker socket: median ${f(median(reference))} ms wall (min ${f(Math.min(...reference))})`);
  console.log(`ratio (medians): ${f(median(wall) / median(reference))}x`);
} finally {
  await browser.close();
  await host.stop();
}
