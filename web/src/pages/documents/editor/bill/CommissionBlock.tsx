// The commission an agent earns on an invoice: the agent, a percent or an amount, what it
// comes to on this bill, and whether it is paid now. A commission already paid against
// the invoice is shown and cannot change. The page saves it with the invoice.
import { useEffect, useRef } from "react";
import { formatScreenMoney } from "../../../../data/displayFormat";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { SelectField } from "../../../../shell/kit/SelectField";
import { FIELD_BOX, NUMBER_TEXT } from "../../../../shell/kit/look";
import { cleanDecimal, MONEY_RULE } from "../../../../shell/kit/numberText";
import { useShopSettings } from "../../../../shell/queries";
import { useAccess } from "../../../../shell/StaffSession";
import { type CommissionDraft, EDITOR_FIELDS, type EditorSession, useEditor } from "../editorSession";
import { useCommissionAmount, useEnsureOwner } from "../../queries";
import { BillRow } from "./billPieces";

const NO_AGENT = "";
export const COMMISSION_FIELD_ID = EDITOR_FIELDS.commission;

/** Whether the invoice's commission block shows: not in the till or a hosted editor, to a
 * user who sells, while the shop's feature is on or the invoice already has a commission. */
export function commissionOffered(
  s: Pick<EditorSession, "config" | "view" | "model" | "hosted">,
  canSell: boolean,
): boolean {
  const { commission } = s.view;
  return (
    s.config.type === "invoice" &&
    !s.hosted &&
    !s.model.state.isPos &&
    canSell &&
    (commission.enabled || commission.saved !== null)
  );
}

function useAmount(s: EditorSession, kind: "percent" | "amount", value: string) {
  const { subtotal, discountTotal } = s.model.totals;
  const answer = useCommissionAmount({ kind, value, totals: { subtotal, discountTotal } }, value.trim() !== "");
  return answer.data?.valid ? answer.data.amount : 0;
}

function PaidCommission({ s }: { s: EditorSession }) {
  const saved = s.view.commission.saved!;
  const start = s.view.commission.start;
  const amount = useAmount(s, saved.kind, start?.value ?? "");
  const agent = s.view.commission.agents.find((a) => a.id === saved.staffId)?.name ?? "";
  return (
    <section aria-label="Commission" className="flex flex-col gap-1 border-b border-line py-3">
      <BillRow label="Commission">
        <span>{agent}</span>
        <span className="tabular-nums">{formatScreenMoney(amount)}</span>
      </BillRow>
      <p className="text-xs text-muted">Commission paid against Invoice</p>
    </section>
  );
}

function CommissionValue({ s, commission, set }: { s: EditorSession; commission: CommissionDraft; set: (c: CommissionDraft) => void }) {
  const access = useAccess();
  const settings = useShopSettings();
  const amount = useAmount(s, commission.kind, commission.value);
  const selling = settings.data?.commissionMethod === "selling";
  return (
    <>
      <div className="flex items-center justify-end gap-2">
        <span className="w-28 shrink-0">
          <input
            id={COMMISSION_FIELD_ID}
            aria-label="Commission value"
            className={`${FIELD_BOX} ${NUMBER_TEXT}`}
            inputMode="decimal"
            placeholder="0.0"
            disabled={s.readOnly}
            value={commission.value}
            onChange={(e) => set({ ...commission, value: cleanDecimal(commission.value, e.target.value, MONEY_RULE).text })}
          />
        </span>
        <SegmentedChoice
          label="Commission type"
          size="sm"
          square
          options={[
            { value: "percent", label: "%" },
            { value: "amount", label: "Rs" },
          ]}
          value={commission.kind}
          onChange={(kind) => set({ ...commission, kind: kind as "percent" | "amount", value: "" })}
        />
        <span className="min-w-20 flex-1 text-right tabular-nums" aria-label="Commission amount">
          {formatScreenMoney(amount)}
        </span>
      </div>
      {access.can("commission.manage") && (
        <BillRow label="Paid Amount">
          <SegmentedChoice
            label="Commission payment"
            size="sm"
            options={[
              { value: "now", label: "Pay Now" },
              { value: "later", label: "Pay Later" },
            ]}
            value={commission.payNow ? "now" : "later"}
            onChange={(v) => set({ ...commission, payNow: v === "now" })}
          />
          <span className="w-24 text-right tabular-nums">{formatScreenMoney(commission.payNow ? amount : 0)}</span>
        </BillRow>
      )}
      <p className="text-xs text-muted">{selling ? "On selling price of products" : "On discounted selling price of products"}</p>
      <p className="text-xs text-muted">Note: This commission amount will not be reflected in Invoice Amount</p>
      {!s.readOnly && (
        <button type="button" className="btn btn-sm self-end" onClick={() => s.setPage({ commission: null })}>
          Remove Commission
        </button>
      )}
    </>
  );
}

export function CommissionBlock({ error }: { error?: string | null }) {
  const s = useEditor();
  const access = useAccess();
  const shown = commissionOffered(s, access.can("sales.create"));
  const ensureOwner = useEnsureOwner();
  const asked = useRef(false);
  useEffect(() => {
    // The owner becomes a staff record once, so that they can be chosen as the agent.
    if (!shown || !s.view.commission.ownerMissing || asked.current) return;
    asked.current = true;
    ensureOwner.mutate({});
  }, [shown, s.view.commission.ownerMissing, ensureOwner]);
  if (!shown) return null;

  const saved = s.view.commission.saved;
  if (saved && saved.paidAmount > 0) return <PaidCommission s={s} />;

  const agents = s.view.commission.agents;
  const commission = s.page.commission;
  const set = (c: CommissionDraft | null) => s.setPage({ commission: c });
  return (
    <section aria-label="Commission" className="flex flex-col gap-2 border-b border-line py-3">
      <div className="w-full">
        <SelectField
          label="Commission"
          id="editor-commission-agent"
          value={commission?.staffId ?? NO_AGENT}
          disabled={s.readOnly}
          error={error}
          options={[{ value: NO_AGENT, label: "Choose the agent" }, ...agents.map((a) => ({ value: a.id, label: a.name }))]}
          onChange={(staffId) =>
            set(staffId === NO_AGENT ? null : { ...(commission ?? { kind: "percent", value: "", payNow: false }), staffId })
          }
        />
      </div>
      {agents.length === 0 && <p className="text-xs text-muted">Add a sub user first to give a commission.</p>}
      {commission && <CommissionValue s={s} commission={commission} set={set} />}
    </section>
  );
}
