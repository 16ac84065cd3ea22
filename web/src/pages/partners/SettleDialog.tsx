// Money between the shop and a partner: paying them or receiving from them, with the
// amount, payment mode, date and note. It opens on the side and amount that would settle the
// account, and tells the balance a different amount would leave. A refusal of the amount
// shows under it, any other at the top; what was typed stays.
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { DomainError } from "../../data/domainError";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { balanceAfter, balanceSentence, settleDefaults } from "./partnerAccount";
import { usePartnerSettle, type PartnerPageData, type SettleWay } from "./queries";

const NOTE_MAX = 200;

export function SettleDialog(p: { open: boolean; data: PartnerPageData; onClose: () => void }) {
  const { partner, account, methods, defaultMethodId } = p.data;
  const settle = usePartnerSettle();
  const [way, setWay] = useState<SettleWay>("paid_to_partner");
  const [amount, setAmount] = useState<number | null>(0);
  const [amountInvalid, setAmountInvalid] = useState(false);
  const [methodId, setMethodId] = useState("");
  const [on, setOn] = useState<string | null>(todayIso());
  const [note, setNote] = useState("");
  const [errors, setErrors] = useState<{ amount?: string; top?: string }>({});

  useEffect(() => {
    if (!p.open) return;
    const start = settleDefaults(account.balance);
    setWay(start.way);
    setAmount(start.amount);
    setAmountInvalid(false);
    setMethodId(defaultMethodId ?? "");
    setOn(todayIso());
    setNote("");
    setErrors({});
    // Each opening starts from the balance shown then; later refreshes keep what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);

  const after = balanceAfter(account.balance, way, amount ?? 0);
  async function submit() {
    setErrors({});
    try {
      await settle.mutateAsync({
        partnerId: partner.id,
        amount: amount ?? 0,
        way,
        on: on ?? "",
        methodId: methodId === "" ? null : methodId,
        note,
        slipUri: null,
      });
      toasts.success("Saved");
      p.onClose();
    } catch (e) {
      const onAmount = e instanceof DomainError && e.code === "payment.invalid_amount";
      setErrors(onAmount ? { amount: errorText(e) } : { top: errorText(e) });
    }
  }

  return (
    <Dialog
      open={p.open}
      title="Settle"
      text={balanceSentence(partner.name, account.balance)}
      busy={settle.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={settle.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={settle.isPending || amountInvalid} onClick={() => void submit()}>
            Save
          </button>
        </>
      }
    >
      {errors.top && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {errors.top}
        </p>
      )}
      <RadioGroup
        label="Way"
        value={way}
        options={[
          { value: "paid_to_partner", label: `Pay ${partner.name}` },
          { value: "received_from_partner", label: `Receive from ${partner.name}` },
        ]}
        onChange={(w) => setWay(w as SettleWay)}
      />
      <MoneyField
        label="Amount"
        value={amount}
        error={errors.amount}
        onChange={(v, bad) => {
          setAmount(v);
          setAmountInvalid(bad);
        }}
      />
      <SelectField
        label="Payment mode"
        value={methodId}
        options={[{ value: "", label: "No payment mode" }, ...methods.map((m) => ({ value: m.id, label: m.name }))]}
        onChange={setMethodId}
      />
      <DateField label="Date" value={on} onChange={setOn} />
      <TextField label="Note" maxLength={NOTE_MAX} value={note} onChange={setNote} />
      {after !== 0 && (
        <p aria-live="polite" className="text-sm">
          {`After this: ${balanceSentence(partner.name, after)}`}
        </p>
      )}
    </Dialog>
  );
}
