// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import {
  button,
  click,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  queryByRole,
  refuse,
  renderRoutes,
  rows,
  type,
  until,
} from "../../../testing/pageKit";
import { todayIso } from "../../data/dates";
import type { QueuedRun, RecurringRow } from "./queries";

const template = (partyName: string, extra: Partial<RecurringRow> = {}): RecurringRow => ({
  id: partyName.toLowerCase(),
  partyId: `p-${partyName}`,
  partyName,
  status: "active",
  schedule: { unit: "month", day: -1, start: "2026-01-31", end: { kind: "count", count: 12 } },
  nextDate: "2026-02-28",
  generated: 1,
  total: 650000,
  ...extra,
});

const run = (runId: string, extra: Partial<QueuedRun> = {}): QueuedRun => ({
  runId,
  templateId: "t1",
  dueDate: "2026-01-31",
  partyName: "Alice",
  unit: "month",
  total: 6500,
  expiringOn: null,
  expiryAcked: false,
  ...extra,
});

const counts = (queued: number, queues = true) => ({ queued, expiring: 0, queues });

describe("recurring pages", { timeout: 20_000 }, () => {
  it("lists the templates with their schedule, queues the due runs once a day and deletes after asking", async () => {
    const { shop } = await renderRoutes({
      at: "/invoices/recurring",
      shop: fakeShop({
        recurringList: [template("Alice"), template("Bob", { nextDate: null, total: null, schedule: { unit: "week", day: 1, start: "2026-01-05", end: { kind: "date", date: "2026-12-28" } } })],
        recurringCounts: counts(3),
        recurringQueueDue: { added: 3 },
        recurringQueued: [],
        recurringDelete: null,
      }),
    });
    await until(() => expect(rows("Recurring invoices")).toHaveLength(2));
    expect(rows("Recurring invoices")).toEqual([
      ["Alice", "Monthly on the last date from 31-01-2026 for 12 invoices", "28-02-2026", "1", "6,500.00"],
      ["Bob", "Every Monday from 05-01-2026 until 28-12-2026", "Ended", "1", "—"],
    ]);
    expect(document.body.textContent).toContain("Invoices will be queued as per the below templates on their scheduled dates");
    expect(getByRole("link", /Queued Invoices/).textContent).toContain("(3)");

    type(field("Search by client"), "bo");
    await until(() => expect(rows("Recurring invoices")).toEqual([expect.arrayContaining(["Bob"])]));

    // The queued page in the same day does not queue again.
    await click(getByRole("link", /Queued Invoices/));
    await until(() => expect(document.body.textContent).toContain("No invoices are queued"));
    expect(shop.commands.filter((c) => c.name === "recurringQueueDue")).toHaveLength(1);
  });

  it("asks before deleting, naming the queued invoices that go with it", async () => {
    const { shop } = await renderRoutes({
      at: "/invoices/recurring",
      shop: fakeShop({ recurringList: [template("Alice")], recurringCounts: counts(0), recurringQueueDue: { added: 0 }, recurringDelete: null }),
    });
    await until(() => expect(rows("Recurring invoices")).toHaveLength(1));
    const cell = getByRole("grid", "Recurring invoices").querySelector("[role=row] [role=gridcell]") as HTMLElement;
    await act(async () => {
      cell.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 10, clientY: 10 }));
    });
    await click(getByRole("menuitem", "Delete"));
    const dialog = getByRole("alertdialog", "Delete recurring invoice?");
    expect(dialog.textContent).toContain("This will also delete any queued invoices associated with it.");
    await click(button("Delete", dialog));
    await until(() => expect(shop.commands.at(-1)).toEqual({ name: "recurringDelete", args: { id: "alice" } }));
  });

  it("generates one run at a time and says when another PC already handled it", async () => {
    const { shop } = await renderRoutes({
      at: "/invoices/queued",
      shop: fakeShop({
        recurringQueued: [
          run("r1"),
          run("r2", { templateId: "t2", dueDate: "2026-02-28", expiringOn: "2026-03-31" }),
          run("r3", { templateId: "t2", dueDate: "2026-03-28", expiringOn: "2026-03-31" }),
        ],
        recurringCounts: counts(2),
        recurringQueueDue: { added: 0 },
        recurringGenerate: { invoiceId: "inv1" },
        recurringSkip: refuse("recurring.run_done"),
      }),
    });
    await until(() => expect(rows("Queued invoices")).toHaveLength(3));
    expect(rows("Queued invoices")[1].slice(0, 5)).toEqual(["28-02-2026", "Alice", "Monthly", "65.00", "31-03-2026"]);
    // Only the expiring template asks what to do, once for its two runs.
    expect(queryByRole("button", "Let it Expire")).not.toBeNull();
    expect(document.body.textContent?.match(/Extend Validity/g)).toHaveLength(1);

    await click(button("Generate Invoice for Alice due 31-01-2026"));
    await until(() => expect(shop.commands.at(-1)).toEqual({ name: "recurringGenerate", args: { runId: "r1" } }));

    const asked = shop.queries.filter((q) => q.name === "recurringQueued").length;
    await click(button("Skip Alice due 28-02-2026"));
    await until(() => expect(document.body.textContent).toContain("This invoice was already generated or skipped."));
    await until(() => expect(shop.queries.filter((q) => q.name === "recurringQueued").length).toBeGreaterThan(asked));
  });

  it("on a PC that does not queue, says the main one makes the runs", async () => {
    await renderRoutes({
      at: "/invoices/queued",
      shop: fakeShop({ recurringQueued: [], recurringCounts: counts(0, false), recurringQueueDue: { added: 0 } }),
    });
    await until(() =>
      expect(document.body.textContent).toContain("The shop's main phone makes the runs. The ones it already made show here."),
    );
  });

  it("resets the day and start with the unit, refuses more than 400 invoices, and activates on the first save", async () => {
    const today = todayIso();
    const { shop } = await renderRoutes({
      at: "/invoices/recurring/t1/schedule",
      shop: fakeShop({
        recurringSchedule: {
          schedule: { unit: "week", day: 4, start: today, end: { kind: "date", date: "2099-01-01" } },
          status: "stopped",
          partyName: "Alice",
        },
        recurringSaveSchedule: null,
        recurringList: [],
        recurringCounts: counts(0),
        recurringQueueDue: { added: 0 },
      }),
    });
    await until(() => expect(getByRole("radio", "Weekly").getAttribute("aria-checked")).toBe("true"));
    await click(getByRole("radio", "Monthly"));
    expect(field("Date of the month").value).toBe(String(Math.min(Number(today.slice(8, 10)), 28)));

    await click(getByRole("radio", "After"));
    expect(field("Number of invoices").value).toBe("12");
    type(field("Number of invoices"), "401");
    expect(fieldMessage(field("Number of invoices"))).toBe("Enter 400 invoices or fewer");
    await click(button("Save"));
    expect(shop.commands.filter((c) => c.name === "recurringSaveSchedule")).toEqual([]);

    type(field("Number of invoices"), "24");
    await click(button("Save"));
    await until(() =>
      expect(shop.commands.find((c) => c.name === "recurringSaveSchedule")).toMatchObject({
        args: { id: "t1", activate: true, schedule: { unit: "month", end: { kind: "count", count: 24 } } },
      }),
    );
  });
});
