// Payroll through the pages of the real binary, in Chromium: a worker added in the form is
// marked on the Today tab by keys (a, then the arrow to the next worker and h), the marks
// reach the worker, and overtime typed in "OT hrs" is saved when the field loses focus. The
// Workers and Pay tabs list the workers with long names. A cashier switched in sees no access
// at /payroll, and the worker refuses them a payroll query. A worker is paid through the
// "Pay Worker" dialog, the payslip prints on an 80 mm receipt printer behind a cupsd of the
// test's own, "Make PDF" saves it through the host's save dialog (answered by the test build's
// seam) as a file read back with pdftotext, and the pay is voided from the payslip. Without
// windows the host has no print view to lay the page out in, so the PDF's bytes are the
// payslip's own HTML printed by Chromium with its page rule; the file name offered, the save
// dialog and the write are the real host's (payslip_windowed.test.mjs prints it in the real
// window). With VORN_LOOK_DIR set, each tab, the
// dialogs, the worker page and the payslip are kept at 1280x800 and 1024x640 in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startCups } from "./cups.mjs";
import { dialogSizeShots, expectSoon, printPdfInChromium, sizeShots, withShopPage } from "./host.mjs";

const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

test("a day is marked by keys on the Today tab, and a cashier has no access to payroll", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, worker, command: ok, query }) => {
    // No off days, so today is a working day whatever day the test runs.
    await ok("payrollDaysSave", { offWeekdays: [], holidays: [] });
    const long = "Wickramasinghe Arachchige Don Chandrasekara Bandaranayake";
    await ok("workerSave", { id: null, input: { name: long, rate: 4500000, startedOn: "2020-01-01", otOn: true, otRate: 25000 } });
    for (let i = 1; i <= 12; i++) {
      await ok("workerSave", {
        id: null,
        input: { name: `Worker ${String(i).padStart(2, "0")} with a rather long name`, payType: "daily", payPeriod: "weekly", rate: 150000 + i, startedOn: "2020-01-01" },
      });
    }

    await page.evaluate(() => (window.location.hash = "#/payroll"));
    const main = page.getByRole("main");
    // Added in the form.
    await main.getByRole("tab", { name: "Workers" }).click();
    const form = page.getByRole("dialog", { name: "Add Worker" });
    await dialogSizeShots(page, look, "payroll-worker-form", async () => {
      await main.getByRole("button", { name: "Add Worker" }).click();
      await form.getByLabel("Name").waitFor();
      return form;
    });
    await main.getByRole("button", { name: "Add Worker" }).click();
    await form.getByLabel("Name").fill("Amara Silva");
    await form.getByLabel("Salary per month").fill("30000");
    await form.getByRole("button", { name: "Save" }).click();
    await form.waitFor({ state: "detached" });
    await main.getByRole("grid", { name: "Workers" }).getByText("Amara Silva").waitFor();
    await sizeShots(page, look, "payroll-workers");

    await main.getByRole("tab", { name: "Today" }).click();
    const table = main.getByRole("table", { name: "Attendance" });
    const amara = table.getByRole("row", { name: "Amara Silva" });
    await amara.waitFor();
    await amara.focus();
    await page.keyboard.press("a");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("h");
    const today = localToday();
    await expectSoon(async () => {
      const rows = (await query("payrollDay", { on: today })).rows;
      const marks = Object.fromEntries(rows.filter((r) => r.marked).map((r) => [r.name, r.status]));
      return marks["Amara Silva"] === "absent" && marks[long] === "half";
    }, "the absent and half-day marks");
    await table.getByRole("button", { name: `Absent: Amara Silva`, pressed: true }).waitFor();
    await main.getByText(/Present 12, Absent 1, Leave 0, Half day 1/).waitFor();

    // Overtime is saved when the field loses focus; a bad text is refused and put back.
    const ot = table.getByLabel(`OT hrs: ${long}`);
    await ot.fill("1.5");
    await ot.press("Tab");
    await expectSoon(async () => (await query("payrollDay", { on: today })).rows.find((r) => r.name === long).otMinutes === 90, "90 minutes");
    await ot.fill("99");
    await ot.press("Tab");
    await main.getByRole("alert").filter({ hasText: "Enter overtime from 0 to 24 hours." }).waitFor();
    await expectSoon(async () => (await ot.inputValue()) === "1.5", "the old overtime put back");
    await sizeShots(page, look, "payroll-today");

    const days = page.getByRole("dialog", { name: "Off days and holidays" });
    const openDays = async () => {
      await main.getByRole("button", { name: "Off days and holidays" }).click();
      await days.getByRole("button", { name: "Sunday" }).waitFor();
      return days;
    };
    await dialogSizeShots(page, look, "payroll-off-days", openDays);
    await openDays();
    await days.getByRole("button", { name: "Sunday" }).click();
    await days.getByRole("button", { name: "Save" }).click();
    await days.waitFor({ state: "detached" });
    assert.deepEqual((await query("payrollDay", { on: today })).offWeekdays, [0]);

    await main.getByRole("tab", { name: "Pay" }).click();
    const pay = main.getByRole("grid", { name: "Pay" });
    await pay.getByText("Amara Silva").waitFor();
    await main.getByText(/^To pay .*, paid /).waitFor();
    await sizeShots(page, look, "payroll-pay");

    await pay.getByText("Amara Silva").dblclick();
    await main.getByRole("heading", { name: "Amara Silva" }).waitFor();
    await main.getByRole("button", { name: "Add Advance or Bonus" }).click();
    const item = page.getByRole("dialog", { name: "Add Advance or Bonus" });
    await item.getByLabel("Amount").fill("5000");
    await item.getByRole("button", { name: "Save" }).click();
    await item.waitFor({ state: "detached" });
    await main.getByRole("grid", { name: "Advances and bonuses" }).getByText("Advance").waitFor();
    await sizeShots(page, look, "payroll-worker");

    // A cashier: no access to the page, and the worker refuses the query itself.
    await ok("staffSetPin", { id: null, pin: "9876" });
    const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234", permissions: ["sales.create"] });
    await ok("staffSwitch", { id: cashier.id, pin: "1234" });
    await page.evaluate(() => (window.location.hash = "#/payroll"));
    await page.getByText("You do not have access to this page.").waitFor({ timeout: 30000 });
    const refused = await worker.query("payrollWorkers", {});
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, "permission.denied");
  });
});

test("a worker is paid through the dialog, the payslip prints on a roll, and the pay is voided", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  const cups = await startCups();
  const folder = mkdtempSync(join(tmpdir(), "vorn-payslip-"));
  const answer = join(folder, "answer.txt");
  const saved = join(folder, "chosen.pdf");
  writeFileSync(answer, saved);
  process.env.VORN_TEST_DIALOG_ANSWER = answer;
  try {
    await withShopPage(async ({ page, browser, worker, command: ok, query }) => {
      await ok("payrollDaysSave", { offWeekdays: [], holidays: [] });
      const name = "Amara Wickramasinghe Arachchige Silva";
      const id = await ok("workerSave", { id: null, input: { name, rate: 3000000, startedOn: "2020-01-01" } });
      await ok("payItemAdd", { workerId: id, kind: "advance", amount: 500000, on: "2020-01-02" });
      await ok("saveReceiptPrinter", { connection: "raw", printer: "Counter", mode: "text", paper: 80 });

      await page.evaluate(() => (window.location.hash = "#/payroll?tab=pay"));
      const main = page.getByRole("main");
      const dialog = page.getByRole("dialog", { name: "Pay Worker" });
      await dialogSizeShots(page, look, "payroll-pay-worker", async () => {
        await main.getByRole("button", { name: `Pay ${name}` }).click();
        await dialog.getByText(/^Working days/).waitFor();
        return dialog;
      });
      await main.getByRole("button", { name: `Pay ${name}` }).click();
      await dialog.getByText(/^Working days/).waitFor();
      await dialog.getByText("Advance deducted").waitFor();
      await dialog.getByRole("button", { name: "Pay", exact: true }).click();
      await dialog.waitFor({ state: "detached" });
      await page.getByText("Pay saved").waitFor();
      const runs = (await query("payrollWorker", { id })).runs;
      assert.equal(runs.length, 1);
      assert.equal(runs[0].advanceDeducted, 500000);
      assert.ok(runs[0].expenseId);
      const grid = main.getByRole("grid", { name: "Pay" });
      await grid.getByText("Paid", { exact: true }).waitFor();

      // The row with a run opens its payslip.
      await grid.getByText(name).dblclick();
      const slip = page.getByRole("region", { name: "Payslip" });
      await slip.getByRole("heading", { name }).waitFor();
      await slip.getByLabel("Paper").selectOption("T80");
      await sizeShots(page, look, "payroll-payslip-roll");
      await slip.getByLabel("Paper").selectOption("A4");
      await sizeShots(page, look, "payroll-payslip");
      await slip.getByRole("button", { name: "Print", exact: true }).click();
      const choose = page.getByRole("dialog", { name: "Choose Your Printer" });
      await choose.getByRole("button", { name: "Print", exact: true }).click({ timeout: 30000 });
      await expectSoon(async () => cups.documents.length === 1, "the payslip at the printer");
      const printed = cups.documents[0].toString("latin1");
      for (const text of ["PAYSLIP", "Amara Wickramasinghe", "EARNINGS", "DEDUCTIONS", "Advance deducted", "NET PAY", "This is a computer generated payslip."]) {
        assert.ok(printed.includes(text), `the printed payslip holds "${text}"`);
      }

      // "Make PDF": the A4 page, under the payslip's own file name, read back as text.
      const asked = await printPdfInChromium(browser, page);
      const offered = page.waitForRequest("**/ipc/file_save_as", { timeout: 30000 });
      await slip.getByRole("button", { name: "Make PDF" }).click();
      await expectSoon(async () => existsSync(saved) && readFileSync(saved).length > 0, "the payslip's PDF saved");
      assert.equal(asked.length, 1);
      assert.equal(asked[0].headers["x-paper"], "A4");
      const period = runs[0].periodFrom;
      assert.equal(decodeURIComponent((await offered).headers()["x-name"]), `Payslip-Amara-Wickramasinghe-Arachchige-Silva-${period}.pdf`);
      assert.equal(readFileSync(saved).subarray(0, 5).toString(), "%PDF-");
      // A full month without off days: 30,000 less the 5,000 advance.
      assert.equal(runs[0].net, 2500000);
      const pdfText = execFileSync("pdftotext", [saved, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
      for (const text of ["PAYSLIP", name, "Salary 30,000.00", "Advance deducted 5,000.00", "Net pay", "Twenty Five Thousand Rupees Only", "Rs 25,000.00", "This is a computer generated payslip."]) {
        assert.ok(pdfText.includes(text), `the saved payslip holds "${text}":\n${pdfText}`);
      }
      // The stamp is drawn turned: its letters come apart in the text.
      const letters = pdfText.replace(/ /g, "");
      assert.ok(letters.includes("PAID") && !letters.includes("VOID"), "the saved payslip of a live pay is stamped paid");

      await slip.getByRole("button", { name: "Void Pay" }).click();
      const confirm = page.getByRole("alertdialog", { name: "Void Pay" });
      await confirm.getByText(`Void this pay of ${name}?`, { exact: false }).waitFor();
      await confirm.getByRole("button", { name: "Void Pay" }).click();
      await page.getByText("Pay voided").waitFor();
      await slip.getByText("Void", { exact: true }).waitFor();
      await expectSoon(async () => {
        const run = (await query("payrollWorker", { id })).runs[0];
        return run.voidedAt !== null && run.expenseId === null;
      }, "the run void and its expense gone");

      // A cashier: the worker refuses the payslip.
      await ok("staffSetPin", { id: null, pin: "9876" });
      const cashier = await ok("staffCreate", { name: "Nimal", role: "cashier", pin: "1234", permissions: ["sales.create"] });
      await ok("staffSwitch", { id: cashier.id, pin: "1234" });
      const refused = await worker.query("payslip", { id: runs[0].id, paper: "A4" });
      assert.equal(refused.ok, false);
      assert.equal(refused.error.code, "permission.denied");
    });
  } finally {
    delete process.env.VORN_TEST_DIALOG_ANSWER;
    rmSync(folder, { recursive: true, force: true });
    await cups.stop();
  }
});
