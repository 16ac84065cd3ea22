// The payments taken with the bill: the amount typed in the payment box (with the change
// to give when the customer hands over more than is due), the method it is taken by, and
// the payments listed so far, each opened to change it. They stay in memory until the
// document is issued or updated.
import { Paperclip, Trash2 } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { formatDateText, formatScreenMoney } from "../../../../data/displayFormat";
import { parseMoney, type Money } from "../../../../data/money";
import { MoneyField } from "../../../../shell/kit/NumberField";
import { SelectField } from "../../../../shell/kit/SelectField";
import { moneyPlain } from "../../../../shell/kit/numberText";
import { useEditor, type PendingPayment } from "../editorSession";
import { usePartyCard } from "../../queries";
import { MethodIconOf, PAY_BOX_ID, payMethodOf } from "./billPieces";
import { PaymentDialog } from "./PaymentDialog";

/** The amount the payment box holds, or null for an empty box or a text that is no amount. */
export function typedPayment(payDraft: string): Money | null {
  if (payDraft.trim() === "") return null;
  try {
    return parseMoney(payDraft);
  } catch {
    return null;
  }
}

/** The change to give back: what was handed over above a balance that is still owed. */
export function changeToGive(typed: Money | null, balance: Money): Money | null {
  return typed !== null && balance > 0 && typed > balance ? typed - balance : null;
}

function nextKey(pending: readonly PendingPayment[]): string {
  const used = pending.map((p) => /^pay-(\d+)$/.exec(p.key)).filter((m) => m !== null).map((m) => Number(m[1]));
  return `pay-${used.length ? Math.max(...used) + 1 : 1}`;
}

export interface PaymentsSectionProps {
  // The page's Save and Issue buttons, drawn in the action row.
  actions?: ReactNode;
  // A refusal of the save aimed at the payments.
  error?: string | null;
  // Enter in the payment box (the page arms printing with it).
  onPayEnter?: () => void;
}

export function PaymentsSection(p: PaymentsSectionProps) {
  const s = useEditor();
  const [dialog, setDialog] = useState<{ editing: PendingPayment | null } | null>(null);
  const card = usePartyCard(s.model.state.partyId);
  if (!s.config.payments || s.hosted) return null;

  const methods = s.view.paymentMethods;
  const mode = payMethodOf(methods, s.page.payMode);
  const balance = s.figures.balance;
  const typed = s.page.payBad ? null : typedPayment(s.page.payDraft);
  const change = s.config.direction === "in" ? changeToGive(typed, balance) : null;
  const fill = (amount: Money) => s.setPage({ payDraft: moneyPlain(amount), payBad: false });
  const pending = s.page.pending;

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && p.onPayEnter) {
      e.preventDefault();
      p.onPayEnter();
    }
  };

  return (
    <section aria-label="Payments" className="flex flex-col gap-2">
      <div className="flex flex-wrap items-end gap-3">
        <span className="pb-1.5 text-sm font-medium">Payment</span>
        <div className="w-40">
          <MoneyField
            id={PAY_BOX_ID}
            label="Amount"
            labelHidden
            placeholder="Amount"
            disabled={s.readOnly}
            value={typedPayment(s.page.payDraft)}
            onChange={(value, invalid) => s.setPage({ payDraft: value === null ? "" : moneyPlain(value), payBad: invalid })}
            onKeyDown={onKeyDown}
          />
        </div>
        {balance > 0 && !s.readOnly && (
          <button type="button" className="btn-link pb-1.5" onClick={() => fill(balance)}>
            Balance {formatScreenMoney(balance)}
          </button>
        )}
        {methods.length > 0 && (
          <span className="flex items-end gap-1">
            {mode && (
              <span className="pb-2">
                <MethodIconOf name={mode.name} kind={mode.kind} />
              </span>
            )}
            <SelectField
              label="Payment mode"
              labelHidden
              value={mode?.id ?? ""}
              disabled={methods.length < 2 || s.readOnly}
              options={methods.map((m) => ({ value: m.id, label: m.name }))}
              onChange={(id) => s.setPage({ payMode: id })}
            />
          </span>
        )}
      </div>
      {change !== null && (
        <p role="status" className="flex justify-between text-base font-semibold">
          <span>Change to give</span>
          <span className="tabular-nums">{formatScreenMoney(change)}</span>
        </p>
      )}
      <div className="flex flex-wrap items-center gap-2">
        {balance > 0 && !s.readOnly && (
          <button type="button" className="btn" onClick={() => fill(balance)}>
            Full paid now <span className="kbd">F9</span>
          </button>
        )}
        {p.actions}
        {!s.readOnly && (
          <button type="button" className="btn" onClick={() => setDialog({ editing: null })}>
            Details
          </button>
        )}
      </div>
      {p.error && (
        <p role="alert" className="text-xs font-medium text-danger">
          {p.error}
        </p>
      )}
      {pending.length > 0 && (
        <ul aria-label="Payments taken" className="flex flex-col gap-1">
          {pending.map((payment) => {
            const method = methods.find((m) => m.id === payment.methodId);
            const name = method?.name ?? payment.methodName ?? "";
            return (
              <li key={payment.key} className="flex items-center gap-1">
                <button
                  type="button"
                  className="btn flex min-w-0 flex-1 items-center gap-2 text-left text-sm"
                  disabled={s.readOnly}
                  onClick={() => setDialog({ editing: payment })}
                >
                  <MethodIconOf name={name} kind={method?.kind ?? null} />
                  <span className="shrink-0 whitespace-nowrap">{name}</span>
                  <span className="shrink-0 whitespace-nowrap text-muted">{formatDateText(payment.paidOn)}</span>
                  {payment.voucherNo && <span className="shrink-0 whitespace-nowrap text-muted">#{payment.voucherNo}</span>}
                  {payment.note && <span className="min-w-0 truncate text-muted">{payment.note}</span>}
                  {payment.slipUri && <Paperclip aria-label="Slip or receipt" className="size-4" />}
                  <span className="ml-auto shrink-0 whitespace-nowrap tabular-nums">{formatScreenMoney(payment.amount)}</span>
                </button>
                {!s.readOnly && (
                  <button
                    type="button"
                    className="icon-btn"
                    aria-label={`Delete ${formatScreenMoney(payment.amount)}`}
                    onClick={() => s.setPage({ pending: pending.filter((x) => x.key !== payment.key) })}
                  >
                    <Trash2 aria-hidden className="size-4" />
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {dialog && (
        <PaymentDialog
          editing={dialog.editing}
          partyName={card.data?.name ?? ""}
          number={s.figures.number}
          issueDate={formatDateText(s.model.state.issueDate)}
          total={s.figures.total}
          balance={balance + (dialog.editing?.amount ?? 0)}
          methods={methods}
          mode={mode}
          onClose={() => setDialog(null)}
          onDelete={() => {
            const key = dialog.editing?.key;
            setDialog(null);
            s.setPage({ pending: pending.filter((x) => x.key !== key) });
          }}
          onDone={(done) => {
            const editing = dialog.editing;
            setDialog(null);
            if (editing) {
              s.setPage({
                pending: pending.map((x) =>
                  x.key === editing.key ? { ...x, paidOn: done.paidOn, amount: done.amount, note: done.note, slipUri: done.slipUri } : x,
                ),
              });
            } else {
              s.setPage({
                pending: [
                  ...pending,
                  {
                    key: nextKey(pending),
                    amount: done.amount,
                    paidOn: done.paidOn,
                    note: done.note,
                    methodId: done.methodId,
                    methodName: done.methodName,
                    slipUri: done.slipUri,
                    voucherNo: null,
                    tendered: null,
                  },
                ],
                payMode: done.methodId ?? s.page.payMode,
              });
            }
          }}
        />
      )}
    </section>
  );
}
