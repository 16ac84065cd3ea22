// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { todayIso } from "../../data/dates";
import { blur, button, fakeShop, field, focus, getByRole, press, refuse, renderRoutes, type, until } from "../../../testing/pageKit";
import type { PayRow, PayRun, PayrollDayRow, Worker } from "./queries";

const worker = (id: string, name: string): Worker => ({
  id,
  name,
  phone: null,
  staffId: null,
  payType: "monthly",
  rate: 3000000,
  paidLeaveDays: 0,
  otRate: 20000,
  otOn: true,
  bonusOn: true,
  commissionOn: false,
  monthlyAllowance: 0,
  payPeriod: "monthly",
  startedOn: null,
  leftOn: null,
  archivedAt: null,
  createdAt: 0,
  updatedAt: 0,
  version: 1,
  payText: "Monthly salary Rs 30,000.00",
});

const row = (workerId: string, name: string, extra: Partial<PayrollDayRow> = {}): PayrollDayRow => ({
  workerId,
  name,
  status: "present",
  otMinutes: 0,
  note: null,
  marked: false,
  holiday: false,
  otText: "",
  otOn: true,
  ...extra,
});

const day = (rows: PayrollDayRow[], offWeekdays: number[] = []) => ({ rows, offWeekdays, holidays: [] });

describe("the Today tab", () => {
  it("marks the focused worker by key, moves with the arrows, and never marks a marked status again", async () => {
    const { shop } = await renderRoutes({
      at: "/payroll",
      shop: fakeShop({
        payrollWorkers: [worker("w1", "Amara"), worker("w2", "Bandula")],
        payrollDay: day([row("w1", "Amara", { status: "absent", marked: true }), row("w2", "Bandula")]),
        payrollMark: null,
      }),
    });
    await until(() => expect(document.body.textContent).toContain("Present 1, Absent 1, Leave 0, Half day 0"));
    const amara = getByRole("row", "Amara");
    focus(amara);
    press("a", {}, amara); // already absent
    press("p", { ctrlKey: true }, amara);
    press("ArrowDown", {}, amara);
    const bandula = getByRole("row", "Bandula");
    expect(document.activeElement).toBe(bandula);
    press("h", {}, bandula);
    const marks = () => shop.commands.filter((c) => c.name === "payrollMark");
    await until(() => expect(marks()).toHaveLength(1));
    expect(marks()[0].args).toEqual({ workerId: "w2", on: todayIso(), status: "half" });
  });

  it("saves overtime when it loses focus, and puts the old text back when refused", async () => {
    const { shop } = await renderRoutes({
      at: "/payroll",
      shop: fakeShop({
        payrollWorkers: [worker("w1", "Amara")],
        payrollDay: day([row("w1", "Amara", { otText: "1.5", otMinutes: 90, marked: true })]),
        payrollMark: refuse("payroll.ot_invalid"),
      }),
    });
    await until(() => expect(field("OT hrs: Amara").value).toBe("1.5"));
    const ot = field("OT hrs: Amara");
    focus(ot);
    type(ot, "99");
    blur(ot);
    await until(() => expect(document.body.textContent).toContain("Enter overtime from 0 to 24 hours."));
    expect(shop.commands.at(-1)).toMatchObject({ name: "payrollMark", args: { workerId: "w1", status: "present", otText: "99" } });
    await until(() => expect(field("OT hrs: Amara").value).toBe("1.5"));
  });

  it("keeps hours being typed when the day is read again, and takes the new text when nothing is typed", async () => {
    const { shop } = await renderRoutes({
      at: "/payroll",
      shop: fakeShop({
        payrollWorkers: [worker("w1", "Amara"), worker("w2", "Bandula")],
        payrollDay: day([row("w1", "Amara", { otText: "1.5", otMinutes: 90, marked: true }), row("w2", "Bandula", { otText: "1", otMinutes: 60, marked: true })]),
        payrollMark: refuse("payroll.ot_invalid"),
      }),
    });
    await until(() => expect(field("OT hrs: Amara").value).toBe("1.5"));
    const ot = field("OT hrs: Amara");
    focus(ot);
    type(ot, "99");
    const reads = shop.queries.filter((q) => q.name === "payrollDay").length;
    shop.answer("payrollDay", day([row("w1", "Amara", { otText: "2", otMinutes: 120, marked: true }), row("w2", "Bandula", { otText: "3", otMinutes: 180, marked: true })]));
    shop.link.deliver({ kind: "changed", topics: ["payroll"] });
    await until(() => expect(shop.queries.filter((q) => q.name === "payrollDay").length).toBeGreaterThan(reads));
    await until(() => expect(field("OT hrs: Bandula").value).toBe("3"));
    expect(field("OT hrs: Amara").value).toBe("99");
    blur(ot);
    await until(() => expect(document.body.textContent).toContain("Enter overtime from 0 to 24 hours."));
    await until(() => expect(field("OT hrs: Amara").value).toBe("2"));
  });

  it("shows an off day instead of the rows, and the first worker's invitation", async () => {
    const sunday = new Date().getDay();
    await renderRoutes({
      at: "/payroll",
      shop: fakeShop({ payrollWorkers: [worker("w1", "Amara")], payrollDay: day([row("w1", "Amara")], [sunday]) }),
    });
    await until(() => expect(document.body.textContent).toContain("An off day or a holiday: nobody is present or absent."));
    await renderRoutes({ at: "/payroll", shop: fakeShop({ payrollWorkers: [], payrollDay: day([]) }) });
    await until(() => expect(document.body.textContent).toContain("You haven't added any workers till now."));
    expect(button("Add Worker")).toBeTruthy();
  });
});

const payRow = (w: Worker, run: PayRun | null = null): PayRow => ({
  worker: w,
  period: { from: "2026-06-01", to: "2026-06-30" },
  run,
  runs: run ? [run] : [],
  pay: run
    ? null
    : { monthDays: 26, workDays: 26, present: 26, half: 0, leave: 0, absent: 0, paidLeaveUsed: 0, base: 3000000, deduction: 0, ot: 0, bonus: 0, commission: 0, gross: 3000000, advanceDeducted: 0, advanceCarried: 0, net: 3000000 },
});

const preview = (paymentModeEnabled: boolean) => ({
  pay: payRow(worker("w1", "Amara")).pay,
  lines: {
    title: "Amara - Payslip",
    subtitle: "June 2026",
    landscape: false,
    columns: [],
    rows: [
      { kind: "row", cells: ["Salary", "30,000.00"], tone: "in" },
      { kind: "total", cells: ["Net", "30,000.00"] },
    ],
    footer: ["Working days 26: present 26, half day 0, leave 0, absent 0"],
  },
  methods: [
    { id: "bank", name: "Bank" },
    { id: "cash", name: "Cash" },
  ],
  defaultMethodId: "cash",
  paymentModeEnabled,
});

describe("the Pay tab", () => {
  it.each([true, false])("pays a worker through the dialog (payment mode on: %s)", async (modeOn) => {
    {
      const { shop } = await renderRoutes({
        at: "/payroll?tab=pay",
        shop: fakeShop({
          payrollWorkers: [worker("w1", "Amara")],
          payrollPay: [payRow(worker("w1", "Amara"))],
          payrollPreview: preview(modeOn),
          payrollPayWorker: "run1",
        }),
      });
      await until(() => expect(button("Pay Amara")).toBeTruthy());
      button("Pay Amara").click();
      await until(() => expect(document.body.textContent).toContain("Working days 26: present 26"));
      expect(!!document.querySelector("[role=dialog] select")).toBe(modeOn);
      button("Pay").click();
      const pays = () => shop.commands.filter((c) => c.name === "payrollPayWorker");
      await until(() => expect(pays()).toHaveLength(1));
      expect(pays()[0].args).toEqual({
        workerId: "w1",
        period: { from: "2026-06-01", to: "2026-06-30" },
        paidOn: todayIso(),
        methodId: modeOn ? "cash" : null,
      });
      await until(() => expect(document.body.textContent).toContain("Pay saved"));
    }
  });

  it("shows the worker's refusal in the dialog", async () => {
    await renderRoutes({
      at: "/payroll?tab=pay",
      shop: fakeShop({
        payrollWorkers: [worker("w1", "Amara")],
        payrollPay: [payRow(worker("w1", "Amara"))],
        payrollPreview: preview(false),
        payrollPayWorker: refuse("payroll.already_paid"),
      }),
    });
    await until(() => expect(button("Pay Amara")).toBeTruthy());
    button("Pay Amara").click();
    await until(() => expect(document.body.textContent).toContain("Working days 26"));
    button("Pay").click();
    await until(() => expect(document.body.textContent).toContain("This worker is already paid for this period."));
  });
});
