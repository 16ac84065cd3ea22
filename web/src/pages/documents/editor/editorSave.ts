// The editor's one path that writes: the checks that stop a save before it leaves the page,
// the payment taken with an issue, the calls to the worker and where the page goes after.
// The page owns the toasts, the field marks and the navigation; this module decides them.
import type { Money } from "../../../data/money";
import { parseMoney } from "../../../data/money";
import { formatScreenMoney } from "../../../data/displayFormat";
import { messageText } from "../../../strings/messages";
import type { DraftInput } from "../../../data/operations.generated";
import type { DraftModel } from "../model/draftModel";
import type {
  CommissionDraft,
  EditorConfig,
  EditorFigures,
  EditorLoad,
  EditorPageState,
  PaymentMethodChoice,
  PendingPayment,
} from "./editorSession";

export type SaveAfter = "print" | "send" | null;

// The fields a refusal can point at; the page maps each to an element to focus.
export type SaveField = "invalid" | "item" | "party" | "payments" | "adjustment" | "commission" | "date";

export interface SaveRefusal {
  // The field marked, scrolled to and focused.
  field: SaveField;
  // The texts of the summary list; empty when the refusal shows only as a toast or a mark.
  summary: string[];
  // A text shown under the marked field.
  fieldText: string | null;
  // A text shown as a toast error.
  toast: string | null;
}

// What the save reads: the session at the moment the save runs.
export interface SaveState {
  config: EditorConfig;
  view: EditorLoad;
  model: DraftModel;
  page: EditorPageState;
  figures: EditorFigures;
  hosted: boolean;
  today: string;
  // A field holds text that does not parse (the form's invalid-field register).
  invalidField: boolean;
  // The commission block is on the page (invoices, not at the till, for those who may).
  commissionApplies: boolean;
  printAfterSave: boolean;
}

// What the page holds between saves: the draft's id once made and the version it was left
// at, so a second save changes the same draft and a stale one is refused.
export interface SaveHeld {
  id: string | null;
  version: number | null;
}

export interface EditorCalls {
  saveDraft(args: { id: string | null; input: Record<string, unknown>; version?: number }): Promise<string>;
  issue(args: Record<string, unknown>): Promise<unknown>;
  updateIssued(args: Record<string, unknown>): Promise<unknown>;
  commissionAmount(args: {
    kind: "percent" | "amount";
    value: string;
    totals: { subtotal: Money; discountTotal: Money };
  }): Promise<{ valid: boolean; amount: Money }>;
  // A hosted editor's save; false when the host stopped it and showed why.
  hostedSave?(issue: boolean, after: SaveAfter): Promise<boolean>;
}

export type SaveOutcome =
  | { kind: "refused"; refusal: SaveRefusal }
  | {
      kind: "saved";
      id: string | null;
      // The success toast, then "Change …" when the typed amount was more than the balance.
      toasts: string[];
      change: Money;
      // Where to go: the detail page with `do` when printing or sending; null in hosted mode.
      target: string | null;
      issued: boolean;
      // A draft was saved while the payment box held an amount: a draft takes no payment, so
      // the page keeps the amount and stays for the issue to take it.
      paymentKept: boolean;
    };

export interface PaymentToAdd {
  // The amount typed that counts (0 when it does not).
  typed: Money;
  // The amount recorded: never more than the balance.
  recorded: Money;
  methodId: string | null;
  tendered: Money | null;
}

const refusal = (field: SaveField, text: string | null, where: { summary?: boolean; toast?: boolean; under?: boolean }): SaveRefusal => ({
  field,
  summary: where.summary && text ? [text] : [],
  fieldText: where.under ? text : null,
  toast: where.toast ? text : null,
});

/** The checks run before anything is asked of the worker, in order; the first failing one. */
export function firstCheck(s: SaveState): SaveRefusal | null {
  if (s.invalidField) return refusal("invalid", "Fix the fields marked in red first.", { summary: true });
  if (s.page.entryPending) {
    return refusal("item", "Add the item or clear it.", { summary: true, under: true });
  }
  if (!s.model.state.partyId) {
    const text = s.config.partyKind === "supplier" ? "Please Add Supplier First" : "Please Add Client First";
    return refusal("party", text, { toast: true, under: true });
  }
  if (s.model.state.lines.length === 0) return refusal("item", "Please Add Product", { toast: true, under: true });
  if (s.page.payBad) {
    return refusal("payments", messageText("payment.invalid_amount"), { summary: true, under: true });
  }
  return null;
}

function typedAmount(text: string): Money {
  if (!text.trim()) return 0;
  try {
    return parseMoney(text);
  } catch {
    return 0;
  }
}

/** The method a new payment takes: the chosen one while offered, else cash, else the default. */
export function paymentMethodFor(chosen: string | null, methods: PaymentMethodChoice[]): string | null {
  if (chosen && methods.some((m) => m.id === chosen)) return chosen;
  const pick =
    methods.find((m) => m.kind === "cash") ??
    methods.find((m) => m.name.toLowerCase().includes("cash")) ??
    methods.find((m) => m.isDefault) ??
    methods[0];
  return pick?.id ?? null;
}

/** The payment taken from the payment box by this save. */
export function paymentToAdd(s: SaveState, issue: boolean): PaymentToAdd {
  const loadedIssued = s.view.doc?.status === "issued";
  const V = typedAmount(s.page.payDraft);
  const counts = (issue || loadedIssued) && s.config.payments && !s.hosted && V > 0 && s.figures.balance > 0;
  const typed = counts ? V : 0;
  const recorded = Math.max(0, Math.min(typed, s.figures.balance));
  const methodId = paymentMethodFor(s.page.payMode, s.view.paymentMethods);
  return {
    typed,
    recorded,
    methodId,
    tendered: s.config.direction === "in" && typed > recorded ? typed : null,
  };
}

/** The refusals found once the payment is known, all of them; the first gives the field. */
export function laterRefusals(s: SaveState, issue: boolean, add: PaymentToAdd): SaveRefusal | null {
  const loadedIssued = s.view.doc?.status === "issued";
  const texts: string[] = [];
  let field: SaveField | null = null;
  const totalsError = s.model.computed.totalsError;
  if (totalsError) {
    texts.push(messageText(totalsError));
    field = totalsError === "document.adjustment_too_large" ? "adjustment" : "invalid";
  }
  if (!loadedIssued && !issue && s.page.pending.length > 0) {
    texts.push("Payments can only be added when the invoice is saved, not as a draft.");
    field ??= "payments";
  }
  if (!loadedIssued && issue && s.figures.paid + add.recorded > s.figures.total) {
    texts.push(
      s.config.partyKind === "supplier"
        ? "The payments are more than the purchase total."
        : "The payments are more than the invoice total.",
    );
    field ??= "payments";
  }
  if (!field) return null;
  return { field, summary: texts, fieldText: null, toast: null };
}

function newPayment(p: PendingPayment): Record<string, unknown> {
  const out: Record<string, unknown> = { amount: p.amount, paidOn: p.paidOn, note: p.note ?? "" };
  if (p.methodId) out.methodId = p.methodId;
  if (p.slipUri) out.slipUri = p.slipUri;
  if (p.tendered !== null && p.tendered !== undefined) out.tendered = p.tendered;
  return out;
}

/** The payments the save sends: the listed ones plus the one taken from the box. */
export function paymentsToSend(s: SaveState, add: PaymentToAdd): PendingPayment[] {
  const list = [...s.page.pending];
  if (add.recorded > 0) {
    list.push({
      key: `pay-${list.length + 1}`,
      amount: add.recorded,
      paidOn: s.today,
      note: "",
      methodId: add.methodId,
      methodName: null,
      slipUri: null,
      voucherNo: null,
      tendered: add.tendered,
    });
  }
  return list;
}

/** How the payments of an issued document changed: removed, edited and added. */
export function paymentChanges(view: EditorLoad, sent: PendingPayment[]) {
  const recorded = view.recorded.payments;
  const kept = new Map(sent.filter((p) => p.savedId).map((p) => [p.savedId!, p]));
  const remove = recorded.filter((r) => !kept.has(r.savedId)).map((r) => r.savedId);
  const edit = recorded
    .filter((r) => kept.has(r.savedId))
    .map((r) => ({ r, p: kept.get(r.savedId)! }))
    .filter(({ r, p }) => r.amount !== p.amount || r.paidOn !== p.paidOn || (r.note ?? null) !== (p.note ?? null) || (r.slipUri ?? null) !== (p.slipUri ?? null))
    .map(({ r, p }) => {
      const out: Record<string, unknown> = { id: r.savedId, amount: p.amount, paidOn: p.paidOn, slipUri: p.slipUri ?? null };
      if (p.note) out.note = p.note;
      return out;
    });
  const add = sent.filter((p) => !p.savedId).map(newPayment);
  return { remove, edit, add };
}

function commissionSet(c: CommissionDraft | null): c is CommissionDraft {
  return c !== null && c.staffId !== "";
}

/** The input the worker stores. */
function inputOf(model: DraftModel): DraftInput {
  return model.toInput();
}

/**
 * Runs one save after its checks. Worker refusals are thrown to the caller as they come; the
 * held id and version are kept up to date on the way, so a failed issue after a saved draft
 * updates that draft next time instead of making a second one.
 */
export async function runEditorSave(
  s: SaveState,
  request: { issue: boolean; after: SaveAfter },
  held: SaveHeld,
  calls: EditorCalls,
  commissionChanged: boolean,
): Promise<SaveOutcome> {
  const loadedIssued = s.view.doc?.status === "issued";
  const issue = request.issue && !loadedIssued;
  const first = firstCheck(s);
  if (first) return { kind: "refused", refusal: first };
  const add = paymentToAdd(s, issue);
  const later = laterRefusals(s, issue, add);
  if (later) return { kind: "refused", refusal: later };

  const commission = s.page.commission;
  const savedPaid = (s.view.commission.saved?.paidAmount ?? 0) > 0;
  if (s.commissionApplies && commission && !savedPaid) {
    if (!commissionSet(commission)) {
      return { kind: "refused", refusal: refusal("commission", "Please Enter Agent Name", { summary: true, under: true }) };
    }
    const { totals } = s.model.computed;
    const answer = await calls.commissionAmount({
      kind: commission.kind,
      value: commission.value,
      totals: { subtotal: totals.subtotal, discountTotal: totals.discountTotal },
    });
    if (!answer.valid) {
      const text = messageText("commission.invalid_value");
      return { kind: "refused", refusal: refusal("commission", text, { summary: true, under: true }) };
    }
  }

  const sent = paymentsToSend(s, add);
  const toasts: string[] = [];
  let id: string | null = s.view.doc?.id ?? held.id;
  if (s.hosted) {
    if (!(await calls.hostedSave!(request.issue, request.after))) {
      return { kind: "refused", refusal: { field: "invalid", summary: [], fieldText: null, toast: null } };
    }
    return { kind: "saved", id, toasts, change: 0, target: null, issued: false, paymentKept: false };
  }
  if (loadedIssued) {
    const { type: _type, ...input } = inputOf(s.model);
    const args: Record<string, unknown> = {
      id,
      input,
      payments: paymentChanges(s.view, sent),
      commission:
        s.commissionApplies && commissionChanged
          ? { draft: commissionSet(commission) ? commission : null, saved: s.view.commission.saved }
          : null,
    };
    if (held.version !== null) args.version = held.version;
    await calls.updateIssued(args);
    if (held.version !== null) held.version += 1;
    toasts.push("Record Updated Successfully");
  } else {
    const input = { ...inputOf(s.model), plannedNumber: s.page.numberOverride.trim() };
    const draftArgs: { id: string | null; input: Record<string, unknown>; version?: number } = { id: held.id, input };
    if (held.id && held.version !== null) draftArgs.version = held.version;
    const savedId = await calls.saveDraft(draftArgs);
    // A new draft starts at version 1; every save of it adds one.
    held.version = held.id ? (held.version ?? 0) + 1 : 1;
    held.id = savedId;
    id = savedId;
    if (issue) {
      await calls.issue({
        documentId: savedId,
        version: held.version,
        number: s.page.numberOverride.trim() || null,
        partyId: s.model.state.partyId,
        direction: s.config.direction,
        payments: sent.map(newPayment),
        commission: s.commissionApplies && commissionSet(commission) ? commission : null,
      });
      held.version += 1;
      toasts.push(s.config.issuedToast);
    } else {
      toasts.push(
        s.commissionApplies && commissionSet(commission)
          ? "Draft saved The commission is added when the invoice is saved, not to a draft."
          : "Draft saved",
      );
    }
  }
  const change = add.typed > add.recorded ? add.typed - add.recorded : 0;
  if (change > 0) toasts.push(`Change ${formatScreenMoney(change)}`);
  const after: SaveAfter = request.after ?? (issue && s.printAfterSave ? "print" : null);
  const target = `${s.config.basePath}/${id}${after ? `?do=${after}` : ""}`;
  const paymentKept =
    !loadedIssued && !issue && s.config.payments && !s.page.payBad && typedAmount(s.page.payDraft) > 0;
  return { kind: "saved", id, toasts, change, target: paymentKept ? null : target, issued: issue, paymentKept };
}
