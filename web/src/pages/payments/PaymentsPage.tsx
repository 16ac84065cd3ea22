// /payments: the vouchers of money received ("Received") or paid ("Paid"), searched,
// filtered by date, payment mode and amount, and sorted, with their count and sum below. In the date order each
// month starts with its total, in the client order each party; a voucher can be sent as a
// summary by chat or printed as a receipt (the bill print flow, with the voucher key as the
// bill id), and with the right to record payments, edited or deleted.
import { useNavigate } from "@tanstack/react-router";
import { MessageCircle, Pencil, Printer, Trash2 } from "lucide-react";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { ListFrame } from "../../shell/kit/ListFrame";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { useAddressChoice, useDebouncedText } from "../../shell/kit/listState";
import { openShareText } from "../../services/chatLink";
import { errorText } from "../../strings/messages";
import { useBillActions } from "../documents/public";
import {
  usePaymentDelete,
  usePaymentList,
  usePaymentMethodOptions,
  usePaymentSummary,
  usePaymentTotals,
  type Direction,
  type PaymentSort,
  type VoucherView,
} from "./queries";

const TABS: { id: Direction; label: string }[] = [
  { id: "in", label: "Received" },
  { id: "out", label: "Paid" },
];
const SORTS = [
  { value: "date", label: "Date" },
  { value: "voucher", label: "Voucher No" },
  { value: "client", label: "Name" },
  { value: "amount", label: "Amount" },
];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

interface GroupRow {
  group: string;
  label: string;
  total: number;
}
type ListRow = VoucherView | GroupRow;
const isGroup = (r: ListRow): r is GroupRow => "group" in r;

// The month or party headers the worker's group totals stand for, before each group's
// first voucher.
export function withGroupHeaders(rows: VoucherView[], sort: PaymentSort): ListRow[] {
  if (sort !== "date" && sort !== "client") return rows;
  const out: ListRow[] = [];
  let last: string | null = null;
  for (const row of rows) {
    const group = sort === "date" ? row.paidOn.slice(0, 7) : row.partyId;
    if (group !== last && row.groupTotal !== null) {
      const label = sort === "date" ? `${MONTHS[Number(group.slice(5, 7)) - 1]} ${group.slice(0, 4)}` : row.partyName;
      out.push({ group, label, total: row.groupTotal });
    }
    last = group;
    out.push(row);
  }
  return out;
}

const documentsText = (v: VoucherView) =>
  [
    ...v.documents.map((d) => `${d.number ?? "No bill"}${d.offset ? " (offset)" : ""}`),
    ...(v.advance > 0 ? ["Advance"] : []),
  ].join(", ");

export default function PaymentsPage() {
  const navigate = useNavigate();
  const access = useAccess();
  const canRecord = access.can("payments.record");
  const [direction, setDirection] = useAddressChoice<Direction>("tab", ["in", "out"], "in");
  const [sort, setSort] = useAddressChoice<PaymentSort>("sort", ["date", "voucher", "client", "amount"], "date");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [from, setFrom] = useState<string | null>(null);
  const [to, setTo] = useState<string | null>(null);
  const [methodId, setMethodId] = useState("");
  const [minAmount, setMinAmount] = useState<number | null>(null);
  const [maxAmount, setMaxAmount] = useState<number | null>(null);
  const [asked, setAsked] = useState<VoucherView | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const methods = usePaymentMethodOptions();
  const filters = {
    direction,
    sort,
    search: search.trim(),
    from: from ?? undefined,
    to: to ?? undefined,
    methodId,
    minAmount: minAmount ?? undefined,
    maxAmount: maxAmount ?? undefined,
  };
  const list = usePaymentList(filters);
  const totals = usePaymentTotals(filters);
  const remove = usePaymentDelete();
  const summary = usePaymentSummary();
  const bill = useBillActions();

  const party = direction === "in" ? "Client" : "Supplier";
  const edit = (v: VoucherView) => void navigate({ to: `/payments/${encodeURIComponent(v.key)}` });
  const send = async (v: VoucherView) => {
    setFailure(null);
    try {
      await openShareText(await summary(v.key));
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  const money = (r: ListRow) => formatScreenMoney(isGroup(r) ? r.total : r.amount);
  const columns: Column<ListRow>[] = [
    { id: "date", header: "Date", width: 110, text: (r) => (isGroup(r) ? "" : formatDateText(r.paidOn)) },
    { id: "voucher", header: "Voucher No", text: (r) => (isGroup(r) ? "" : r.voucherNo) },
    {
      id: "party",
      header: party,
      grow: true,
      text: (r) => (isGroup(r) ? r.label : r.partyName),
      cell: (r) => (isGroup(r) ? <strong>{r.label}</strong> : r.partyName),
    },
    { id: "mode", header: "Mode", text: (r) => (isGroup(r) ? "" : (r.methodName ?? "")) },
    { id: "for", header: "For", grow: true, text: (r) => (isGroup(r) ? "" : documentsText(r)) },
    { id: "amount", header: "Amount", align: "end", text: money, cell: (r) => (isGroup(r) ? <strong>{money(r)}</strong> : money(r)) },
    {
      id: "actions",
      header: "Actions",
      width: 196,
      text: () => "",
      cell: (r) =>
        !isGroup(r) && (
          <span className="flex gap-1">
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`Send ${r.voucherNo}`} title="Send summary" onClick={() => void send(r)}>
              <MessageCircle aria-hidden className="size-4" />
            </button>
            <button
              type="button"
              className="btn px-1.5 py-0.5"
              aria-label={`Make Receipt ${r.voucherNo}`}
              title="Make Receipt"
              onClick={() => bill.open("print", r.key)}
            >
              <Printer aria-hidden className="size-4" />
            </button>
            {canRecord && (
              <>
                <button type="button" className="btn px-1.5 py-0.5" aria-label={`Edit ${r.voucherNo}`} title="Edit" onClick={() => edit(r)}>
                  <Pencil aria-hidden className="size-4" />
                </button>
                <button type="button" className="btn px-1.5 py-0.5" aria-label={`Delete ${r.voucherNo}`} title="Delete" onClick={() => setAsked(r)}>
                  <Trash2 aria-hidden className="size-4" />
                </button>
              </>
            )}
          </span>
        ),
    },
  ];

  const rows = withGroupHeaders(list.rows, sort);
  const filtered = search.trim() !== "" || from !== null || to !== null || methodId !== "" || !!minAmount || !!maxAmount;
  const modeOptions = [{ value: "", label: "All modes" }, ...(methods.data ?? []).map((m) => ({ value: m.id, label: m.name }))];
  return (
    <section aria-label="Payments" className="flex h-full flex-col">
      <div role="tablist" aria-label="Payments" className="flex gap-1 border-b border-line px-2">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={direction === t.id}
            className={`px-3 py-1.5 ${direction === t.id ? "border-b-2 border-accent font-semibold" : ""}`}
            onClick={() => setDirection(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {failure && (
        <p role="alert" className="mx-2 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <ListFrame
        title={direction === "in" ? "Payments received" : "Payments made"}
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search payments"
        timeFilter={
          <>
            <div className="w-40">
              <DateField label="From" value={from} clearable onChange={setFrom} max={to} />
            </div>
            <div className="w-40">
              <DateField label="To" value={to} clearable onChange={setTo} min={from} />
            </div>
          </>
        }
        filters={
          <>
            <div className="w-40">
              <SelectField label="Payment mode" value={methodId} options={modeOptions} onChange={setMethodId} />
            </div>
            <div className="w-32">
              <MoneyField label="Min amount" value={minAmount} onChange={(v, invalid) => !invalid && setMinAmount(v)} />
            </div>
            <div className="w-32">
              <MoneyField label="Max amount" value={maxAmount} onChange={(v, invalid) => !invalid && setMaxAmount(v)} />
            </div>
            <div className="w-40">
              <SelectField label="Sort by" value={sort} options={SORTS} onChange={(s) => setSort(s as PaymentSort)} />
            </div>
          </>
        }
        onNew={canRecord ? () => void navigate({ to: "/payments/new" }) : undefined}
        newLabel="New Payment"
        totals={
          totals.data
            ? [
                ["Payments", String(totals.data.count)],
                ["Amount", formatScreenMoney(totals.data.total)],
              ]
            : []
        }
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? filtered
              ? { title: "No payments match" }
              : { title: direction === "in" ? "No payments received yet" : "No payments made yet" }
            : null
        }
      >
        <DataTable
          label="Vouchers"
          rows={rows}
          columns={columns}
          rowKey={(r) => (isGroup(r) ? `group:${r.group}` : r.key)}
          onOpen={(r) => !isGroup(r) && canRecord && edit(r)}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
      {bill.dialogs}
      <ConfirmDialog
        open={asked !== null}
        kind="delete"
        title={asked ? `Delete payment ${asked.voucherNo}?` : undefined}
        text="The documents it paid become unpaid again."
        busy={remove.isPending}
        onCancel={() => setAsked(null)}
        onConfirm={async () => {
          const v = asked!;
          setAsked(null);
          try {
            await remove.mutateAsync({ key: v.key });
          } catch (e) {
            setFailure(errorText(e));
          }
        }}
      />
    </section>
  );
}
