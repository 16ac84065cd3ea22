// The payroll pages' rules as pure functions: the Today tab's totals and keys, the off-day
// weekdays, the worker form's defaults and what it sends, and the Pay tab's labels, statuses
// and totals.
import type { PayRow, PayrollDayRow, Worker, WorkerInput } from "./queries";

export type DayStatus = PayrollDayRow["status"];

export const STATUS_BUTTONS: { status: DayStatus; key: string; label: string }[] = [
  { status: "present", key: "p", label: "Present" },
  { status: "absent", key: "a", label: "Absent" },
  { status: "half", key: "h", label: "Half day" },
  { status: "leave", key: "l", label: "Leave" },
];

export function dayTotals(rows: PayrollDayRow[]): string {
  const count = (s: DayStatus) => rows.filter((r) => r.status === s).length;
  return `Present ${count("present")}, Absent ${count("absent")}, Leave ${count("leave")}, Half day ${count("half")}`;
}

// The status a key marks on a focused row: p, a, h or l without Ctrl, Alt or Meta; none
// when the row already has that status marked.
export function statusForKey(
  e: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean },
  row: Pick<PayrollDayRow, "status" | "marked">,
): DayStatus | null {
  if (e.ctrlKey || e.altKey || e.metaKey) return null;
  const found = STATUS_BUTTONS.find((b) => b.key === e.key.toLowerCase());
  if (!found) return null;
  if (row.marked && row.status === found.status) return null;
  return found.status;
}

// The weekdays of the off-days dialog, Monday first (0 is Sunday).
export const WEEKDAYS: { day: number; label: string }[] = [
  { day: 1, label: "Monday" },
  { day: 2, label: "Tuesday" },
  { day: 3, label: "Wednesday" },
  { day: 4, label: "Thursday" },
  { day: 5, label: "Friday" },
  { day: 6, label: "Saturday" },
  { day: 0, label: "Sunday" },
];

export const toggled = (days: number[], day: number) =>
  (days.includes(day) ? days.filter((d) => d !== day) : [...days, day]).sort((a, b) => a - b);

// The form's values; money in minor units.
export interface WorkerDraft {
  name: string;
  phone: string;
  staffId: string;
  payType: "monthly" | "daily";
  rate: number | null;
  paidLeaveDays: number | null;
  otOn: boolean;
  otRate: number | null;
  bonusOn: boolean;
  monthlyAllowance: number | null;
  commissionOn: boolean;
  payPeriod: "monthly" | "weekly";
  startedOn: string | null;
  leftOn: string | null;
}

export function workerDraft(worker: Worker | null): WorkerDraft {
  if (!worker) {
    return {
      name: "",
      phone: "",
      staffId: "",
      payType: "monthly",
      rate: null,
      paidLeaveDays: 0,
      otOn: false,
      otRate: 0,
      bonusOn: true,
      monthlyAllowance: 0,
      commissionOn: true,
      payPeriod: "monthly",
      startedOn: null,
      leftOn: null,
    };
  }
  return {
    name: worker.name,
    phone: worker.phone ?? "",
    staffId: worker.staffId ?? "",
    payType: worker.payType,
    rate: worker.rate,
    paidLeaveDays: worker.paidLeaveDays,
    otOn: worker.otOn,
    otRate: worker.otRate,
    bonusOn: worker.bonusOn,
    monthlyAllowance: worker.monthlyAllowance,
    commissionOn: worker.commissionOn,
    payPeriod: worker.payPeriod,
    startedOn: worker.startedOn,
    leftOn: worker.leftOn,
  };
}

// What the form sends, or the refusal of the form itself: the rate must be above 0. Daily
// workers save no paid leave; monthly workers are paid by the month; commission is on only
// with a linked staff member.
export function workerInput(d: WorkerDraft, editing: boolean): { input: WorkerInput } | { error: string } {
  if (d.name.trim() === "") return { error: "Enter a name." };
  if (d.rate === null || d.rate <= 0) return { error: "Enter the salary or the daily pay." };
  const monthly = d.payType === "monthly";
  return {
    input: {
      name: d.name,
      phone: d.phone,
      staffId: d.staffId === "" ? null : d.staffId,
      payType: d.payType,
      rate: d.rate,
      paidLeaveDays: monthly ? d.paidLeaveDays ?? 0 : 0,
      otOn: d.otOn,
      otRate: d.otRate ?? 0,
      bonusOn: d.bonusOn,
      monthlyAllowance: d.monthlyAllowance ?? 0,
      commissionOn: d.commissionOn && d.staffId !== "",
      payPeriod: monthly ? "monthly" : d.payPeriod,
      startedOn: d.startedOn,
      ...(editing ? { leftOn: d.leftOn } : {}),
    },
  };
}

const MONTHS = [
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
];

export function backLabel(back: number): string {
  if (back === 0) return "This period";
  if (back === 1) return "Last period";
  return `${back} periods back`;
}

const lastDayOf = (year: number, month: number) => new Date(Date.UTC(year, month, 0)).getUTCDate();

// A calendar month as its name and year, else "{from} to {to}" with dates as the shop writes them.
export function periodText(period: { from: string; to: string }, dateText: (iso: string) => string): string {
  const [y, m, d] = period.from.split("-").map(Number);
  const [ty, tm, td] = period.to.split("-").map(Number);
  if (d === 1 && y === ty && m === tm && td === lastDayOf(y, m)) return `${MONTHS[m - 1]} ${y}`;
  return `${dateText(period.from)} to ${dateText(period.to)}`;
}

export type PayStatus = "paid" | "twice" | "pay";

export function payStatus(row: PayRow): PayStatus {
  if (row.runs.length > 1) return "twice";
  return row.run ? "paid" : "pay";
}

export const payAmount = (row: PayRow) => (row.run ? row.run.net : row.pay?.net ?? 0);

export function payTotals(rows: PayRow[]): { toPay: number; paid: number } {
  let toPay = 0;
  let paid = 0;
  for (const row of rows) {
    if (!row.run) toPay += Math.max(row.pay?.net ?? 0, 0);
    for (const run of row.runs) paid += run.net;
  }
  return { toPay, paid };
}

// An off weekday or a holiday of the shop.
export function isOffDay(on: string, offWeekdays: number[], holidays: string[]): boolean {
  const [y, m, d] = on.split("-").map(Number);
  return offWeekdays.includes(new Date(Date.UTC(y, m - 1, d)).getUTCDay()) || holidays.includes(on);
}

// The pay dialog's payment mode: shown only while payment mode is on and the shop has modes;
// the worker's preselected mode first, else the first one listed.
export function payMethodChoice(preview: {
  methods: { id: string; name: string }[];
  defaultMethodId: string | null;
  paymentModeEnabled: boolean;
}): { shown: boolean; initial: string | null } {
  if (!preview.paymentModeEnabled || preview.methods.length === 0) return { shown: false, initial: null };
  const preselected = preview.methods.find((m) => m.id === preview.defaultMethodId);
  return { shown: true, initial: (preselected ?? preview.methods[0]).id };
}

// What the pay dialog sends, or its own refusal: the pay date is required; the mode goes only
// while payment mode is on.
export function payWorkerArgs(
  worker: { id: string },
  period: { from: string; to: string },
  paidOn: string | null,
  method: { shown: boolean; id: string | null },
): { args: { workerId: string; period: { from: string; to: string }; paidOn: string; methodId: string | null } } | { error: string } {
  if (!paidOn) return { error: "Enter the day it was paid." };
  return { args: { workerId: worker.id, period, paidOn, methodId: method.shown ? method.id : null } };
}

export const voidPayText = (name: string) =>
  `Void this pay of ${name}? Its salary expense is removed, the advance it took is taken from the next pay again and the period can be paid again.`;

export const PAYSLIP_PAPERS = ["A4", "A5", "Letter", "T58", "T80"] as const;
export type PayslipPaper = (typeof PAYSLIP_PAPERS)[number];

// The payslip's paper picked first: the bill paper of this PC when it is one of the payslip's.
export function payslipPaper(billPaper: string | null | undefined): PayslipPaper {
  return (PAYSLIP_PAPERS as readonly string[]).includes(billPaper ?? "") ? (billPaper as PayslipPaper) : "A4";
}
