// /credit-notes: the shop's issued credit notes with what each has left, searched (number,
// client or return number), filtered by client, by how they were made and by date, sorted by
// date, amount or client, with their count, total and balance below. Per note: edit (its
// sales return), preview, adjust against invoices, refund, and delete, which cancels the
// sales return and the note with it unless something depends on them.
import { useNavigate } from "@tanstack/react-router";
import { Banknote, Eye, HandCoins, Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SelectField } from "../../shell/kit/SelectField";
import { useAddressChoice, useDebouncedText } from "../../shell/kit/listState";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useBillActions } from "../documents/public";
import { CreditBlockedDialog, dependentsOf, type Dependent } from "./CreditBlockedDialog";
import { CreditRefundDialog } from "./CreditRefundDialog";
import {
  useCreditNoteCancel,
  useCreditNoteList,
  useCreditNoteParties,
  useCreditNoteTotals,
  type CreditNoteMade,
  type CreditNoteRow,
  type CreditNoteSort,
} from "./queries";

const SORTS = [
  { value: "date", label: "Date" },
  { value: "amount", label: "Amount" },
  { value: "client", label: "Client" },
];
const MADE = [
  { value: "all", label: "All" },
  { value: "return", label: "From returns" },
  { value: "client", label: "For clients" },
];

export default function CreditNotesPage() {
  const navigate = useNavigate();
  const access = useAccess();
  const canRecord = access.can("payments.record");
  const canEdit = access.can("sales.edit");
  const canVoid = access.can("sales.void");
  const [sort, setSort] = useAddressChoice<CreditNoteSort>("sort", ["date", "amount", "client"], "date");
  const [made, setMade] = useAddressChoice<CreditNoteMade>("made", ["all", "client", "return"], "all");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [partyId, setPartyId] = useState("");
  const [from, setFrom] = useState<string | null>(null);
  const [to, setTo] = useState<string | null>(null);
  const [refunding, setRefunding] = useState<CreditNoteRow | null>(null);
  const [asked, setAsked] = useState<CreditNoteRow | null>(null);
  const [blocked, setBlocked] = useState<{ note: CreditNoteRow; dependents: Dependent[] } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const filters = { sort, search: search.trim(), partyId, made, from: from ?? undefined, to: to ?? undefined };
  const list = useCreditNoteList(filters);
  const totals = useCreditNoteTotals(filters);
  const parties = useCreditNoteParties();
  const cancel = useCreditNoteCancel();
  const bill = useBillActions();

  const runCancel = async (note: CreditNoteRow) => {
    setFailure(null);
    try {
      await cancel.mutateAsync({ id: note.id, sourceReturnId: note.sourceReturnId ?? "", reason: "Deleted" });
      setBlocked(null);
      toasts.success(`${note.number ?? "Credit note"} cancelled`);
    } catch (e) {
      const dependents = dependentsOf(e);
      if (dependents) setBlocked({ note, dependents });
      else {
        setBlocked(null);
        setFailure(errorText(e));
      }
    }
  };

  const name = (r: CreditNoteRow) => r.number ?? "credit note";
  const columns: Column<CreditNoteRow>[] = [
    { id: "date", header: "Date", width: 100, text: (r) => formatDateText(r.issueDate) },
    { id: "number", header: "Credit Note No", width: 120, text: (r) => r.number ?? "" },
    { id: "party", header: "Client", grow: true, text: (r) => r.partyName },
    { id: "return", header: "Sales Return", width: 120, text: (r) => r.sourceReturnNumber ?? "" },
    { id: "total", header: "Total", align: "end", width: 110, text: (r) => formatScreenMoney(r.total) },
    { id: "balance", header: "Balance", align: "end", width: 110, text: (r) => formatScreenMoney(r.balance) },
    {
      id: "actions",
      header: "Actions",
      // Room for all five buttons.
      width: 250,
      text: () => "",
      cell: (r) => (
        <span className="flex gap-1">
          {canEdit && r.sourceReturnId && (
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`Edit ${name(r)}`} title="Edit" onClick={() => void navigate({ to: `/sales-returns/${r.sourceReturnId}/edit` })}>
              <Pencil aria-hidden className="size-4" />
            </button>
          )}
          <button type="button" className="btn px-1.5 py-0.5" aria-label={`Preview ${name(r)}`} title="Preview" onClick={() => bill.open("preview", r.id)}>
            <Eye aria-hidden className="size-4" />
          </button>
          {canRecord && r.balance > 0 && (
            <>
              <button type="button" className="btn px-1.5 py-0.5" aria-label={`Adjust ${name(r)}`} title="Adjust to invoices" onClick={() => void navigate({ to: `/credit-notes/${r.id}/adjust` })}>
                <HandCoins aria-hidden className="size-4" />
              </button>
              <button type="button" className="btn px-1.5 py-0.5" aria-label={`Refund ${name(r)}`} title="Refund" onClick={() => setRefunding(r)}>
                <Banknote aria-hidden className="size-4" />
              </button>
            </>
          )}
          {canVoid && r.sourceReturnId && (
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`Delete ${name(r)}`} title="Delete" onClick={() => setAsked(r)}>
              <Trash2 aria-hidden className="size-4" />
            </button>
          )}
        </span>
      ),
    },
  ];

  const filtered = search.trim() !== "" || partyId !== "" || made !== "all" || from !== null || to !== null;
  const partyOptions = [{ value: "", label: "All clients" }, ...(parties.data ?? []).map((p) => ({ value: p.id, label: p.name }))];
  return (
    <section aria-label="Credit Notes" className="flex h-full flex-col">
      {failure && (
        <p role="alert" className="mx-2 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <ListFrame
        title="Credit Notes"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search credit notes"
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
            <div className="w-48">
              <SelectField label="Client" value={partyId} options={partyOptions} onChange={setPartyId} />
            </div>
            <div className="w-36">
              <SelectField label="Made" value={made} options={MADE} onChange={(m) => setMade(m as CreditNoteMade)} />
            </div>
            <div className="w-32">
              <SelectField label="Sort by" value={sort} options={SORTS} onChange={(s) => setSort(s as CreditNoteSort)} />
            </div>
          </>
        }
        totals={
          totals.data
            ? [
                ["Credit notes", String(totals.data.count)],
                ["Total", formatScreenMoney(totals.data.total)],
                ["Balance", formatScreenMoney(totals.data.balance)],
              ]
            : []
        }
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? filtered
              ? { title: "No credit notes match" }
              : { title: "No credit notes yet", text: "Issuing a sales return makes its credit note." }
            : null
        }
      >
        <DataTable label="Credit notes" rows={list.rows} columns={columns} rowKey={(r) => r.id} onEndReached={list.onEndReached} loadingMore={list.loadingMore} />
      </ListFrame>
      {bill.dialogs}
      <CreditRefundDialog
        note={refunding}
        onClose={() => setRefunding(null)}
        onDone={() => {
          toasts.success("Refund recorded");
          setRefunding(null);
        }}
      />
      <ConfirmDialog
        open={asked !== null}
        kind="delete"
        title={asked ? `Delete ${name(asked)}?` : undefined}
        text={asked ? `Its sales return ${asked.sourceReturnNumber ?? ""} is cancelled with it and its items go back out of stock.` : undefined}
        busy={cancel.isPending}
        onCancel={() => setAsked(null)}
        onConfirm={async () => {
          const note = asked!;
          setAsked(null);
          await runCancel(note);
        }}
      />
      <CreditBlockedDialog
        dependents={blocked?.dependents ?? null}
        canReverse={canRecord}
        onClose={() => setBlocked(null)}
        onRetry={() => blocked && void runCancel(blocked.note)}
      />
    </section>
  );
}
