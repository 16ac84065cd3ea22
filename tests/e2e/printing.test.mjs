// Printing through the real binary without windows: receipts reach a loopback receipt
// printer through a cupsd of the test's own, and the page commands, which need a print view,
// answer "print.failed" since there are no windows to make one in. The page print functions
// run in Chromium on the real app page, against the same host.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { servicesBundle } from "./page_bundle.mjs";
import { startCups } from "./cups.mjs";
import { startHost, exchangeCode, invoke, launchBrowser, workerBeside, chooseTheme, withShopPage } from "./host.mjs";

let cups, port;
let documents = [];

before(async () => {
  cups = await startCups();
  ({ documents, port } = cups);
});

after(async () => {
  await cups?.stop();
});


async function raw(host, key, command, body, headers = {}) {
  const res = await fetch(`${host.origin}/ipc/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/octet-stream", ...headers },
    body,
  });
  return { status: res.status, body: await res.text() };
}

async function until(check, ms = 30000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("a receipt reaches the printer byte for byte; the page commands need windows", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const printers = await invoke(host, body.key, "list_printers");
    assert.equal(printers.status, 200);
    assert.deepEqual(printers.body, [{ name: "Counter", isDefault: false }]);

    const receipt = new Uint8Array(200_000).map((_, i) => (i * 31) & 0xff);
    const printed = await raw(host, body.key, "print_raw_printer", receipt, { "x-printer": "Counter" });
    assert.equal(printed.status, 200, printed.body);
    await until(() => documents.length === 1);
    assert.deepEqual(new Uint8Array(documents[0]), receipt);

    // The command answers its own limit, not the bridge's.
    const tooBig = await raw(host, body.key, "print_raw_printer", new Uint8Array(8_388_609), { "x-printer": "Counter" });
    assert.deepEqual(tooBig, { status: 400, body: "print.too_big" });
    const named = await invoke(host, body.key, "print_raw_printer", { printer: "Counter" });
    assert.deepEqual(named, { status: 400, body: "ipc.not_raw" });

    const page = new TextEncoder().encode("<p>bill</p>");
    assert.deepEqual(await raw(host, body.key, "print_to_pdf", page, { "x-paper": "A4" }), {
      status: 400,
      body: "print.failed",
    });
    assert.deepEqual(await raw(host, body.key, "capture_png", page, { "x-width-pt": "595" }), {
      status: 400,
      body: "print.failed",
    });
    assert.deepEqual(
      await raw(host, body.key, "print_html", page, { "x-printer": "Counter", "x-copies": "1", "x-paper": "A4" }),
      { status: 400, body: "print.failed" },
    );
    assert.equal(documents.length, 1);
  } finally {
    await host.stop();
  }
});

// The page print functions and the modules they import, as one script for a page that does
// not bundle them yet; it joins the app page's own host session.
async function pagePrintScript() {
  return servicesBundle(`
        import { connectHost } from "./hostSession";
        import { HostCommandError, invoke, invokeRaw } from "./hostCommands";
        import * as pagePrint from "./pagePrint";
        // A function's answer, or the failure a page would show: the command and its text.
        const outcome = async (job) => {
          try {
            return { value: await job() };
          } catch (e) {
            if (e instanceof HostCommandError) return { command: e.command, failure: e.text };
            throw e;
          }
        };
        window.pagePrint = { ...pagePrint, connectHost, outcome, invoke, invokeRaw };
      `);
}

test("the page print functions in Chromium on the app page against the real host", async () => {
  const saves = mkdtempSync(join(tmpdir(), "vorn-saves-"));
  const answer = join(saves, "dialog-answer");
  writeFileSync(answer, "");
  // The save dialog answers from this file (a test build's seam): the path the user picked.
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  const started = await Promise.allSettled([startHost(), launchBrowser(), pagePrintScript()]);
  const [host, browser, script] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage();
    const calls = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith("/ipc/")) {
        calls.push({ command: url.pathname.slice(5), headers: request.headers(), body: request.postDataBuffer() });
      }
    });
    await page.goto(host.url);
    await page.waitForFunction(() => sessionStorage.getItem("vorn-pos.session") !== null, null, { timeout: 20000 });
    await page.evaluate(script);
    await page.evaluate(() => window.pagePrint.connectHost());
    const run = (fn, ...args) => page.evaluate(([f, a]) => window.pagePrint.outcome(() => window.pagePrint[f](...a)), [fn, args]);
    const called = (command) => calls.filter((c) => c.command === command);

    // Without windows the host has no print view to lay a page out in.
    assert.deepEqual(await run("savePdf", "<head></head><p>bill</p>", "A4", "INV/2024 #15"), {
      command: "print_to_pdf",
      failure: "print.failed",
    });
    assert.deepEqual(await run("savePng", "<p>bill</p>", 595, "Bill 7"), { command: "capture_png", failure: "print.failed" });
    assert.equal(called("file_save_as").length, 0);

    // Silent printing goes to print_html on the named printer, with the roll's page rules.
    const silent = { paper: "T58", copies: 2, silent: true, printer: "Counter" };
    assert.deepEqual(await run("printPage", "<head></head><p>receipt</p>", silent), {
      command: "print_html",
      failure: "print.failed",
    });
    const [printed] = called("print_html");
    assert.equal(printed.headers["x-printer"], "Counter");
    assert.equal(printed.headers["x-paper"], "T58");
    assert.equal(printed.headers["x-copies"], "2");
    assert.match(printed.body.toString(), /size: 164pt 842pt; margin: 4pt;.*width: 156pt/);
    assert.deepEqual(await run("printPage", "<p>x</p>", { ...silent, printer: null }), {
      command: "print_html",
      failure: "print.no_printer",
    });
    assert.equal(called("print_html").length, 1);

    // One job at a time: a second job asked for while the first runs is dropped, and the
    // next one after it ended runs again.
    const jobs = await page.evaluate(async (request) => {
      const { oneJobAtATime, printPage, outcome } = window.pagePrint;
      const one = oneJobAtATime();
      const job = () => outcome(() => printPage("<p>bill</p>", request));
      const [first, second] = await Promise.all([one(job), one(job)]);
      return { first, second: second ?? "dropped", after: await one(job) };
    }, silent);
    assert.deepEqual(jobs, {
      first: { command: "print_html", failure: "print.failed" },
      second: "dropped",
      after: { command: "print_html", failure: "print.failed" },
    });
    assert.equal(called("print_html").length, 3);

    // A picture the host does not have prints as an empty spot.
    const inlined = await run("inlinePrintPictures", '<img src="vpos-desktop:images/missing-logo.png">');
    assert.match(inlined.value, /^<img src="data:image\/png;base64,[A-Za-z0-9+/=]+">$/);

    // The rest of a save needs a window only for the PDF's bytes: those are stood in for here,
    // and the default name, the save dialog and the write are the real host's.
    const pdf = Buffer.from("%PDF-1.4\n% stand-in for a laid-out page\n");
    await page.route("**/ipc/print_to_pdf", (route) =>
      route.fulfill({ status: 200, contentType: "application/octet-stream", body: pdf }),
    );
    const chosen = join(saves, "INV-2024-15.pdf");
    writeFileSync(answer, chosen);
    assert.deepEqual(await run("savePdf", "<p>bill</p>", "A4", "INV/2024 #15"), { value: chosen });
    assert.equal(called("file_save_as")[0].headers["x-name"], "INV-2024-15.pdf");
    assert.deepEqual(readFileSync(chosen), pdf);

    // 70 Sinhala syllables: 140 characters, within the name rule's 200, but 424 bytes, beyond
    // what the file system takes. Typed into the save dialog, the picked path's check refuses
    // it before any write; given as a name to write in a chosen folder, the writer's name rule
    // does. Nothing is left behind either way, and a cancelled dialog saves nothing.
    const sinhala = "ක්".repeat(70) + ".pdf";
    writeFileSync(answer, join(saves, sinhala));
    assert.deepEqual(await run("savePdf", "<p>bill</p>", "A4", "Bill"), { command: "file_save_as", failure: "file.bad_path" });
    writeFileSync(answer, saves);
    const written = await page.evaluate(
      ([folder, name]) =>
        window.pagePrint.outcome(async () => {
          await window.pagePrint.invoke("folder_choose");
          return window.pagePrint.invokeRaw("file_write_in", new Uint8Array([37]), { "x-folder": folder, "x-name": name });
        }),
      [saves, sinhala],
    );
    assert.deepEqual(written, { command: "file_write_in", failure: "file.bad_name" });
    writeFileSync(answer, "");
    assert.deepEqual(await run("savePdf", "<p>bill</p>", "A4", "Bill"), { value: null });
    assert.deepEqual(readdirSync(saves).sort(), ["INV-2024-15.pdf", "dialog-answer"]);
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    await browser?.close();
    await host?.stop();
    rmSync(saves, { recursive: true, force: true });
  }
});

// The receipt bytes the host makes from a block list reach the receipt printer as they are:
// what the page previews is what prints.
test("a rendered block list reaches the receipt printer byte for byte", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const blocks = [
      { kind: "pill", text: "INVOICE" },
      { kind: "text", text: "ශ්‍රී ලංකා", align: "center" },
      { kind: "item", name: "Tea 400 g", amount: "1,250.00", sub: "2 x 625.00" },
      { kind: "net", left: "TOTAL", right: "€ 1,250.00" },
      { kind: "barcode", value: "INV-0042" },
    ];
    const drawn = await invoke(host, body.key, "receipt_lines_to_draw", { blocks, codePage: "cp858" });
    assert.equal(drawn.status, 200);
    assert.deepEqual(drawn.body.map((l) => l.key), ["0|1|center|ශ්‍රී ලංකා"]);
    // The page's drawing of the line: a black bar across the middle of 384 x 4 grey dots.
    const grey = new Uint8Array(384 * 4).fill(255);
    grey.fill(0, 384 + 96, 384 + 288);
    const made = await fetch(`${host.origin}/ipc/receipt_blocks_escpos`, {
      method: "POST",
      headers: { Authorization: `Bearer ${body.key}`, "Content-Type": "application/json" },
      body: JSON.stringify({
        blocks,
        paper: 58,
        codePage: "cp858",
        speed: "slow",
        drawn: [{ key: drawn.body[0].key, width: 384, height: 4, grey: Buffer.from(grey).toString("base64") }],
        job: { copies: 2, cut: true, drawer: true },
      }),
    });
    assert.equal(made.status, 200, await made.clone().text());
    const bytes = new Uint8Array(await made.arrayBuffer());
    const hex = Buffer.from(bytes).toString("hex");
    assert.ok(hex.startsWith("1b401b7413"), hex.slice(0, 20));
    // One band of two rows (the white tail trimmed): a white row, then bytes 12 to 35 black.
    assert.ok(hex.includes("1d76300030000200" + "00".repeat(48 + 12) + "ff".repeat(24) + "00".repeat(12)), "the band");
    assert.ok(hex.endsWith("1d5642001b700019fa"), "cut, then the drawer once");

    const before = documents.length;
    const printed = await raw(host, body.key, "print_raw_printer", bytes, { "x-printer": "Counter" });
    assert.equal(printed.status, 200, printed.body);
    await until(() => documents.length === before + 1);
    assert.deepEqual(new Uint8Array(documents[before]), bytes);
  } finally {
    await host.stop();
  }
});

// The browser's half of receipt pictures in Chromium on the app page: a line in a script no
// code page holds and a small page drawn to grey pixels, then a block list whose Sinhala line
// the page draws and the host turns into bands, printed byte for byte.
test("receipt pictures are drawn in the page and printed through the host", async () => {
  const bundled = servicesBundle(`
        import { connectHost } from "./hostSession";
        import * as pictures from "./receiptPictures";
        import { invokeRaw } from "./hostCommands";
        const dark = (g) => g.pixels.reduce((n, p) => n + (p < 128 ? 1 : 0), 0);
        window.receipts = { ...pictures, connectHost, dark, invokeRaw };
      `);
  const started = await Promise.allSettled([startHost(), launchBrowser(), bundled]);
  const [host, browser, script] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage();
    await page.goto(host.url);
    await page.waitForFunction(() => sessionStorage.getItem("vorn-pos.session") !== null, null, { timeout: 20000 });
    await page.evaluate(script);
    await page.evaluate(() => window.receipts.connectHost());

    const line = await page.evaluate(() => {
      const { drawLine, dark } = window.receipts;
      const g = drawLine("ශ්‍රී ලංකා", true, 2, "center", 384);
      return { width: g.width, height: g.height, dark: dark(g) };
    });
    assert.equal(line.width, 384);
    assert.equal(line.height, 60, "one line of 48 px type in a slot of 60 rows");
    assert.ok(line.dark > 100, `the letters are drawn (${line.dark} dark dots)`);

    const drawn = await page.evaluate(async () => {
      const { drawPage, preparePage, cssWidth, dark } = window.receipts;
      const html = preparePage("<html><head></head><body><h1 style='margin:0'>TOTAL 5.00</h1></body></html>", 576, true);
      const g = await drawPage(html, cssWidth(576), 576, 2);
      return { width: g.width, height: g.height, dark: dark(g) };
    });
    assert.equal(drawn.width, 576);
    assert.ok(drawn.height > 10, `height ${drawn.height}`);
    assert.ok(drawn.dark > 200, `the heading is drawn (${drawn.dark} dark dots)`);

    const before = documents.length;
    const bytes = await page.evaluate(async () => {
      const blocks = [
        { kind: "pill", text: "RECEIPT" },
        { kind: "text", text: "ස්තූතියි", align: "center", size: 2 },
        { kind: "columns", left: "Total", right: "5.00", bold: true },
      ];
      const settings = { paper: 58, codePage: "cp858", speed: "normal" };
      const made = await window.receipts.blockListBytes(blocks, settings, { cut: true });
      await window.receipts.invokeRaw("print_raw_printer", made, { "x-printer": "Counter" });
      return [...made];
    });
    const receipt = new Uint8Array(bytes);
    const hex = Buffer.from(receipt).toString("hex");
    assert.ok(hex.includes("5b2052454345495054205d0a"), "the pill as text");
    assert.ok(hex.includes("1d7630003000"), "the Sinhala line as raster bands of 384 dots");
    assert.ok(hex.endsWith("1b64031d564200"), "fed and cut");

    await until(() => documents.length === before + 1);
    assert.deepEqual(new Uint8Array(documents[before]), receipt);
  } finally {
    await browser?.close();
    await host?.stop();
  }
});

// The receipt printer as the printer settings page sets it up and tests it, on the real app
// page: the test receipt reaches the queue's printer, and a queue that is gone is named.
test("the printer settings page prints to the receipt queue and says why when the queue is gone", async () => {
  const look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
  mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, query }) => {
    // A shop that never saved a receipt printer reads as every default.
    assert.deepEqual(await query("receiptPrinter", {}), {
      connection: "page", printer: null, port: null, baud: 9600, paper: 80, mode: "picture", codePage: "cp858",
      cut: true, drawer: false, copies: 1, speed: "normal", darkness: 8, render: "smooth", always: false,
    });

    await page.evaluate(() => (window.location.hash = "#/settings/printer"));
    await page.getByRole("button", { name: "Save" }).waitFor();
    assert.equal(await page.getByLabel("Connection").inputValue(), "page");
    await page.getByLabel("Connection").selectOption("raw");
    await page.getByLabel("System printer", { exact: true }).selectOption("Counter");
    await page.screenshot({ path: join(look, "settings_printer-raw-1280x800-light.png"), fullPage: true });
    await chooseTheme(page, "Dark");
    await page.screenshot({ path: join(look, "settings_printer-raw-1280x800-dark.png"), fullPage: true });
    await chooseTheme(page, "Light");

    const before = documents.length;
    await page.getByRole("button", { name: "Quick test" }).click();
    const lastTest = page.getByRole("region", { name: "Last test" });
    await lastTest.getByText(/Sent \d+ bytes in \d+ ms/).waitFor({ timeout: 30000 });
    await until(() => documents.length === before + 1);
    const printed = documents[before];
    assert.deepEqual([...printed.subarray(0, 2)], [0x1b, 0x40]);
    for (const text of ["VORN POS Test", "Rice 5kg", "2 x 1,250.00", "3,970.50", "Thank you"])
      assert.ok(printed.includes(Buffer.from(text)), text);
    assert.match(await page.getByLabel("Print log").textContent(), /Test the printer: Quick test bytes=\d+ ms=\d+ ok/);

    // The queue goes away: the next test fails where the printer is looked for, in words.
    const removed = spawnSync("/usr/sbin/lpadmin", ["-x", "Counter"], { env: process.env, encoding: "utf8" });
    assert.equal(removed.status, 0, removed.stderr);
    try {
      await page.getByRole("button", { name: "Feed only" }).click();
      await lastTest.getByText("print.no_printer: The printer is not on this PC.").waitFor({ timeout: 30000 });
      assert.match(await lastTest.textContent(), /Printer found on this PC: failed/);
      assert.match(await lastTest.textContent(), /What to do: Is it plugged in/);
      assert.equal(documents.length, before + 1);
      await lastTest.scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(look, "settings_printer-failed-1280x800-light.png") });
    } finally {
      const added = spawnSync("/usr/sbin/lpadmin", ["-p", "Counter", "-E", "-v", `socket://127.0.0.1:${port}`], {
        env: process.env,
        encoding: "utf8",
      });
      assert.equal(added.status, 0, added.stderr);
    }
  });
});

// The print flow with its dialogs, mounted on the real app page beside the app (no page of
// the app prints receipts through it yet), against the real host and worker.
async function receiptFlowScript() {
  return servicesBundle(`
        import { createRoot } from "react-dom/client";
        import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from "@tanstack/react-router";
        import { connectHost } from "./hostSession";
        import { DataProvider } from "../data/queryCacheHooks";
        import { dataClient } from "../data/dataClient";
        import { useReceiptPrint } from "./ReceiptPrint";
        const blocks = [
          { kind: "text", text: "Flow Receipt", align: "center", bold: true },
          { kind: "columns", left: "Total", right: "1,250.00", bold: true },
        ];
        function Harness() {
          const flow = useReceiptPrint();
          window.receiptFlow.print = (label) =>
            flow.print({ label, load: async () => ({ kind: "blocks", blocks }) }).then((o) => window.receiptFlow.outcomes.push(o));
          return flow.dialogs;
        }
        window.receiptFlow = { outcomes: [] };
        const router = createRouter({
          routeTree: createRootRoute({ component: Harness }),
          history: createMemoryHistory({ initialEntries: ["/"] }),
        });
        void connectHost().then(() => {
          const at = document.createElement("div");
          document.body.append(at);
          createRoot(at).render(<DataProvider client={dataClient()}><RouterProvider router={router} /></DataProvider>);
        });
      `, { loader: "tsx" });
}

test("a receipt printed through the flow reaches the printer; with the queue gone it says why and prints again", async () => {
  const look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
  mkdirSync(look, { recursive: true });
  const started = await Promise.allSettled([startHost(), launchBrowser(), receiptFlowScript()]);
  const [host, browser, script] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    const worker = await workerBeside(host, page);
    try {
      const saved = await worker.command("saveReceiptPrinter", { connection: "raw", printer: "Counter" });
      assert.equal(saved.ok, true, JSON.stringify(saved.error));
    } finally {
      worker.close();
    }
    // Evaluated, as the page's own policy allows no inline script.
    await page.evaluate(script);
    await page.waitForFunction(() => typeof window.receiptFlow?.print === "function", null, { timeout: 30000 });

    // Found by its title's text: after the theme button was used, the page's own tooltip
    // layer keeps the accessible name from resolving.
    const dialog = page.locator('[role="dialog"]', { hasText: "Choose Your Printer" });
    // The receipt's picture, drawn by the host a moment after the dialog opens.
    const previewDrawn = () =>
      dialog.getByRole("img", { name: "Receipt preview" }).evaluate((img) => img.decode(), null, { timeout: 20000 });
    const printOnce = async (shot) => {
      await page.evaluate(() => void window.receiptFlow.print("Bill e2e"));
      await dialog.waitFor();
      assert.equal(await dialog.getByLabel("Printer or port").inputValue(), "Counter");
      if (shot) {
        await previewDrawn();
        await page.screenshot({ path: join(look, `receipt-dialog-1280x800-${shot}.png`) });
      }
      await dialog.getByRole("button", { name: "Print", exact: true }).click();
    };

    const before = documents.length;
    await printOnce("light");
    await until(() => documents.length === before + 1);
    assert.ok(documents[before].includes(Buffer.from("Flow Receipt")));
    await page.waitForFunction(() => window.receiptFlow.outcomes.length === 1);
    assert.deepEqual(await page.evaluate(() => window.receiptFlow.outcomes), ["printed"]);
    await chooseTheme(page, "Dark");
    await page.evaluate(() => void window.receiptFlow.print("Bill e2e"));
    await dialog.waitFor();
    await previewDrawn();
    await page.screenshot({ path: join(look, "receipt-dialog-1280x800-dark.png") });
    await dialog.getByRole("button", { name: "Printer settings" }).click();
    await page.screenshot({ path: join(look, "receipt-dialog-options-1280x800-dark.png") });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await page.waitForFunction(() => window.receiptFlow.outcomes.length === 2);

    const removed = spawnSync("/usr/sbin/lpadmin", ["-x", "Counter"], { env: process.env, encoding: "utf8" });
    assert.equal(removed.status, 0, removed.stderr);
    let back = false;
    try {
      await printOnce(null);
      const failed = page.locator('[role="alertdialog"]', { hasText: "Could not print" });
      await failed.waitFor({ timeout: 30000 });
      const text = await failed.textContent();
      assert.match(text, /The printer is not on this PC\./);
      assert.match(text, /What to do: Is it plugged in/);
      assert.match(text, /print\.no_printer/);
      await page.screenshot({ path: join(look, "receipt-failed-1280x800-dark.png") });
      const added = spawnSync("/usr/sbin/lpadmin", ["-p", "Counter", "-E", "-v", `socket://127.0.0.1:${port}`], {
        env: process.env,
        encoding: "utf8",
      });
      assert.equal(added.status, 0, added.stderr);
      back = true;
      // Retry prints the same receipt again, through the dialog.
      await failed.getByRole("button", { name: "Retry" }).click();
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Print", exact: true }).click();
      await until(() => documents.length === before + 2);
      assert.ok(documents[before + 1].includes(Buffer.from("Flow Receipt")));
    } finally {
      if (!back)
        spawnSync("/usr/sbin/lpadmin", ["-p", "Counter", "-E", "-v", `socket://127.0.0.1:${port}`], { env: process.env });
    }
    // The retry is the dialog's own print; the caller's print had ended as failed.
    assert.deepEqual(await page.evaluate(() => window.receiptFlow.outcomes), ["printed", "cancelled", "failed"]);
  } finally {
    await browser?.close();
    await host?.stop();
  }
});

// A pseudo-terminal standing in for a serial receipt printer: Python holds both ends (so the
// port stays up between opens) and reports each read of the printer's end with its time.
const PTY_PRINTER = `
import os, pty, select, sys, time, tty
printer, port = pty.openpty()
tty.setraw(port)
print(os.ttyname(port), flush=True)
while True:
    ready, _, _ = select.select([printer, sys.stdin], [], [])
    if sys.stdin in ready and not sys.stdin.readline():
        break
    if printer in ready:
        data = os.read(printer, 65536)
        print("%.6f %s" % (time.monotonic(), data.hex()), flush=True)
`;

async function ptyPrinter() {
  const child = spawn("python3", ["-u", "-c", PTY_PRINTER], { stdio: ["pipe", "pipe", "inherit"] });
  const reads = [];
  let path;
  let buffered = "";
  child.stdout.on("data", (d) => {
    buffered += d.toString();
    let nl;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      if (path === undefined) path = line;
      else {
        const [at, hex] = line.split(" ");
        reads.push({ at: Number(at) * 1000, bytes: Buffer.from(hex, "hex") });
      }
    }
  });
  await until(() => path !== undefined || child.exitCode !== null, 60000);
  assert.match(path ?? "", /^\/dev\/pts\/\d+$/);
  return {
    path,
    reads,
    received: () => Buffer.concat(reads.map((r) => r.bytes)),
    async close() {
      const ended = new Promise((r) => child.once("exit", r));
      child.stdin.end();
      await ended;
    },
  };
}

// The receipt side of the page (job building, sending, the roll page), for the app page.
async function rollScript() {
  return servicesBundle(`
        import { connectHost } from "./hostSession";
        import { invokeRaw } from "./hostCommands";
        import { buildJob, send, RECEIPT_DEFAULTS } from "./receiptSending";
        import { rollHtml } from "./rollHtml";
        window.roll = { connectHost, invokeRaw, buildJob, send, RECEIPT_DEFAULTS, rollHtml };
      `);
}

test("a bill with a Sinhala item prints as the picture it previews, on the queue and paced on a serial port", async () => {
  const printer = await ptyPrinter();
  process.env.VORN_POS_TEST_SERIAL_PORTS = `ttyPOS0=${printer.path}`;
  const started = await Promise.allSettled([startHost(), launchBrowser(), rollScript()]);
  delete process.env.VORN_POS_TEST_SERIAL_PORTS;
  const [host, browser, script] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    const worker = await workerBeside(host, page);
    let blocks;
    try {
      const ok = async (kind, name, args) => {
        const reply = await worker[kind](name, args);
        assert.ok(reply.ok, `${name}: ${JSON.stringify(reply.error)}`);
        return reply.value;
      };
      const name = "පොල් තෙල් ලීටර් 1";
      const client = await ok("command", "partyCreate", { kind: "client", name: "Kamal Stores" });
      const product = await ok("command", "productSave", { id: null, input: { name, unit: "Pcs", inventoryEnabled: false } });
      const id = await ok("command", "createDraft", {
        input: { type: "invoice", partyId: client.id, issueDate: "2026-03-02", discountLevel: "overall",
          lines: [{ productId: product.id, description: name, qty: 2000, rate: 65000, taxIds: [] }] },
      });
      await ok("command", "docIssue", { id });
      blocks = await ok("query", "billBlocks", { id });
      assert.ok(blocks.some((b) => b.kind === "item" && b.name === name), JSON.stringify(blocks));
    } finally {
      worker.close();
    }

    await page.evaluate(script);
    await page.evaluate(() => window.roll.connectHost());
    const made = await page.evaluate(async (blocks) => {
      const { buildJob, send, invokeRaw, rollHtml, RECEIPT_DEFAULTS } = window.roll;
      const queue = { ...RECEIPT_DEFAULTS, connection: "raw", printer: "Counter", paper: 58 };
      const job = { kind: "document", html: rollHtml(blocks, 384), blocks };
      // What the print dialog previews, then the print itself, which builds its bytes anew.
      const preview = await buildJob(job, queue);
      const png = await invokeRaw("receipt_preview_png", preview, { "x-paper-dots": "384", "x-scale": "2", "x-smooth": "0" });
      await send(job, queue);
      // The same bill with the item's name left out.
      const unnamed = blocks.map((b) => (b.kind === "item" ? { ...b, name: "" } : b));
      const blank = await buildJob({ ...job, blocks: unnamed }, queue);
      const hex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
      return { preview: hex(preview), png: hex(png.subarray(0, 24)), blank: hex(blank) };
    }, blocks);

    // A picture: raster bands 48 bytes (384 dots) wide, in the job wrapper, with no text and
    // no code page; the item's name is part of the picture.
    assert.ok(made.preview.startsWith("1b40"), made.preview.slice(0, 16));
    assert.ok(made.preview.includes("1d7630003000"), "raster bands of 384 dots");
    assert.ok(!made.preview.includes("1b74"), "no code page: nothing printed as text");
    assert.notEqual(made.blank, made.preview, "the name is drawn");
    // The preview is a PNG of 768 pixels across (two a dot).
    assert.ok(made.png.startsWith("89504e470d0a1a0a"), made.png);
    assert.equal(parseInt(made.png.slice(32, 40), 16), 768);

    await until(() => documents.length > 0 && documents.at(-1).toString("hex") === made.preview, 30000).catch(() => {
      throw new Error(`the printed receipt (${documents.at(-1)?.length} bytes) is not the previewed one (${made.preview.length / 2})`);
    });

    // The same receipt on the serial port at the slow pace: 256-byte chunks 25 ms apart.
    const paced = await page.evaluate(async (blocks) => {
      const { buildJob, send, rollHtml, RECEIPT_DEFAULTS } = window.roll;
      const serial = { ...RECEIPT_DEFAULTS, connection: "serial", port: "ttyPOS0", baud: 115200, paper: 58, speed: "slow" };
      const job = { kind: "document", html: rollHtml(blocks, 384), blocks };
      const bytes = await buildJob(job, serial);
      await send(job, serial, { ready: bytes });
      return Array.from(bytes, (x) => x.toString(16).padStart(2, "0")).join("");
    }, blocks);
    // The serial printer got every byte, in order, and no faster than the pace allows.
    const expected = Buffer.from(paced, "hex");
    await until(() => printer.received().length >= expected.length, 30000);
    assert.deepEqual(printer.received(), expected);
    const chunks = Math.ceil(expected.length / 256);
    assert.ok(chunks > 20, `${chunks} chunks`);
    const span = printer.reads.at(-1).at - printer.reads[0].at;
    assert.ok(span >= (chunks - 1) * 25 * 0.95, `${chunks} chunks in ${span.toFixed(0)} ms`);
  } finally {
    await browser?.close();
    await host?.stop();
    await printer.close();
  }
});
