// "Make PDF" of a payslip in the real window under Xvfb: the page is laid out and printed to a
// file by the window's own web engine (GTK's file printer), saved through the host's save
// dialog (answered by the test build's seam) and read back with pdftotext. The shop is made
// by the binary without windows; a script of the test's own in the main window
// (VORN_TEST_MAIN_SCRIPT) opens the payslip and presses its "Make PDF" button, as a click would.
// With VORN_LOOK_DIR set, the PDF is kept there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, exchangeCode, startHost, startXvfb, until, workerCommands } from "./host.mjs";

let xvfb;
let display;

before(async () => {
  ({ xvfb, display } = await startXvfb());
});

after(() => xvfb?.kill());

const NAME = "Amara Wickramasinghe Arachchige Silva";

// A worker on 30,000 a month with a 5,000 advance, paid for January 2024.
async function prepareShop(home) {
  const setup = await startHost({ home });
  try {
    const { body } = await exchangeCode(setup);
    const replies = await workerCommands(setup, body.key, [
      ["organizationSave", { name: "Lanka Traders & Sons", phone: "077 123 4567", onboarded: true }],
      ["payrollDaysSave", { offWeekdays: [], holidays: [] }],
      ["workerSave", { id: null, input: { name: NAME, rate: 3000000, startedOn: "2020-01-01" } }],
    ]);
    assert.deepEqual(replies.map((r) => r.ok), [true, true, true], JSON.stringify(replies.map((r) => r.error)));
    const workerId = replies[2].value;
    const paid = await workerCommands(setup, body.key, [
      ["payItemAdd", { workerId, kind: "advance", amount: 500000, on: "2024-01-02" }],
      ["payrollPayWorker", { workerId, period: { from: "2024-01-01", to: "2024-01-31" }, paidOn: "2024-01-31" }],
    ]);
    assert.deepEqual(paid.map((r) => r.ok), [true, true], JSON.stringify(paid.map((r) => r.error)));
    return paid[1].value;
  } finally {
    await setup.stop();
  }
}

// Run in the main window once its page is up: go to the payslip, then press "Make PDF" once
// the page is there to print.
function mainScript(folder, runId) {
  const file = join(folder, "main-script.js");
  writeFileSync(file, `(() => {
const route = ${JSON.stringify(`#/payroll/payslip/${runId}`)};
let pressed = false;
const look = setInterval(() => {
  if (!document.querySelector("nav")) return;
  if (location.hash !== route) { location.hash = route; return; }
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Make PDF");
  if (!pressed && button && !button.disabled && document.querySelector("iframe")) {
    pressed = true;
    clearInterval(look);
    button.click();
  }
}, 300);
})();\n`);
  return file;
}

test("the payslip's Make PDF prints the page to a file in the real window", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-payslip-win-"));
  const user = mkdtempSync(join(tmpdir(), "vorn-payslip-user-"));
  const saved = join(user, "chosen.pdf");
  const answer = join(user, "answer.txt");
  writeFileSync(answer, saved);
  let app;
  let stderr = "";
  const log = () => `; the window printed:\n${stderr.slice(-4000)}`;
  try {
    const runId = await prepareShop(home);
    app = spawn(BIN, [], {
      env: {
        ...process.env,
        HOME: user,
        XDG_CONFIG_HOME: join(user, ".config"),
        DISPLAY: display,
        VORN_POS_HOME: home,
        VORN_POS_TRACE_IPC: "1",
        VORN_TEST_DIALOG_ANSWER: answer,
        VORN_TEST_MAIN_SCRIPT: mainScript(user, runId),
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    app.stderr.on("data", (d) => (stderr += d));

    await until("the PDF printed by the window", () => /ipc main print_to_pdf \d+/.test(stderr), 180000, log);
    assert.match(stderr, /ipc main print_to_pdf 200/, log());
    await until("the PDF saved", () => existsSync(saved) && readFileSync(saved).length > 0, 30000, log);
    const bytes = readFileSync(saved);
    if (process.env.VORN_LOOK_DIR) {
      mkdirSync(process.env.VORN_LOOK_DIR, { recursive: true });
      copyFileSync(saved, join(process.env.VORN_LOOK_DIR, "payslip-window.pdf"));
    }
    assert.equal(bytes.subarray(0, 5).toString(), "%PDF-");
    const info = execFileSync("pdfinfo", [saved], { encoding: "utf8" });
    // One A4 page (595 x 842 points).
    assert.match(info, /Pages:\s+1\n/);
    assert.match(info, /Page size:\s+595(\.\d+)? x 842/);
    const text = execFileSync("pdftotext", [saved, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
    // A full January without off days: 30,000 less the 5,000 advance.
    for (const want of ["PAYSLIP", NAME, "Lanka Traders & Sons", "January 2024", "Salary 30,000.00",
      "Advance deducted 5,000.00", "Net pay", "Rs 25,000.00", "Twenty Five Thousand Rupees Only"]) {
      assert.ok(text.includes(want), `the window's PDF holds "${want}":\n${text}`);
    }
  } finally {
    if (app && app.exitCode === null && app.signalCode === null) {
      const exited = new Promise((r) => app.once("exit", r));
      app.kill("SIGTERM");
      const stuck = setTimeout(() => app.kill("SIGKILL"), 15000);
      await exited;
      clearTimeout(stuck);
    }
    rmSync(home, { recursive: true, force: true });
    rmSync(user, { recursive: true, force: true });
  }
});
