// "Add Entry" of the partner page: the kind (those the user may record, each with its hint),
// the date, the amount, the expense type for the two expense kinds or the payment mode for
// the two money kinds, a note and a slip photo; recorded through the expense area.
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
import { PaymentSlipField } from "../payments/public";
import type { EntryKindChoice } from "./expenseRules";
import { useExpensePartnerEntry, type EntryKind, type ExpensePartnerPageData } from "./queries";

const NOTE_MAX = 500;

export function AddEntryDialog(p: {
  open: boolean;
  data: ExpensePartnerPageData;
  kinds: EntryKindChoice[];
  onClose: () => void;
  onError: (e: unknown) => string;
}) {
  const record = useExpensePartnerEntry();
  const [kind, setKind] = useState<EntryKind>("paid_by");
  const [on, setOn] = useState<string | null>(todayIso());
  const [amount, setAmount] = useState<number | null>(null);
  const [amountInvalid, setAmountInvalid] = useState(false);
  const [categoryId, setCategoryId] = useState("");
  const [methodId, setMethodId] = useState("");
  const [note, setNote] = useState("");
  const [slipUri, setSlipUri] = useState<string | null>(null);
  const [errors, setErrors] = useState<{ amount?: string; type?: string; top?: string }>({});

  useEffect(() => {
    if (!p.open) return;
    setKind(p.kinds[0]?.kind ?? "paid_by");
    setOn(todayIso());
    setAmount(null);
    setAmountInvalid(false);
    setCategoryId("");
    setMethodId(p.data.defaultMethodId ?? "");
    setNote("");
    setSlipUri(null);
    setErrors({});
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);

  const chosen = p.kinds.find((k) => k.kind === kind) ?? p.kinds[0];
  const expense = chosen?.expense ?? true;
  async function submit() {
    setErrors({});
    if (expense && categoryId === "") {
      setErrors({ type: "Choose the expense type" });
      return;
    }
    try {
      await record.mutateAsync({
        partnerId: p.data.partner.id,
        kind,
        amount: amount ?? 0,
        on: on ?? "",
        categoryId: expense ? categoryId : null,
        methodId: expense || methodId === "" ? null : methodId,
        note,
        slipUri,
      });
      toasts.success("Entry saved");
      p.onClose();
    } catch (e) {
      const code = e instanceof DomainError ? e.code : "";
      if (code === "payment.invalid_amount" || code === "expense.invalid_amount") setErrors({ amount: p.onError(e) });
      else if (code === "expense.invalid_category") setErrors({ type: p.onError(e) });
      else setErrors({ top: p.onError(e) });
    }
  }

  return (
    <Dialog
      open={p.open}
      title="Add Entry"
      busy={record.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={record.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={record.isPending || amountInvalid} onClick={() => void submit()}>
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
      <RadioGroup label="Entry" value={kind} options={p.kinds.map((k) => ({ value: k.kind, label: k.label }))} onChange={(k) => setKind(k as EntryKind)} />
      {chosen && <p className="text-sm text-muted">{chosen.hint}</p>}
      <DateField label="Date" value={on} onChange={setOn} />
      <MoneyField
        label="Amount"
        value={amount}
        error={errors.amount}
        onChange={(v, bad) => {
          setAmount(v);
          setAmountInvalid(bad);
        }}
      />
      {expense ? (
        p.data.types.length === 0 ? (
          <p className="text-sm">Add an expense type first, from the Expense form.</p>
        ) : (
          <SelectField
            label="Expense type"
            value={categoryId}
            error={errors.type}
            options={[{ value: "", label: "Choose the expense type" }, ...p.data.types.map((t) => ({ value: t.id, label: t.name }))]}
            onChange={setCategoryId}
          />
        )
      ) : (
        <SelectField
          label="Payment mode"
          value={methodId}
          options={[{ value: "", label: "No payment mode" }, ...p.data.methods.map((m) => ({ value: m.id, label: m.name }))]}
          onChange={setMethodId}
        />
      )}
      <TextField label="Note" maxLength={NOTE_MAX} value={note} onChange={setNote} />
      <PaymentSlipField value={slipUri} onChange={setSlipUri} />
    </Dialog>
  );
}
