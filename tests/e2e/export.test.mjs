// The export of a list through the real binary without windows, in Chromium on the app page:
// the kit's list frame with its export menu, the export service behind it, the worker's
// report file and the host's save dialog, answered by the test build's seam. No page of the
// shell exports yet, so the list is drawn by a script of its own on the app page, over the
// app's own session, styles and toasts' kit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "esbuild";
import { startHost, launchBrowser, chooseTheme } from "./host.mjs";

// A list as the worker writes it: a cell with a comma, one with quotes, one that a
// spreadsheet would run, a negative amount and a line that is not ASCII.
const DOC = {
  title: "Stock Value",
  subtitle: "All Time",
  landscape: false,
  columns: [
    { key: "item", label: "Item", align: "left" },
    { key: "qty", label: "In Stock", align: "right" },
    { key: "value", label: "Stock Value", align: "right" },
  ],
  rows: [
    { kind: "row", cells: ["Tea, green", "12 pcs", "1,234.50"] },
    { kind: "row", cells: ['Rice "Nadu"', "3 kg", "(-) 20.00"] },
    { kind: "row", cells: ["=1+1", "-1+1", "-5"] },
    { kind: "row", cells: ["තේ කොළ", "1 pcs", "0.00"] },
    { kind: "total", cells: ["Total", "", "1,214.50"] },
  ],
  footer: ["Counted by hand"],
};

const CSV =
  "\ufeffStock Value\r\n" +
  "All Time\r\n" +
  "Item,In Stock,Stock Value\r\n" +
  '"Tea, green",12 pcs,"1,234.50"\r\n' +
  '"Rice ""Nadu""",3 kg,(-) 20.00\r\n' +
  "'=1+1,'-1+1,-5\r\n" +
  "තේ කොළ,1 pcs,0.00\r\n" +
  "Total,,\"1,214.50\"\r\n" +
  "Counted by hand\r\n";

// The list frame with the export menu over the export service, and the toasts' kit; the
// worker is reached by a client of its own on the page's worker socket (ids the page never
// uses, since replies go to every client).
async function listScript() {
  const src = new URL("../../web/src/", import.meta.url).pathname;
  const out = await build({
    stdin: {
      contents: `
        import { createRoot } from "react-dom/client";
        import { toast, Toaster } from "sonner";
        import { decode, encode } from "@msgpack/msgpack";
        import { connectHost, hostSession } from "./services/hostSession";
        import { reportExportMenu } from "./services/reportExport";
        import { ExportMenu } from "./shell/kit/ExportMenu";
        import { ListFrame } from "./shell/kit/ListFrame";

        function workerClient() {
          const ws = new WebSocket(location.origin.replace("http", "ws") + "/worker", ["vorn.v1", "key." + hostSession().key]);
          ws.binaryType = "arraybuffer";
          const waiting = new Map();
          ws.onmessage = (m) => {
            const msg = decode(new Uint8Array(m.data));
            if (msg.kind !== "reply" || !waiting.has(msg.id)) return;
            const { resolve, reject } = waiting.get(msg.id);
            waiting.delete(msg.id);
            msg.ok ? resolve(msg.value) : reject(msg.error);
          };
          const opened = new Promise((r) => (ws.onopen = r));
          let next = 900000;
          return {
            async query(name, args) {
              await opened;
              const id = ++next;
              return new Promise((resolve, reject) => {
                waiting.set(id, { resolve, reject });
                ws.send(encode({ kind: "query", id, name, args }));
              });
            },
          };
        }

        window.exportList = async (doc, into) => {
          await connectHost();
          const client = workerClient();
          const place = document.createElement("div");
          place.className = "flex min-h-0 flex-1 flex-col";
          into.append(place);
          const rows = doc.rows.map((r, i) => <tr key={i}>{r.cells.map((c, j) => <td key={j} className="border-b border-line px-3 py-1.5">{c}</td>)}</tr>);
          createRoot(place).render(
            <>
              <ListFrame title={doc.title} toolbarEnd={<ExportMenu {...reportExportMenu(client, () => doc)} />}>
                <table aria-label={doc.title} className="mx-2 text-sm"><tbody>{rows}</tbody></table>
              </ListFrame>
              <Toaster position="bottom-center" theme={document.documentElement.classList.contains("dark") ? "dark" : "light"} />
            </>,
          );
        };
        window.dismissToasts = () => toast.dismiss();
      `,
      resolveDir: src,
      loader: "tsx",
    },
    jsx: "automatic",
    bundle: true,
    format: "iife",
    target: "es2022",
    define: { "process.env.NODE_ENV": '"production"' },
    write: false,
    logLevel: "silent",
  });
  return out.outputFiles[0].text;
}

async function until(check, ms = 20000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("a list saved as CSV through the export menu, a cancelled save and a refused answer", async (t) => {
  const saves = mkdtempSync(join(tmpdir(), "vorn-export-"));
  const chosen = join(saves, "chosen");
  mkdirSync(chosen);
  const answer = join(saves, "dialog-answer");
  writeFileSync(answer, "");
  // The save dialog answers from this file (a test build's seam): the path the user picked.
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  const started = await Promise.allSettled([startHost(), launchBrowser(), listScript()]);
  const [host, browser, script] = started.map((s) => s.value);
  try {
    for (const s of started) if (s.status === "rejected") throw s.reason;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const saveCalls = [];
    page.on("response", async (res) => {
      if (new URL(res.url()).pathname !== "/ipc/file_save_as") return;
      saveCalls.push({ name: decodeURIComponent(res.request().headers()["x-name"]), status: res.status(), text: await res.text() });
    });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });
    // The list takes the place of a page still to come, inside the app's own frame.
    await page.evaluate(() => (window.location.hash = "#/inventory/valuation"));
    await page.waitForFunction(() => (document.querySelector("main > div:last-child")?.childElementCount ?? 0) > 0);
    await page.evaluate(script);
    await page.evaluate(async (doc) => {
      const panel = document.querySelector("main > div:last-child");
      for (const child of panel.children) child.style.display = "none";
      await window.exportList(doc, panel);
    }, DOC);
    const toolbar = page.getByRole("toolbar", { name: "Stock Value" });
    const exportButton = toolbar.getByRole("button", { name: "Export" });
    await exportButton.waitFor();
    const toasts = page.locator("[data-sonner-toast]");
    const exportAs = async (label) => {
      await exportButton.click();
      await page.getByRole("menu", { name: "Export" }).getByRole("menuitem", { name: label }).click();
    };

    // Saved into the chosen folder: the file holds the worker's CSV byte for byte, and the
    // saved-file toast names it with "Open" and "Show in folder".
    const target = join(chosen, "stock.csv");
    writeFileSync(answer, target);
    await exportAs("CSV");
    const saved = toasts.filter({ hasText: `Saved to ${target}` });
    await saved.waitFor({ timeout: 20000 });
    assert.equal(await saved.getByRole("button", { name: "Open" }).count(), 1);
    assert.equal(await saved.getByRole("button", { name: "Show in folder" }).count(), 1);
    assert.deepEqual(readFileSync(target), Buffer.from(CSV, "utf8"));
    await until(() => saveCalls.length === 1);
    assert.match(saveCalls[0].name, /^Stock-Value-\d{8}-\d{6}\.csv$/);

    // The menu open, as the user sees it, in both themes.
    const look = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
    mkdirSync(look, { recursive: true });
    t.diagnostic(`screenshots: ${look}`);
    await page.evaluate(() => window.dismissToasts());
    await page.waitForFunction(() => document.querySelectorAll("[data-sonner-toast]").length === 0);
    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      await exportButton.click();
      await page.getByRole("menu", { name: "Export" }).waitFor();
      await page.screenshot({ path: join(look, `export-menu-1280x800-${theme.toLowerCase()}.png`) });
      await page.keyboard.press("Escape");
      await page.getByRole("menu", { name: "Export" }).waitFor({ state: "detached" });
    }

    // A cancelled dialog: no file, no toast, and the menu is ready again.
    writeFileSync(answer, "");
    await exportAs("CSV");
    await until(() => saveCalls.length === 2);
    await page.waitForFunction(() => !document.querySelector("[aria-busy='true']"));
    assert.deepEqual(saveCalls[1].text, "null");
    assert.equal(await toasts.count(), 0);
    assert.equal(await exportButton.isEnabled(), true);
    assert.deepEqual(readdirSync(chosen), ["stock.csv"]);

    // An answer naming a folder, never chosen as a file to write: the host refuses it, nothing
    // is written and the failure's own text is told instead of a saved file.
    const folder = join(saves, "never-chosen");
    mkdirSync(folder);
    writeFileSync(answer, folder);
    await exportAs("CSV");
    await toasts.filter({ hasText: "This file type cannot be used." }).waitFor({ timeout: 20000 });
    await until(() => saveCalls.length === 3);
    assert.equal(saveCalls[2].status, 400);
    assert.equal(saveCalls[2].text, "file.bad_type");
    // The refusal's toast is the only one: the cancelled save, answered before it, told nothing.
    assert.equal(await toasts.count(), 1);
    assert.deepEqual(readdirSync(folder), []);
    assert.deepEqual(readdirSync(chosen), ["stock.csv"]);
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    await browser?.close();
    await host?.stop();
    rmSync(saves, { recursive: true, force: true });
  }
});
