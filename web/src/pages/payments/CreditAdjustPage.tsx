// /credit-notes/:id/adjust: a credit note adjusted against its client's unpaid invoices. It
// opens with the whole credit spread over the invoices oldest first; typing an amount spreads
// that instead (never more than the credit), and each invoice's share can be typed. The
// worker checks everything again and keeps all of it or nothing.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField } from "../../shell/kit/NumberField";
import { toasts } from "../../shell/toasts";
import { ABOVE_CREDIT, adjustRefusal, spreadCredit } from "./creditAdjust";
import { useCreditAdjustForm, useCreditNoteAllocate, type CreditAdjustForm } from "./queries";

export const NO_INVOICES = "This client has no invoice with a balance.";

const invoiceName = (i: CreditAdjustForm["invoices"][number]) => i.number ?? "Invoice";

export default function CreditAdjustPage() {
  const navigate = useNavigate();
  const { id } = useParams({ strict: false }) as { id: string };
  const form = useCreditAdjustForm(id);
  const allocate = useCreditNoteAllocate();
  // The page keeps what it opened with, so the rows typed stay those on screen.
  const [data, setData] = useState<CreditAdjustForm | null>(null);
  const [amount, setAmount] = useState<number | null>(null);
  const [amounts, setAmounts] = useState<number[]>([]);
  const [initial, setInitial] = useState<number[]>([]);
  const [amountError, setAmountError] = useState<string | null>(null);
  const [rowError, setRowError] = useState<{ row: number; text: string } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    if (!form.data || data !== null) return;
    setData(form.data);
    const spread = spreadCredit(form.data.note.balance, form.data.invoices.map((i) => i.open));
    setAmount(form.data.note.balance);
    setAmounts(spread);
    setInitial(spread);
  }, [form.data, data]);

  if (form.isError && data === null) return <LoadError error={form.error} onRetry={() => void form.refetch()} />;
  if (!data) return null;
  const { note, invoices } = data;
  const opens = invoices.map((i) => i.open);
  const used = amounts.reduce((a, b) => a + b, 0);

  const typeAmount = (typed: number | null) => {
    setAmount(typed);
    setRowError(null);
    setFailure(null);
    setAmountError((typed ?? 0) > note.balance ? ABOVE_CREDIT : null);
    setAmounts(spreadCredit(Math.min(typed ?? 0, note.balance), opens));
  };
  const typeRow = (index: number, typed: number | null) => {
    setRowError(null);
    setFailure(null);
    setAmounts((all) => all.map((a, i) => (i === index ? (typed ?? 0) : a)));
  };

  async function save() {
    const refusal = adjustRefusal(
      invoices.map((i) => ({ number: invoiceName(i), open: i.open })),
      amounts,
      note.balance,
    );
    if (refusal) {
      if (refusal.row !== null) setRowError({ row: refusal.row, text: refusal.text });
      else setFailure(refusal.text);
      return;
    }
    await allocate.mutateAsync({
      creditNoteId: note.id,
      allocations: invoices.flatMap((i, k) => (amounts[k] > 0 ? [{ invoiceId: i.id, amount: amounts[k] }] : [])),
    });
    setInitial(amounts);
    toasts.success("Credit note adjusted");
    await navigate({ to: "/credit-notes" });
  }

  return (
    <FormPage title="Adjust Credit Note" dirty={JSON.stringify(amounts) !== JSON.stringify(initial)} onSave={save} saveLabel="Save">
      <div className="flex max-w-4xl flex-col gap-4">
        <dl className="grid grid-cols-[10rem_1fr] gap-x-3 gap-y-1">
          <dt className="text-muted">Client</dt>
          <dd className="font-medium break-words">{note.partyName}</dd>
          <dt className="text-muted">Credit Note No</dt>
          <dd className="tabular-nums">{note.number ?? ""}</dd>
          <dt className="text-muted">Date</dt>
          <dd className="tabular-nums">{formatDateText(note.issueDate)}</dd>
          <dt className="text-muted">Total</dt>
          <dd className="tabular-nums">{formatScreenMoney(note.total)}</dd>
          <dt className="text-muted">Credit balance</dt>
          <dd className="tabular-nums">{formatScreenMoney(note.balance)}</dd>
          <dt className="text-muted">Left after this</dt>
          <dd className="font-semibold tabular-nums">{formatScreenMoney(note.balance - used)}</dd>
        </dl>
        {failure && (
          <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
            {failure}
          </p>
        )}
        {invoices.length === 0 ? (
          <p className="text-muted">{NO_INVOICES}</p>
        ) : (
          <>
            <div className="max-w-xs">
              <MoneyField id="amount" label="Amount to adjust" value={amount} error={amountError} onChange={(v, invalid) => !invalid && typeAmount(v)} />
            </div>
            <table aria-label="Invoices to adjust" className="w-full border-collapse text-sm">
              <thead>
                <tr className="border-b border-line text-left text-muted">
                  <th className="px-2 py-1.5 font-medium">Invoice</th>
                  <th className="px-2 py-1.5 font-medium">Date</th>
                  <th className="px-2 py-1.5 text-right font-medium">Total</th>
                  <th className="px-2 py-1.5 text-right font-medium">Paid</th>
                  <th className="px-2 py-1.5 text-right font-medium">Balance</th>
                  <th className="w-56 px-2 py-1.5 font-medium">Adjust</th>
                </tr>
              </thead>
              <tbody>
                {invoices.map((inv, i) => (
                  <tr key={inv.id} className="border-b border-line align-top">
                    <td className="px-2 py-1.5">{invoiceName(inv)}</td>
                    <td className="px-2 py-1.5 tabular-nums">{formatDateText(inv.issueDate)}</td>
                    <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(inv.total)}</td>
                    <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(inv.paid)}</td>
                    <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(inv.open)}</td>
                    <td className="px-2 py-1">
                      <MoneyField
                        id={`adjust-${inv.id}`}
                        label={`Adjust on ${invoiceName(inv)}`}
                        labelHidden
                        value={amounts[i]}
                        error={rowError?.row === i ? rowError.text : null}
                        onChange={(v, invalid) => !invalid && typeRow(i, v)}
                      />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        )}
      </div>
    </FormPage>
  );
}
