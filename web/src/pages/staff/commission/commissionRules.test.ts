import { describe, expect, it } from "vitest";
import { commissionAmount, editorProblem, editorStart, refusalField, savedTarget, type EditorState } from "./commissionRules";
import type { CommissionRow, CommissionTarget } from "./queries";

const state = (s: Partial<EditorState>): EditorState => ({ staffId: "s1", kind: "percent", value: 250, payNow: false, paid: null, ...s });

describe("commission rules", () => {
  it("reckons a percentage with money rounding, halves up, and a fixed amount as it is", () => {
    const cases: [string, "percent" | "amount", number | null, number, number][] = [
      ["25.025", "percent", 250, 1001, 25],
      ["25.05", "percent", 250, 1002, 25],
      ["25.5", "percent", 250, 1020, 26],
      ["nothing typed", "percent", null, 1020, 0],
      ["fixed", "amount", 700, 1020, 700],
      ["fixed on no base", "amount", 700, 0, 700],
    ];
    for (const [name, kind, value, base, amount] of cases) expect(commissionAmount(kind, value, base), name).toBe(amount);
  });

  it("starts from the commission there is, paid now when something is paid", () => {
    const row = { staffId: "s2", kind: "amount", value: 500, paid: 300 } as CommissionRow;
    const target = (existing: CommissionRow | null) => ({ existing }) as CommissionTarget;
    expect(editorStart(target(null))).toEqual({ staffId: "", kind: "percent", value: null, payNow: false, paid: null });
    expect(editorStart(target(row))).toEqual({ staffId: "s2", kind: "amount", value: 500, payNow: true, paid: 300 });
    expect(editorStart(target({ ...row, paid: 0 }))).toEqual({ staffId: "s2", kind: "amount", value: 500, payNow: false, paid: null });
  });

  it("sends as paid what the payer chose, and what is paid already for anyone else", () => {
    expect(savedTarget(state({ payNow: true, paid: null }), 400, true, 0)).toBe(400);
    expect(savedTarget(state({ payNow: true, paid: 150 }), 400, true, 0)).toBe(150);
    expect(savedTarget(state({ payNow: false, paid: 150 }), 400, true, 300)).toBe(0);
    expect(savedTarget(state({ payNow: true, paid: 150 }), 400, false, 300)).toBe(300);
  });

  it("refuses what the worker would, under the field it concerns", () => {
    const editable = { editable: true, canPay: true };
    const cases: [string, EditorState, { editable: boolean; canPay: boolean }, ReturnType<typeof editorProblem>][] = [
      ["no agent", state({ staffId: "" }), editable, { field: "agent", key: "" }],
      ["no value", state({ value: null }), editable, { field: "value", key: "commission.invalid_value" }],
      ["above 100 percent", state({ value: 10001 }), editable, { field: "value", key: "commission.percent_too_high" }],
      ["fixed above the sale", state({ kind: "amount", value: 1001 }), editable, { field: "value", key: "commission.amount_too_high" }],
      ["paid above the amount", state({ payNow: true, paid: 26 }), editable, { field: "paid", key: "commission.overpay" }],
      ["a line's value is not the editor's", state({ staffId: "", value: null }), { editable: false, canPay: true }, null],
      ["paid later", state({ paid: 9999 }), editable, null],
      ["fine", state({ payNow: true, paid: 25 }), editable, null],
    ];
    for (const [name, s, checks, problem] of cases) expect(editorProblem(s, 25, 1000, checks), name).toEqual(problem);
    expect([refusalField("commission.overpay"), refusalField("staff.inactive"), refusalField("commission.below_paid"), refusalField("payroll.commission_linked")]).toEqual([
      "paid",
      "agent",
      "value",
      null,
    ]);
  });
});
