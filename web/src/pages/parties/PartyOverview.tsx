// The overview tab of a party: where its balance stands, its open bills (a row opens the
// document, its menu sends it by chat) and its latest payments (a row opens the voucher).
import { Link, useNavigate } from "@tanstack/react-router";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { EmptyBox } from "../../shell/kit/listPieces";
import { toasts } from "../../shell/toasts";
import { openShareText, type ShareText } from "../../services/chatLink";
import { errorText } from "../../strings/messages";
import { documentPath, PARTY_KINDS, partyTabPath, type PartyKind } from "./partyKinds";
import type { PartyHub } from "./queries";

/** The balance line: what the balance means for the kind, and its amount without sign. */
export function balanceLine(kind: PartyKind, balance: number): string {
  if (balance === 0) return "All settled";
  const meaning =
    kind === "client"
      ? balance > 0 ? "Still to receive" : "Advance received"
      : balance > 0 ? "Still to pay" : "Advance paid";
  return `${meaning} ${formatScreenMoney(Math.abs(balance), true)}`;
}

type Bill = PartyHub["bills"][number];
type Payment = PartyHub["payments"][number];

// A short table: as tall as its rows, never taller than ten of them.
const tableHeight = (rows: number) => ({ height: `${(Math.min(Math.max(rows, 1), 10) + 1) * 2.25 + 0.25}rem` });

async function send(share: ShareText) {
  try {
    await openShareText(share);
  } catch (e) {
    toasts.error(errorText(e));
  }
}

export function PartyOverview({ kind, hub }: { kind: PartyKind; hub: PartyHub }) {
  const k = PARTY_KINDS[kind];
  const navigate = useNavigate();
  const { figures } = hub;

  const billColumns: Column<Bill>[] = [
    { id: "number", header: "Number", grow: true, text: (b) => b.number ?? "No bill" },
    { id: "date", header: "Date", width: 120, text: (b) => formatDateText(b.issueDate) },
    { id: "total", header: "Total", align: "end", text: (b) => formatScreenMoney(b.total) },
    { id: "balance", header: "Balance", align: "end", text: (b) => formatScreenMoney(b.balance) },
  ];
  const paymentColumns: Column<Payment>[] = [
    { id: "voucher", header: "Voucher", grow: true, text: (p) => p.number },
    { id: "date", header: "Date", width: 120, text: (p) => formatDateText(p.paidOn) },
    { id: "mode", header: "Mode", grow: true, text: (p) => p.method ?? "None" },
    { id: "amount", header: "Amount", align: "end", text: (p) => formatScreenMoney(p.amount) },
  ];

  return (
    <div className="flex flex-col gap-4 p-4">
      <div className="flex flex-wrap items-baseline gap-x-4 gap-y-1">
        <p className="text-lg font-semibold">{balanceLine(kind, figures.balance)}</p>
        <p className="text-muted">
          {figures.unpaid} of {figures.total} bills unpaid
        </p>
        <Link className="btn-link" to={partyTabPath(kind, hub.party.id, "statement")}>
          Statement
        </Link>
      </div>
      <section aria-label={k.billsTitle} className="flex flex-col gap-1">
        <h3 className="font-semibold">{k.billsTitle}</h3>
        {hub.bills.length === 0 ? (
          <EmptyBox title="Nothing is waiting" />
        ) : (
          <div className="flex flex-col rounded border border-line" style={tableHeight(hub.bills.length)}>
            <DataTable
              label={k.billsTitle}
              rows={hub.bills}
              columns={billColumns}
              rowKey={(b) => b.id}
              onOpen={(b) => void navigate({ href: documentPath(b.type, b.id) })}
              rowMenu={(b) => [{ label: "Send on WhatsApp", run: () => void send(b.whatsapp) }]}
            />
          </div>
        )}
      </section>
      <section aria-label={k.paymentsTitle} className="flex flex-col gap-1">
        <h3 className="font-semibold">{k.paymentsTitle}</h3>
        {hub.payments.length === 0 ? (
          <EmptyBox title="No payments yet" />
        ) : (
          <div className="flex flex-col rounded border border-line" style={tableHeight(hub.payments.length)}>
            <DataTable
              label={k.paymentsTitle}
              rows={hub.payments}
              columns={paymentColumns}
              rowKey={(p) => p.key}
              onOpen={(p) => void navigate({ href: `/payments/${encodeURIComponent(p.key)}` })}
            />
          </div>
        )}
      </section>
    </div>
  );
}
