// How the editor starts from its view, and the figures it derives from the draft and the
// page state on every change. Shared by the page and by every pane's tests.
import type { Money } from "../../../data/money";
import { DraftModel } from "../model/draftModel";
import type {
  EditorConfig,
  EditorFigures,
  EditorLoad,
  EditorPageState,
  PendingPayment,
} from "./editorSession";

// What the page started from, to tell whether anything changed since.
export interface EditorBaseline {
  pendingText: string;
  commissionText: string;
  numberOverride: string;
}

export interface EditorStart {
  model: DraftModel;
  page: EditorPageState;
  baseline: EditorBaseline;
}

export function startEditor(view: EditorLoad, config: EditorConfig, hosted: boolean, today?: string): EditorStart {
  const initial = { ...view.initial };
  // A new client document with no party starts with the walk-in client.
  if (!hosted && !view.doc && config.partyKind === "client" && !initial.partyId && view.walkInId) {
    initial.partyId = view.walkInId;
  }
  const model = new DraftModel(view.type, view.taxes, initial, today);
  const pending: PendingPayment[] = view.recorded.payments.map((p) => ({
    key: p.key,
    savedId: p.savedId,
    amount: p.amount,
    paidOn: p.paidOn,
    note: p.note,
    methodId: null,
    methodName: p.methodName,
    slipUri: p.slipUri,
    voucherNo: p.voucherNo,
    tendered: p.tendered,
  }));
  const page: EditorPageState = {
    pending,
    payDraft: "",
    payBad: false,
    payMode: null,
    commission: view.commission.start,
    numberOverride: view.doc?.plannedNumber ?? "",
    entryPending: false,
    customer: model.state.partyId !== null && model.state.partyId !== view.walkInId,
  };
  return {
    model,
    page,
    baseline: {
      pendingText: JSON.stringify(page.pending),
      commissionText: JSON.stringify(page.commission),
      numberOverride: page.numberOverride,
    },
  };
}

export function editorFigures(
  view: EditorLoad,
  model: DraftModel,
  page: EditorPageState,
  baseline: EditorBaseline,
  hosted: boolean,
): EditorFigures {
  const { totals, totalsError } = model.computed;
  const total: Money = totalsError ? 0 : totals.total;
  const received = page.pending.reduce((sum, p) => sum + p.amount, 0);
  const paid = received + view.recorded.writtenOff + view.recorded.credit;
  const issued = view.doc?.status === "issued";
  const carried = issued ? Math.max(0, Math.min(received, paid - total)) : 0;
  const docTaxIds = model.state.docTaxIds;
  const itemTaxes = docTaxIds.length === 0 ? view.taxes.filter((t) => t.level === "item") : [];
  const overallTaxes = view.taxes.filter((t) => t.level !== "item" || docTaxIds.includes(t.id));
  const number = view.doc?.number ?? (hosted ? "" : page.numberOverride.trim() || view.nextNumber);
  const paymentsChanged = JSON.stringify(page.pending) !== baseline.pendingText;
  const commissionChanged = JSON.stringify(page.commission) !== baseline.commissionText;
  const numberChanged = page.numberOverride !== baseline.numberOverride;
  const draftChanged = model.dirty;
  return {
    total,
    received,
    paid,
    carried,
    balance: total - paid + carried,
    number,
    dirty: draftChanged || paymentsChanged || commissionChanged || page.entryPending || numberChanged,
    fresh: view.madeFromSource && !draftChanged && page.pending.length === 0 && !page.entryPending && !numberChanged,
    itemTaxes,
    overallTaxes,
  };
}
