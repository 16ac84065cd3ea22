// The commission page's rules as pure functions: what a commission comes to, how a status
// looks, where the editor starts from, what its save sends as paid and what it refuses
// before sending.
import { mulDiv } from "../../../data/money";
import type { Tone } from "../../../shell/kit/listPieces";
import type { CommissionRow, CommissionTarget } from "./queries";

export type CommissionKind = "percent" | "amount";
export type CommissionStatus = CommissionRow["status"];

export const PERCENT_MAX_BP = 10000;

/** What a commission comes to: a percentage (basis points) of the base with money rounding,
 * or the fixed amount; nothing while no value is typed. */
export function commissionAmount(kind: CommissionKind, value: number | null, base: number): number {
  if (value === null || value <= 0) return 0;
  return kind === "percent" ? mulDiv(base, value, PERCENT_MAX_BP) : value;
}

export const STATUS_LOOK: Record<CommissionStatus, { tone: Tone; label: string }> = {
  paid: { tone: "success", label: "Paid" },
  partial: { tone: "warning", label: "Partial" },
  unpaid: { tone: "neutral", label: "Unpaid" },
};

export interface EditorState {
  staffId: string;
  kind: CommissionKind;
  value: number | null;
  payNow: boolean;
  // The amount to stand paid when paying now; none: the whole commission.
  paid: number | null;
}

/** The editor's start: the commission the invoice or line carries, else a new percentage
 * with no agent, to be paid later. */
export function editorStart(target: CommissionTarget): EditorState {
  const c = target.existing;
  if (!c) return { staffId: "", kind: "percent", value: null, payNow: false, paid: null };
  return { staffId: c.staffId, kind: c.kind, value: c.value, payNow: c.paid > 0, paid: c.paid > 0 ? c.paid : null };
}

/** What is to stand paid once saved (the save's `target`): with the right to pay, the paid
 * amount when paying now (the whole commission when none is typed) or nothing when later;
 * without it, what is paid already, which the save leaves alone. */
export function savedTarget(state: EditorState, amount: number, canPay: boolean, paidNow: number): number {
  if (!canPay) return paidNow;
  if (!state.payNow) return 0;
  return state.paid ?? amount;
}

export type EditorField = "agent" | "value" | "paid";

/** What the editor refuses before sending, as the worker would: the field and its message
 * key (or its own text for the agent). Only what the user can change is checked. */
export function editorProblem(
  state: EditorState,
  amount: number,
  base: number,
  checks: { editable: boolean; canPay: boolean },
): { field: EditorField; key: string } | null {
  if (checks.editable) {
    if (state.staffId === "") return { field: "agent", key: "" };
    if (state.value === null || state.value <= 0) return { field: "value", key: "commission.invalid_value" };
    if (state.kind === "percent" && state.value > PERCENT_MAX_BP) return { field: "value", key: "commission.percent_too_high" };
    if (state.kind === "amount" && state.value > base) return { field: "value", key: "commission.amount_too_high" };
  }
  if (checks.canPay && state.payNow && state.paid !== null && state.paid > amount) return { field: "paid", key: "commission.overpay" };
  return null;
}

/** The field a refusal of the worker belongs under, none for the form's alert. */
export function refusalField(code: string): EditorField | null {
  if (code === "commission.overpay") return "paid";
  if (code.startsWith("staff.")) return "agent";
  if (["commission.invalid_value", "commission.percent_too_high", "commission.amount_too_high", "commission.below_paid"].includes(code)) {
    return "value";
  }
  return null;
}
