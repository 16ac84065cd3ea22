// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, button, click, fakeShop, field, fieldMessage, getByRole, press, queryByRole, refuse, renderRoutes, rows, type, until } from "../../../../testing/pageKit";
import type { StaffSession } from "../../../shell/access";
import type { CommissionRow, CommissionTarget } from "./queries";

const LONG = "Wickramasinghe Hardware and Electricals (Pvt) Ltd Colombo 07";

const row = (r: Partial<CommissionRow>): CommissionRow => ({
  documentId: "d1",
  number: "INV1",
  issueDate: "2026-12-02",
  partyName: LONG,
  staffId: "s1",
  staffName: "Ravi",
  kind: "amount",
  value: 50000,
  base: 100000,
  amount: 50000,
  paid: 20000,
  balance: 30000,
  status: "partial",
  paidAt: 1,
  lineId: null,
  lineName: null,
  cursor: null,
  ...r,
});

const target = (t: Partial<CommissionTarget>): CommissionTarget => ({
  number: "INV7",
  partyName: LONG,
  total: 102000,
  base: 102000,
  method: "selling",
  existing: null,
  staff: [
    { id: "s0", name: "Owner" },
    { id: "s1", name: "Ravi" },
  ],
  ...t,
});

const answers = (extra: Record<string, unknown> = {}) => ({
  appSettings: { commissionEnabled: true, commissionMethod: "selling" },
  commissionPage: { rows: [row({}), row({ documentId: "d2", number: "INV2", lineId: "l1", lineName: "Fan repair", status: "unpaid", paid: 0, balance: 5000, amount: 5000 })], more: false },
  commissionTotals: { count: 2, amount: 55000, paid: 20000 },
  commissionInvoices: { rows: [{ id: "d7", number: "INV7", partyName: LONG, total: 102000, cursor: null }], more: false },
  commissionTarget: target({}),
  commissionSave: null,
  commissionDelete: null,
  ...extra,
});

// A double click opens a row, as a person opens it.
function openRow(text: string) {
  const found = allByRole("row").find((r) => r.textContent?.includes(text));
  if (!found) throw new Error(`No row with ${text}`);
  act(() => void found.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
}

// A seller who may neither pay commission nor see anyone else's.
const seller: StaffSession = { mode: true, ownPc: false, active: { id: "s1", role: "cashier", permissions: ["sales.create"] }, linkedPartnerId: null };

describe("commission page", { timeout: 30_000 }, () => {
  it("lists a tab with its totals and pays a new commission on a picked invoice", async () => {
    const shop = fakeShop(answers());
    const { commands } = await renderRoutes({ at: "/commission", shop });
    await until(() => expect(rows("Commissions")).toHaveLength(2));
    expect(rows("Commissions")[0]).toEqual(["02-12-2026", "Ravi", "INV1", LONG, "Partial", "500.00", "300.00"]);
    expect(rows("Commissions")[1][3]).toBe(`${LONG} · Fan repair`);
    expect(document.body.textContent).toContain("550.00");
    expect(document.body.textContent).toContain("350.00");

    await click(getByRole("tab", "Unpaid"));
    await until(() => expect(shop.queries.some((q) => q.name === "commissionPage" && q.args.tab === "unpaid")).toBe(true));

    press("n", { ctrlKey: true });
    await until(() => expect(getByRole("dialog", "Choose an invoice")).toBeTruthy());
    type(field("Search invoices"), "inv7");
    await until(() => expect(shop.queries.some((q) => q.name === "commissionInvoices" && q.args.search === "inv7")).toBe(true));
    await until(() => expect(button(/INV7/)).toBeTruthy());
    await click(button(/INV7/));
    await until(() => expect(field("Agent")).toBeTruthy());

    // 2.5 percent of 1,020.00 is 25.50; paid now in full unless a paid amount is typed.
    type(field("Agent"), "s1");
    type(field("Percent"), "2.5");
    expect(document.querySelector("[aria-label='Commission amount']")?.textContent).toContain("25.50");
    await click(getByRole("radio", "Pay now"));
    type(field("Paid amount"), "30");
    await click(button("Save"));
    expect(fieldMessage(field("Paid amount"))).toBe("This is more than the commission still to pay.");
    type(field("Paid amount"), "");
    await click(button("Save"));
    await until(() => expect(queryByRole("dialog", "Add commission")).toBeNull());
    expect(commands()).toEqual([
      { name: "commissionSave", args: { documentId: "d7", lineId: null, staffId: "s1", kind: "percent", value: 250, target: 2550 } },
    ]);
  });

  it("puts the worker's refusal under its field, and takes a payment back by paying later", async () => {
    let linked = true;
    const shop = fakeShop(
      answers({
        commissionTarget: target({ existing: row({ documentId: "d7" }) }),
        commissionSave: () => (linked ? refuse("payroll.commission_linked") : null),
      }),
    );
    const { commands } = await renderRoutes({ at: "/commission", shop });
    await until(() => expect(rows("Commissions")).toHaveLength(2));
    openRow("INV1");
    await until(() => expect(field("Agent")).toBeTruthy());
    expect((field("Paid amount") as HTMLInputElement).value).toContain("200.00");
    await click(getByRole("radio", "Pay later"));
    await click(button("Save"));
    await until(() => expect(getByRole("alert").textContent).toBe("Paid by a salary. Void the pay in Payroll first."));
    linked = false;
    await click(button("Save"));
    await until(() => expect(queryByRole("dialog", "Commission")).toBeNull());
    expect(commands().map((c) => c.args.target)).toEqual([0, 0]);
  });

  it("keeps adding and paying from a seller, and says when the feature is off", async () => {
    const shop = fakeShop(
      answers({
        appSettings: { commissionEnabled: false, commissionMethod: "selling" },
        commissionTarget: target({ existing: row({ lineId: "l1", lineName: "Fan repair", kind: "percent", value: 1000 }) }),
      }),
    );
    await renderRoutes({ at: "/commission", shop, session: seller });
    await until(() => expect(rows("Commissions")).toHaveLength(2));
    expect(document.body.textContent).toContain("The Commission feature is switched off in Settings.");
    expect(queryByRole("button", "Add commission")).toBeNull();

    // A line's commission is fixed and a seller pays nothing: the editor only shows it.
    openRow("INV2");
    await until(() => expect(field("Agent")).toBeTruthy());
    expect((field("Agent") as HTMLSelectElement).disabled).toBe(true);
    expect(queryByRole("radio", "Pay now")).toBeNull();
    expect(queryByRole("button", "Save")).toBeNull();
    expect(queryByRole("button", "Delete")).toBeNull();
  });
});
