// /payments/new/:partyId and /payments/:key: one voucher of money received from or paid to a
// party. Typing the amount spreads it over the party's open documents at once (purchase
// returns first as offsets, then oldest first) and keeps the rest as an advance; each
// document's share can also be typed or filled with its balance. "?type=lumpsum" takes the
// amount alone and lets the worker spread it. The advance can also be typed on its own, and
// a picture of the slip kept with the voucher. The worker checks everything again; its
// refusal shows under the field it concerns.
import { useNavigate, useParams, useRouterState } from "@tanstack/react-router";
import { Pencil } from "lucide-react";
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatScreenMoney } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextAreaField } from "../../shell/kit/TextField";
import { openShareText } from "../../services/chatLink";
import { errorText, messageText } from "../../strings/messages";
import { AdvanceDialog } from "./AdvanceDialog";
import { allocationSums, spreadAmount, totalPaidNow } from "./allocation";
import { PaymentSlipField } from "./PaymentSlipField";
import { ABOVE_BALANCE, AllocationTable, balanceOf } from "./AllocationTable";
import {
  usePaymentEdit,
  usePaymentForm,
  usePaymentRecord,
  usePaymentSummary,
  type PaymentFormData,
  type VoucherInput,
} from "./queries";

const NOTE_MAX = 500;
export const AMOUNT_REQUIRED = "Enter the payment amount.";

interface Fields {
  amount: number | null;
  amounts: number[];
  advance: number;
  paidOn: string | null;
  methodId: string;
  note: string;
  slipUri: string | null;
}

function fieldsOf(form: PaymentFormData): Fields {
  const v = form.voucher;
  if (!v) {
    return {
      amount: null,
      amounts: form.documents.map(() => 0),
      advance: 0,
      paidOn: todayIso(),
      methodId: form.defaultMethodId ?? "",
      note: "",
      slipUri: null,
    };
  }
  const mine = new Map(v.allocations.map((a) => [a.documentId, a.amount]));
  return {
    amount: v.amount,
    amounts: form.documents.map((d) => mine.get(d.id) ?? 0),
    advance: v.advance,
    paidOn: v.paidOn,
    methodId: v.methodId ?? "",
    note: v.note ?? "",
    slipUri: v.slipUri,
  };
}

const same = (a: Fields, b: Fields) => JSON.stringify(a) === JSON.stringify(b);

export default function PaymentFormPage() {
  const navigate = useNavigate();
  const params: { partyId?: string; key?: string } = useParams({ strict: false });
  const lumpsum = useRouterState({ select: (s) => new URLSearchParams(s.location.searchStr).get("type") === "lumpsum" });
  const form = usePaymentForm(params.key !== undefined ? { key: params.key } : { partyId: params.partyId ?? "" });
  const record = usePaymentRecord();
  const edit = usePaymentEdit();
  const summary = usePaymentSummary();

  // The form keeps the documents it opened with: a save (or another window) changes what is
  // open, and the rows typed must stay those the user sees.
  const [data, setData] = useState<PaymentFormData | null>(null);
  const [initial, setInitial] = useState<Fields | null>(null);
  const [fields, setFields] = useState<Fields | null>(null);
  const [invalidRows, setInvalidRows] = useState<Set<number>>(new Set());
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [savedKey, setSavedKey] = useState<string | null>(null);
  const [sendFailure, setSendFailure] = useState<string | null>(null);
  const [advanceOpen, setAdvanceOpen] = useState(false);

  useEffect(() => {
    if (!form.data || data !== null) return;
    setData(form.data);
    setInitial(fieldsOf(form.data));
    setFields(fieldsOf(form.data));
  }, [form.data, data]);

  if (form.isError && data === null) return <LoadError error={form.error} onRetry={() => void form.refetch()} />;
  if (!data || !fields || !initial) return null;

  const documents = data.documents.map((d) => ({ balance: balanceOf(d), offset: d.offset }));
  const withTable = !lumpsum || data.voucher !== null;
  const total = withTable ? totalPaidNow(fields.amounts, documents, fields.advance) : (fields.amount ?? 0);
  const set = (patch: Partial<Fields>) => setFields((f) => (f ? { ...f, ...patch } : f));

  const typeAmount = (amount: number | null) => {
    const spread = spreadAmount(amount ?? 0, documents);
    set({ amount, amounts: spread.amounts, advance: spread.advance });
  };
  const typeRow = (index: number, amount: number | null, invalid: boolean) => {
    setInvalidRows((rows) => {
      const next = new Set(rows);
      if (invalid) next.add(index);
      else next.delete(index);
      return next;
    });
    set({ amounts: fields.amounts.map((a, i) => (i === index ? (amount ?? 0) : a)) });
  };

  async function save() {
    if (!fields || !data) return;
    setErrors({});
    if (fields.paidOn === null) {
      setErrors({ date: messageText("date.invalid") });
      return;
    }
    let allocations: VoucherInput["allocations"];
    if (withTable) {
      if (fields.amounts.some((a, i) => a > documents[i].balance)) {
        setErrors({ amount: ABOVE_BALANCE });
        return;
      }
      const sums = allocationSums(fields.amounts, documents);
      if (sums.offsets > sums.ordinary) {
        setErrors({ amount: messageText("payment.offset_exceeds") });
        return;
      }
      if (total <= 0 && sums.offsets === 0) {
        setErrors({ amount: AMOUNT_REQUIRED });
        return;
      }
      allocations = data.documents.flatMap((d, i) =>
        fields.amounts[i] > 0 ? [{ documentId: d.id, amount: fields.amounts[i] }] : [],
      );
    } else if (total <= 0) {
      setErrors({ amount: AMOUNT_REQUIRED });
      return;
    }
    const methodId = data.paymentModeEnabled ? fields.methodId || null : (data.voucher?.methodId ?? null);
    const input: VoucherInput = {
      amount: total,
      paidOn: fields.paidOn,
      methodId,
      note: fields.note.trim(),
      slipUri: fields.slipUri,
      ...(allocations && { allocations }),
    };
    if (data.voucher) {
      await edit.mutateAsync({ key: data.voucher.key, input });
      setInitial(fields);
      await navigate({ to: "/payments" });
    } else {
      const key = await record.mutateAsync({ partyId: data.party.id, direction: data.direction, input });
      setInitial(fields);
      setSavedKey(key);
    }
  }

  async function sendSummary(key: string) {
    try {
      await openShareText(await summary(key));
      await navigate({ to: "/payments" });
    } catch (e) {
      setSendFailure(errorText(e));
    }
  }

  const methodOptions = [{ value: "", label: "None" }, ...data.methods.map((m) => ({ value: m.id, label: m.name }))];
  const received = data.direction === "in";
  const title = data.voucher ? `Payment ${data.voucher.voucherNo}` : received ? "Payment In" : "Payment Out";

  return (
    <FormPage
      title={title}
      dirty={savedKey === null && (!same(fields, initial) || invalidRows.size > 0)}
      onSave={save}
      onFieldError={(field, text) => setErrors({ [field]: text })}
    >
      <div className="flex max-w-4xl flex-col gap-4">
        <dl className="grid grid-cols-[10rem_1fr] gap-x-3 gap-y-1">
          <dt className="text-muted">{data.party.kind === "supplier" ? "Supplier" : "Client"}</dt>
          <dd className="font-medium">{data.party.name}</dd>
          <dt className="text-muted">Voucher No</dt>
          <dd className="tabular-nums">{data.voucherNo}</dd>
        </dl>
        <div className="grid max-w-xl grid-cols-2 gap-4">
          <MoneyField id="amount" label="Amount" value={fields.amount} error={errors.amount} onChange={typeAmount} />
          <DateField id="date" label="Date" value={fields.paidOn} error={errors.date} onChange={(paidOn) => set({ paidOn })} />
          {data.paymentModeEnabled && (
            <SelectField label="Payment mode" value={fields.methodId} options={methodOptions} onChange={(methodId) => set({ methodId })} />
          )}
        </div>
        {withTable &&
          (data.documents.length > 0 ? (
            <AllocationTable documents={data.documents} amounts={fields.amounts} onChange={typeRow} />
          ) : (
            <p className="text-muted">{received ? "No invoices waiting for payment." : "No purchases waiting for payment."}</p>
          ))}
        <dl className="grid max-w-xl grid-cols-[10rem_1fr] gap-x-3 gap-y-1">
          {withTable && (
            <>
              <dt className="text-muted">Advance</dt>
              <dd className="flex items-center gap-2 tabular-nums">
                {formatScreenMoney(fields.advance)}
                <button
                  type="button"
                  className="btn px-1.5 py-0.5"
                  aria-label="Change advance"
                  title="Change advance"
                  onClick={() => setAdvanceOpen(true)}
                >
                  <Pencil aria-hidden className="size-4" />
                </button>
              </dd>
            </>
          )}
          <dt className="text-muted">Total paid now</dt>
          <dd className="font-semibold tabular-nums">{formatScreenMoney(total)}</dd>
        </dl>
        <div className="max-w-xl">
          <TextAreaField label="Note" maxLength={NOTE_MAX} value={fields.note} onChange={(note) => set({ note })} />
        </div>
        <PaymentSlipField value={fields.slipUri} onChange={(slipUri) => set({ slipUri })} />
      </div>
      <AdvanceDialog
        open={advanceOpen}
        partyName={data.party.name}
        advance={fields.advance}
        onClose={() => setAdvanceOpen(false)}
        onSave={(advance) => {
          set({ advance });
          setAdvanceOpen(false);
        }}
      />
      <ConfirmDialog
        open={savedKey !== null}
        title="Payment saved"
        text={sendFailure ?? "Send the payment summary on WhatsApp?"}
        confirmLabel="Send"
        cancelLabel="Not now"
        onConfirm={() => sendSummary(savedKey!)}
        onCancel={() => void navigate({ to: "/payments" })}
      />
    </FormPage>
  );
}
