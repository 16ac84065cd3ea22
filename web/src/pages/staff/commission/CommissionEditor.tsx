// The commission editor: the agent, invoice and client, what the commission comes to and what
// stays to pay. An invoice's own commission takes its agent, kind and value here; a line's
// keeps those of its line. The commission manager chooses to pay now (how much, the whole
// commission unless typed) or later; saving makes that amount stand paid. An invoice's own
// commission can be deleted after a question.
import { useEffect, useState } from "react";
import { formatScreenMoney } from "../../../data/displayFormat";
import { ConfirmDialog } from "../../../shell/kit/ConfirmDialog";
import { Dialog } from "../../../shell/kit/Dialog";
import { LoadError } from "../../../shell/kit/listPieces";
import { MoneyField, PercentField } from "../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../shell/kit/SegmentedChoice";
import { SelectField } from "../../../shell/kit/SelectField";
import { useAccess } from "../../../shell/StaffSession";
import { errorText, messageText } from "../../../strings/messages";
import {
  commissionAmount,
  editorProblem,
  editorStart,
  refusalField,
  savedTarget,
  type CommissionKind,
  type EditorField,
  type EditorState,
} from "./commissionRules";
import { useCommissionDelete, useCommissionSave, useCommissionTarget, type CommissionTarget } from "./queries";

export interface EditorOpening {
  documentId: string;
  lineId: string | null;
}

const KINDS = [
  { value: "percent", label: "%" },
  { value: "amount", label: "Amount" },
];
const PAYMENT = [
  { value: "now", label: "Pay now" },
  { value: "later", label: "Pay later" },
];
const AGENT_MISSING = "Choose the agent.";

export function CommissionEditor(p: { opening: EditorOpening | null; onClose: () => void; onSaved: (text: string) => void }) {
  if (!p.opening) return null;
  return <EditorDialog key={`${p.opening.documentId}:${p.opening.lineId ?? ""}`} opening={p.opening} onClose={p.onClose} onSaved={p.onSaved} />;
}

function EditorDialog(p: { opening: EditorOpening; onClose: () => void; onSaved: (text: string) => void }) {
  const target = useCommissionTarget(p.opening.documentId, p.opening.lineId);
  const save = useCommissionSave();
  const remove = useCommissionDelete();
  const title = target.data?.existing ? "Commission" : "Add commission";
  return (
    <Dialog open title={title} text={target.data ? heading(target.data) : undefined} busy={save.isPending || remove.isPending} onClose={p.onClose}>
      {target.isError && <LoadError error={target.error} onRetry={() => void target.refetch()} />}
      {target.data && <EditorBody target={target.data} opening={p.opening} save={save} remove={remove} onClose={p.onClose} onSaved={p.onSaved} />}
    </Dialog>
  );
}

function heading(t: CommissionTarget): string {
  const line = t.existing?.lineName ? ` (${t.existing.lineName})` : "";
  return `${t.number ?? "Invoice"}${line}, ${t.partyName}`;
}

function EditorBody(p: {
  target: CommissionTarget;
  opening: EditorOpening;
  save: ReturnType<typeof useCommissionSave>;
  remove: ReturnType<typeof useCommissionDelete>;
  onClose: () => void;
  onSaved: (text: string) => void;
}) {
  const { target, save, remove } = p;
  const access = useAccess();
  const isLine = p.opening.lineId !== null;
  const editable = !isLine && access.can("sales.create");
  const canPay = access.can("commission.manage");
  const [state, setState] = useState<EditorState>(() => editorStart(target));
  const [errors, setErrors] = useState<Partial<Record<EditorField | "form", string>>>({});
  const [asked, setAsked] = useState(false);
  useEffect(() => setErrors({}), [state]);

  const existing = target.existing;
  const paidNow = existing?.paid ?? 0;
  const amount = commissionAmount(state.kind, state.value, target.base);
  const stays = savedTarget(state, amount, canPay, paidNow);
  const set = (change: Partial<EditorState>) => setState((s) => ({ ...s, ...change }));

  // A turned-off agent stays choosable on the commission that already names them.
  const agents = [...target.staff];
  if (existing && !agents.some((a) => a.id === existing.staffId)) agents.push({ id: existing.staffId, name: existing.staffName });

  const send = async () => {
    const problem = editorProblem(state, amount, target.base, { editable, canPay });
    if (problem) return setErrors({ [problem.field]: problem.key ? messageText(problem.key) : AGENT_MISSING });
    try {
      await save.mutateAsync({
        documentId: p.opening.documentId,
        lineId: p.opening.lineId,
        staffId: state.staffId,
        kind: state.kind,
        value: state.value ?? 0,
        target: stays,
      });
      p.onSaved(stays > paidNow ? "Commission paid" : "Commission saved");
    } catch (e) {
      const field = refusalField((e as { code?: string }).code ?? "");
      setErrors({ [field ?? "form"]: errorText(e) });
    }
  };

  const runDelete = async () => {
    setAsked(false);
    try {
      await remove.mutateAsync({ documentId: p.opening.documentId });
      p.onSaved("Commission deleted");
    } catch (e) {
      setErrors({ form: errorText(e) });
    }
  };

  const busy = save.isPending || remove.isPending;
  const method = target.method === "selling" ? "On the selling price" : "On the selling price less discounts";
  return (
    <>
      {errors.form && (
        <p role="alert" className="text-danger">
          {errors.form}
        </p>
      )}
      <SelectField
        label="Agent"
        value={state.staffId}
        disabled={!editable}
        error={errors.agent ?? null}
        options={[{ value: "", label: "Choose the agent" }, ...agents.map((a) => ({ value: a.id, label: a.name }))]}
        onChange={(staffId) => set({ staffId })}
      />
      <div className="flex items-end gap-2">
        <div className="min-w-0 flex-1">
          {state.kind === "percent" ? (
            <PercentField label="Percent" value={state.value} disabled={!editable} error={errors.value ?? null} onChange={(v, invalid) => !invalid && set({ value: v })} />
          ) : (
            <MoneyField label="Amount" value={state.value} disabled={!editable} error={errors.value ?? null} onChange={(v, invalid) => !invalid && set({ value: v })} />
          )}
        </div>
        {editable && (
          <div className="pb-0.5">
            <SegmentedChoice label="Commission type" options={KINDS} value={state.kind} onChange={(kind) => set({ kind: kind as CommissionKind, value: null })} />
          </div>
        )}
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        <dt className="text-muted">Base</dt>
        <dd className="text-right tabular-nums">{formatScreenMoney(target.base)}</dd>
        <dt className="text-muted">Commission</dt>
        <dd className="text-right font-semibold tabular-nums" aria-label="Commission amount">
          {formatScreenMoney(amount)}
        </dd>
        <dt className="text-muted">Still to pay</dt>
        <dd className="text-right tabular-nums" aria-label="Still to pay">
          {formatScreenMoney(Math.max(0, amount - stays))}
        </dd>
      </dl>
      <p className="text-xs text-muted">{method}</p>
      {canPay && (
        <div className="flex items-end gap-2">
          <SegmentedChoice label="Payment" options={PAYMENT} value={state.payNow ? "now" : "later"} onChange={(v) => set({ payNow: v === "now" })} />
          {state.payNow && (
            <div className="min-w-0 flex-1">
              <MoneyField
                label="Paid amount"
                value={state.paid}
                placeholder={formatScreenMoney(amount)}
                error={errors.paid ?? null}
                onChange={(v, invalid) => !invalid && set({ paid: v })}
              />
            </div>
          )}
        </div>
      )}
      <div className="mt-2 flex justify-end gap-2">
        {existing && !isLine && access.can("sales.create") && (
          <button type="button" className="btn mr-auto text-danger" disabled={busy} onClick={() => setAsked(true)}>
            Delete
          </button>
        )}
        <button type="button" className="btn" disabled={busy} onClick={p.onClose}>
          {editable || canPay ? "Cancel" : "Close"}
        </button>
        {(editable || canPay) && (
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void send()}>
            Save
          </button>
        )}
      </div>
      <ConfirmDialog
        open={asked}
        kind="delete"
        title="Delete this commission?"
        text={paidNow > 0 ? `${formatScreenMoney(paidNow)} paid of it is taken back.` : undefined}
        busy={remove.isPending}
        onCancel={() => setAsked(false)}
        onConfirm={runDelete}
      />
    </>
  );
}
