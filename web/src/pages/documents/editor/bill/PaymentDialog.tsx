// Adding or changing one payment of the bill before it is issued or updated, and the
// question asked when a payment is more than what is left to pay: keep it as an advance
// or cut it to the balance.
import { useState } from "react";
import { todayIso } from "../../../../data/dates";
import { formatScreenMoney } from "../../../../data/displayFormat";
import type { Money } from "../../../../data/money";
import { messageText } from "../../../../strings/messages";
import { DateField } from "../../../../shell/kit/DateField";
import { Dialog } from "../../../../shell/kit/Dialog";
import { MoneyField } from "../../../../shell/kit/NumberField";
import { SelectField } from "../../../../shell/kit/SelectField";
import { TextField } from "../../../../shell/kit/TextField";
import { PaymentSlipField } from "../../../payments/public";
import type { PaymentMethodChoice, PendingPayment } from "../editorSession";

export const NOTE_MAX = 500;

export function carryForwardText(entered: Money, balance: Money): string {
  const m = formatScreenMoney;
  return (
    `The payment value entered by you (${m(entered)}) is higher than the remaining value of the invoice (${m(balance)}).  ` +
    `Do you want to carry forward it as advance payment of ${m(entered - balance)} or reduce the value entered to ${m(balance)}.`
  );
}

export interface PaymentDialogProps {
  // The payment being changed, or none for a new one.
  editing: PendingPayment | null;
  partyName: string;
  number: string;
  issueDate: string;
  total: Money;
  // What is left to pay, counting the payment being changed as not paid.
  balance: Money;
  methods: PaymentMethodChoice[];
  mode: PaymentMethodChoice | null;
  onClose: () => void;
  onDelete: () => void;
  onDone: (payment: {
    paidOn: string;
    amount: Money;
    note: string | null;
    slipUri: string | null;
    methodId: string | null;
    methodName: string | null;
  }) => void;
}

export function PaymentDialog(p: PaymentDialogProps) {
  const [paidOn, setPaidOn] = useState<string | null>(p.editing?.paidOn ?? todayIso());
  const [amount, setAmount] = useState<Money | null>(p.editing ? p.editing.amount : p.balance > 0 ? p.balance : null);
  const [methodId, setMethodId] = useState(p.mode?.id ?? "");
  const [note, setNote] = useState(p.editing?.note ?? "");
  const [slipUri, setSlipUri] = useState<string | null>(p.editing?.slipUri ?? null);
  const [amountError, setAmountError] = useState<string | null>(null);
  const [carry, setCarry] = useState<Money | null>(null);

  const finish = (value: Money) => {
    const method = p.methods.find((m) => m.id === methodId) ?? null;
    p.onDone({
      paidOn: paidOn ?? todayIso(),
      amount: value,
      note: note.trim() || null,
      slipUri,
      methodId: p.editing ? p.editing.methodId : (method?.id ?? null),
      methodName: p.editing ? p.editing.methodName : (method?.name ?? null),
    });
  };

  const submit = () => {
    if (amount === null || amount <= 0) {
      setAmountError(messageText("payment.invalid_amount"));
      return;
    }
    setAmountError(null);
    if (p.balance > 0 && amount > p.balance) {
      setCarry(amount);
      return;
    }
    finish(amount);
  };

  return (
    <>
      <Dialog
        open={carry === null}
        title={p.editing ? "Edit Payment" : "Add Payment"}
        onClose={p.onClose}
        footer={
          <>
            {p.editing && (
              <button type="button" className="btn-danger mr-auto" onClick={p.onDelete}>
                Delete
              </button>
            )}
            <button type="button" className="btn" onClick={p.onClose}>
              Cancel
            </button>
            <button type="button" className="btn-primary" onClick={submit}>
              {p.editing ? "Update" : "Add"}
            </button>
          </>
        }
      >
        <div className="grid grid-cols-2 gap-x-3 gap-y-1 text-sm">
          <span className="font-semibold">{p.partyName}</span>
          <span className="text-right">
            {p.number}, {p.issueDate}
          </span>
          <span>
            Total : <span className="tabular-nums">{formatScreenMoney(p.total)}</span>
          </span>
          <span className="text-right">
            Balance : <span className="tabular-nums">{formatScreenMoney(p.balance)}</span>
          </span>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <DateField label="Date" value={paidOn} clearable onChange={setPaidOn} />
          <MoneyField label="Amount" value={amount} onChange={(v) => setAmount(v)} error={amountError} autoFocus />
        </div>
        {!p.editing && p.methods.length > 0 && (
          <SelectField
            label="Payment mode"
            value={methodId}
            disabled={p.methods.length < 2}
            options={p.methods.map((m) => ({ value: m.id, label: m.name }))}
            onChange={setMethodId}
          />
        )}
        <TextField label="Note" value={note} onChange={setNote} maxLength={NOTE_MAX} />
        <PaymentSlipField value={slipUri} onChange={setSlipUri} />
      </Dialog>
      {carry !== null && (
        <Dialog
          open
          title="Add Payment"
          text={carryForwardText(carry, p.balance)}
          onClose={() => setCarry(null)}
        >
          <div className="flex flex-col gap-2">
            <button type="button" className="btn-primary" onClick={() => finish(carry)}>
              Carry Forward advance of {formatScreenMoney(carry - p.balance)}.
            </button>
            <button type="button" className="btn" onClick={() => finish(p.balance)}>
              Reduce the payment amount to {formatScreenMoney(p.balance)}.
            </button>
            <button type="button" className="btn" onClick={() => setCarry(null)}>
              Cancel
            </button>
          </div>
        </Dialog>
      )}
    </>
  );
}
