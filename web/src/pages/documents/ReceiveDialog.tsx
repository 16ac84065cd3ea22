// Money received or paid on one document from its list row or page: the amount (the
// balance by default), its date and note, or the balance written off. An amount above the
// balance is refused on a purchase and offered as an advance on an invoice.
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { todayIso } from "../../data/dates";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorField, errorText, messageText } from "../../strings/messages";
import type { DocSummary } from "./documentActions";
import type { DetailKind } from "./documentKinds";
import { useDocReceive } from "./queries";

export function receiveLabel(kind: DetailKind): string {
  if (kind.basePath === "/sales-returns" || kind.basePath === "/purchase-returns") return "Mark as Refund";
  return kind.direction === "out" ? "Mark as paid" : "Mark as Received";
}

export function ReceiveDialog(p: { doc: DocSummary; kind: DetailKind; onClose: () => void }) {
  const { doc, kind } = p;
  const receive = useDocReceive();
  const [paidOn, setPaidOn] = useState<string | null>(todayIso());
  const [amount, setAmount] = useState<number | null>(doc.balance > 0 ? doc.balance : null);
  const [amountBad, setAmountBad] = useState(false);
  const [note, setNote] = useState("");
  const [writeOff, setWriteOff] = useState(false);
  const [amountError, setAmountError] = useState<string | null>(null);
  const [topError, setTopError] = useState<string | null>(null);
  const [question, setQuestion] = useState<"purchase" | "carry" | null>(null);
  const entered = amount ?? 0;
  const open = Math.max(0, doc.balance - entered);

  const record = async (value: number) => {
    setAmountError(null);
    setTopError(null);
    try {
      await receive.mutateAsync({
        documentId: doc.id,
        partyId: doc.partyId,
        direction: kind.direction,
        paidOn: paidOn ?? todayIso(),
        ...(note.trim() !== "" && { note: note.trim() }),
        amount: value,
        writeOff,
        balance: doc.balance,
      });
      toasts.success("Payment saved");
      p.onClose();
    } catch (e) {
      if (errorField(e) === "amount") setAmountError(errorText(e));
      else setTopError(errorText(e));
    }
  };
  const submit = () => {
    if (amountBad || amount === null) {
      setAmountError(messageText("payment.invalid_amount"));
      return;
    }
    if (!writeOff && doc.balance > 0 && amount > doc.balance) {
      setQuestion(kind.direction === "out" ? "purchase" : "carry");
      return;
    }
    void record(amount);
  };

  const excess = entered - doc.balance;
  return (
    <>
      <Dialog
        open
        title={receiveLabel(kind)}
        text={`${doc.partyName ?? ""}\n${doc.number ?? "Draft"}, ${formatDateText(doc.issueDate)}`}
        busy={receive.isPending}
        onClose={p.onClose}
        footer={
          <>
            <button type="button" className="btn" onClick={p.onClose} disabled={receive.isPending}>
              Cancel
            </button>
            <button type="button" className="btn-primary" onClick={submit} disabled={receive.isPending}>
              Add
            </button>
          </>
        }
      >
        <div className="flex flex-col gap-3">
          {topError && (
            <p role="alert" className="text-danger">
              {topError}
            </p>
          )}
          <p className="flex justify-between">
            <span>Total : {formatScreenMoney(doc.total)}</span>
            <span>Balance : {formatScreenMoney(doc.balance)}</span>
          </p>
          <DateField label="Date" value={paidOn} onChange={(v) => setPaidOn(v ?? todayIso())} />
          <MoneyField
            label="Amount"
            value={amount}
            error={amountError}
            onChange={(v, invalid) => {
              setAmount(v);
              setAmountBad(invalid);
            }}
            hint={!writeOff && excess > 0 && doc.balance > 0 ? `${formatScreenMoney(excess)} more than the balance is kept as an advance.` : undefined}
          />
          <TextField label="Note" value={note} onChange={setNote} maxLength={500} />
          <p>
            {writeOff ? "Write Off :" : kind.direction === "in" ? "Balance Receivables :" : "Balance Payable :"}{" "}
            {formatScreenMoney(open)}
          </p>
          <Checkbox label="Write Off the Balance" checked={writeOff} onChange={setWriteOff} />
        </div>
      </Dialog>
      <Dialog
        open={question === "purchase"}
        title="Message"
        role="alertdialog"
        text={`Payment Amount ( ${formatScreenMoney(entered)} ) cannot be larger than Purchase Balance ( ${formatScreenMoney(doc.balance)} ).\n\nYou cannot accept payment value larger than Purchase Balance using this feature . You can enter extra payments / Advances using New Payment method.`}
        onClose={() => setQuestion(null)}
        footer={
          <button type="button" className="btn-primary" onClick={() => setQuestion(null)}>
            Ok
          </button>
        }
      />
      <Dialog
        open={question === "carry"}
        title="Add Payment"
        text={`The payment value entered by you (${formatScreenMoney(entered)}) is higher than the remaining value of the invoice (${formatScreenMoney(doc.balance)}).  Do you want to carry forward it as advance payment of ${formatScreenMoney(excess)} or reduce the value entered to ${formatScreenMoney(doc.balance)}.`}
        busy={receive.isPending}
        onClose={() => setQuestion(null)}
        footer={
          <>
            <button type="button" className="btn" onClick={() => setQuestion(null)}>
              Cancel
            </button>
            <button type="button" className="btn" onClick={() => { setQuestion(null); void record(entered); }}>
              {`Carry Forward advance of ${formatScreenMoney(excess)}.`}
            </button>
            <button type="button" className="btn-primary" onClick={() => { setQuestion(null); void record(doc.balance); }}>
              {`Reduce the payment amount to ${formatScreenMoney(doc.balance)}.`}
            </button>
          </>
        }
      />
    </>
  );
}
