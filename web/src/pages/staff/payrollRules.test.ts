import { describe, expect, it } from "vitest";
import {
  backLabel,
  dayTotals,
  isOffDay,
  payMethodChoice,
  payslipPaper,
  payStatus,
  payWorkerArgs,
  payTotals,
  periodText,
  statusForKey,
  toggled,
  workerDraft,
  workerInput,
} from "./payrollRules";
import type { PayRow, PayrollDayRow } from "./queries";

const dayRow = (status: PayrollDayRow["status"], marked = true): PayrollDayRow => ({
  workerId: status,
  name: status,
  status,
  otMinutes: 0,
  note: null,
  marked,
  holiday: false,
  otText: "",
  otOn: false,
});

describe("the Today tab", () => {
  it("counts each status", () => {
    expect(dayTotals([dayRow("present"), dayRow("present", false), dayRow("half"), dayRow("leave")])).toBe(
      "Present 2, Absent 0, Leave 1, Half day 1",
    );
  });

  it.each([
    { id: "p marks present on an unmarked row", key: "p", mods: {}, row: dayRow("present", false), want: "present" },
    { id: "the marked status is not marked again", key: "p", mods: {}, row: dayRow("present"), want: null },
    { id: "capital A", key: "A", mods: {}, row: dayRow("present"), want: "absent" },
    { id: "h", key: "h", mods: {}, row: dayRow("leave"), want: "half" },
    { id: "l", key: "l", mods: {}, row: dayRow("half"), want: "leave" },
    { id: "Ctrl+P is the shell's", key: "p", mods: { ctrlKey: true }, row: dayRow("absent"), want: null },
    { id: "Alt", key: "a", mods: { altKey: true }, row: dayRow("present"), want: null },
    { id: "Meta", key: "a", mods: { metaKey: true }, row: dayRow("present"), want: null },
    { id: "another key", key: "x", mods: {}, row: dayRow("present"), want: null },
  ])("$id", ({ key, mods, row, want }) => {
    expect(statusForKey({ key, ctrlKey: false, altKey: false, metaKey: false, ...mods }, row)).toBe(want);
  });

  it("knows off weekdays and holidays", () => {
    expect(isOffDay("2023-06-04", [0], [])).toBe(true); // a Sunday
    expect(isOffDay("2023-06-05", [0], [])).toBe(false);
    expect(isOffDay("2023-06-05", [0], ["2023-06-05"])).toBe(true);
    expect(toggled([0, 6], 6)).toEqual([0]);
    expect(toggled([6], 1)).toEqual([1, 6]);
  });
});

describe("the worker form", () => {
  it("starts a new worker with bonus and commission on and overtime off", () => {
    const d = workerDraft(null);
    expect([d.bonusOn, d.commissionOn, d.otOn, d.payType, d.payPeriod]).toEqual([true, true, false, "monthly", "monthly"]);
  });

  it("needs a name and a rate above 0", () => {
    expect(workerInput({ ...workerDraft(null), rate: 100 }, false)).toEqual({ error: "Enter a name." });
    expect(workerInput({ ...workerDraft(null), name: "Ann", rate: 0 }, false)).toEqual({
      error: "Enter the salary or the daily pay.",
    });
  });

  it("sends no paid leave for daily pay, monthly periods for a salary and commission only with staff", () => {
    const daily = workerInput(
      { ...workerDraft(null), name: "Bob", payType: "daily", payPeriod: "weekly", rate: 1500, paidLeaveDays: 3 },
      false,
    );
    expect(daily).toMatchObject({ input: { paidLeaveDays: 0, payPeriod: "weekly", commissionOn: false, staffId: null } });
    expect("input" in daily && "leftOn" in daily.input).toBe(false);
    const monthly = workerInput(
      { ...workerDraft(null), name: "Ann", rate: 100, payPeriod: "weekly", staffId: "sam", leftOn: "2024-01-31" },
      true,
    );
    expect(monthly).toMatchObject({ input: { payPeriod: "monthly", commissionOn: true, staffId: "sam", leftOn: "2024-01-31" } });
  });
});

const run = (net: number) => ({ net }) as PayRow["run"];
const payRow = (runs: number[], shown: number | null, computed: number | null) =>
  ({
    run: shown === null ? null : run(shown),
    runs: runs.map(run),
    pay: computed === null ? null : { net: computed },
  }) as unknown as PayRow;

describe("the Pay tab", () => {
  it("labels the periods", () => {
    expect([0, 1, 3].map(backLabel)).toEqual(["This period", "Last period", "3 periods back"]);
    const text = (iso: string) => iso.split("-").reverse().join("-");
    expect(periodText({ from: "2024-02-01", to: "2024-02-29" }, text)).toBe("February 2024");
    expect(periodText({ from: "2023-06-05", to: "2023-06-11" }, text)).toBe("05-06-2023 to 11-06-2023");
    expect(periodText({ from: "2024-02-01", to: "2024-02-28" }, text)).toBe("01-02-2024 to 28-02-2024");
  });

  it("tells paid, paid twice and to pay, and totals them", () => {
    const rows = [payRow([], null, 500), payRow([], null, -20), payRow([300], 300, null), payRow([200, 100], 200, null), payRow([], 50, null)];
    expect(rows.map(payStatus)).toEqual(["pay", "pay", "paid", "twice", "paid"]);
    // A negative net adds nothing to pay; an overlapping run of another period is not this period's pay.
    expect(payTotals(rows)).toEqual({ toPay: 500, paid: 600 });
  });
});

describe("the pay dialog and the payslip page", () => {
  const methods = [
    { id: "bank", name: "Bank" },
    { id: "cash", name: "Cash" },
  ];
  it.each([
    ["mode off", { methods, defaultMethodId: "cash", paymentModeEnabled: false }, { shown: false, initial: null }],
    ["no modes", { methods: [], defaultMethodId: null, paymentModeEnabled: true }, { shown: false, initial: null }],
    ["the preselected mode", { methods, defaultMethodId: "cash", paymentModeEnabled: true }, { shown: true, initial: "cash" }],
    ["none preselected", { methods, defaultMethodId: null, paymentModeEnabled: true }, { shown: true, initial: "bank" }],
    ["a preselected mode gone", { methods, defaultMethodId: "old", paymentModeEnabled: true }, { shown: true, initial: "bank" }],
  ])("chooses the payment mode: %s", (_, preview, expected) => {
    expect(payMethodChoice(preview)).toEqual(expected);
  });

  it("needs the pay date and sends a mode only while the mode is shown", () => {
    const period = { from: "2026-06-01", to: "2026-06-30" };
    expect(payWorkerArgs({ id: "w1" }, period, null, { shown: true, id: "cash" })).toEqual({ error: "Enter the day it was paid." });
    expect(payWorkerArgs({ id: "w1" }, period, "2026-07-01", { shown: false, id: "cash" })).toEqual({
      args: { workerId: "w1", period, paidOn: "2026-07-01", methodId: null },
    });
    expect(payWorkerArgs({ id: "w1" }, period, "2026-07-01", { shown: true, id: "cash" })).toEqual({
      args: { workerId: "w1", period, paidOn: "2026-07-01", methodId: "cash" },
    });
  });

  it.each([
    ["A5", "A5"],
    ["Letter", "Letter"],
    ["T80", "T80"],
    ["Legal", "A4"],
    [null, "A4"],
  ])("opens the payslip on the bill paper %s as %s", (bill, paper) => {
    expect(payslipPaper(bill)).toBe(paper);
  });
});
