// The refund of a credit note: money paid back to the client out of what is left of the
// note, with its date, payment mode, note and a picture of the slip. The worker's refusal
// shows under the amount or the date when it concerns them.
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatScreenMoney } from "../../data/displayFormat";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextAreaField } from "../../shell/kit/TextField";
import { errorText, messageText } from "../../strings/messages";
import { PaymentSlipField } from "./PaymentSlipField";
import { useCreditNoteRefund, usePaymentMethodOptions, type CreditNoteRow } from "./queries";

const NOTE_MAX = 500;

export function CreditRefundDialog(p: { note: CreditNoteRow | null; onClose: () => void; onDone: () => void }) {
  const refund = useCreditNoteRefund();
  const methods = usePaymentMethodOptions();
  const [amount, setAmount] = useState<number | null>(null);
  const [paidOn, setPaidOn] = useState<string | null>(todayIso());
  const [methodId, setMethodId] = useState("");
  const [text, setText] = useState("");
  const [slipUri, setSlipUri] = useState<string | null>(null);
  const [errors, setErrors] = useState<{ amount?: string; date?: string; form?: string }>({});

  useEffect(() => {
    if (!p.note) return;
    setAmount(p.note.balance);
    setPaidOn(todayIso());
    setMethodId("");
    setText("");
    setSlipUri(null);
    setErrors({});
  }, [p.note]);

  const send = async () => {
    if (!p.note) return;
    if (paidOn === null) return setErrors({ date: messageText("date.invalid") });
    if (!amount || amount <= 0) return setErrors({ amount: messageText("credit.invalid_amount") });
    if (amount > p.note.balance) return setErrors({ amount: messageText("credit.refund_exceeds_balance") });
    setErrors({});
    try {
      await refund.mutateAsync({ creditNoteId: p.note.id, amount, paidOn, methodId: methodId || null, note: text.trim() || null, slipUri });
      p.onDone();
    } catch (e) {
      const code = (e as { code?: string }).code ?? "";
      if (code.startsWith("credit.")) setErrors({ amount: errorText(e) });
      else if (code === "date.invalid") setErrors({ date: errorText(e) });
      else setErrors({ form: errorText(e) });
    }
  };

  // Left unchosen, the worker pays it from the shop's first cash mode.
  const options = [{ value: "", label: "Cash" }, ...(methods.data ?? []).filter((m) => m.archivedAt === null).map((m) => ({ value: m.id, label: m.name }))];
  return (
    <Dialog
      open={p.note !== null}
      title={p.note ? `Refund ${p.note.number ?? ""}`.trim() : "Refund"}
      text={p.note ? `${p.note.partyName}: ${formatScreenMoney(p.note.balance)} left on this credit note.` : undefined}
      busy={refund.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={refund.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void send()} disabled={refund.isPending}>
            Refund
          </button>
        </>
      }
    >
      {errors.form && (
        <p role="alert" className="text-danger">
          {errors.form}
        </p>
      )}
      <div className="grid grid-cols-2 gap-3">
        <MoneyField id="refund-amount" label="Amount" value={amount} error={errors.amount ?? null} onChange={(v, invalid) => !invalid && setAmount(v)} />
        <DateField id="refund-date" label="Date" value={paidOn} error={errors.date ?? null} onChange={setPaidOn} />
      </div>
      <SelectField label="Payment mode" value={methodId} options={options} onChange={setMethodId} />
      <TextAreaField label="Note" maxLength={NOTE_MAX} rows={2} value={text} onChange={setText} />
      <PaymentSlipField value={slipUri} onChange={setSlipUri} />
    </Dialog>
  );
}
