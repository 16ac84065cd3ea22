// The data gate and the close tasks in Chromium against the real binary: a damaged database
// with no safety copy stops at the gate with its choices, starting empty reaches the home
// page, and closing runs the safety copy before the window is destroyed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser } from "./host.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const mirrorFiles = (home) => (existsSync(join(home, "mirror")) ? readdirSync(join(home, "mirror")).sort() : []);

async function until(what, check, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("a damaged database without copies stops at the gate; start empty opens the shop; closing copies it", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-close-"));
  mkdirSync(join(home, "db"));
  writeFileSync(join(home, "db", "vorn.db"), Buffer.alloc(8192, "not a database "));
  process.env.VORN_POS_TRACE_IPC = "1";
  const host = await startHost({ home });
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    await page.getByText("VORN POS could not find its data on this PC, and no safety copy could be used.", { exact: false }).waitFor();
    for (const name of ["Retry", "Restore from a backup file", "Start empty"]) {
      await page.getByRole("button", { name, exact: true }).waitFor();
    }
    // The damaged file was kept for support before anything else happened.
    assert.deepEqual(mirrorFiles(home).filter((f) => f.endsWith(".db")), ["damaged-1.db"]);

    // Retry runs the ladder again and lands on the same screen.
    await page.getByRole("button", { name: "Retry", exact: true }).click();
    await page.getByRole("button", { name: "Start empty", exact: true }).waitFor();

    await page.getByRole("button", { name: "Start empty", exact: true }).click();
    const confirm = page.getByRole("alertdialog");
    await confirm.getByText("Start with no data?").waitFor();
    await confirm.getByRole("button", { name: "Start empty" }).click();
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 20000 });
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();

    // The title bar's Close runs the close tasks, then asks the host to destroy the window.
    const copiesBefore = mirrorFiles(home).filter((f) => /^vorn-\d+\.db$/.test(f));
    await page.getByRole("button", { name: "Close", exact: true }).click();
    await until("the window destroy call", () => host.stderr().includes("ipc main plugin:window|destroy 200"));
    const copiesAfter = mirrorFiles(home).filter((f) => /^vorn-\d+\.db$/.test(f));
    assert.equal(copiesAfter.length, copiesBefore.length + 1, `${copiesBefore} → ${copiesAfter}`);
    assert.equal(await page.getByRole("dialog", { name: "Saving your data" }).count(), 0);
  } finally {
    delete process.env.VORN_POS_TRACE_IPC;
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
