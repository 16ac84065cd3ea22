// "Add commission" starts here: the issued invoices without a commission of their own, newest
// first, searched by number or client a moment after typing stops; choosing one opens the
// editor on it.
import { useEffect, useState } from "react";
import { formatScreenMoney } from "../../../data/displayFormat";
import { Dialog } from "../../../shell/kit/Dialog";
import { EmptyBox, LoadError, ShowMore } from "../../../shell/kit/listPieces";
import { SearchField } from "../../../shell/kit/TextField";
import { useCommissionInvoices, type CommissionInvoice } from "./queries";

// The search waits this long after the last key.
export const INVOICE_SEARCH_WAIT_MS = 250;

export function InvoicePickerDialog(p: { open: boolean; onClose: () => void; onPick: (invoice: CommissionInvoice) => void }) {
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), INVOICE_SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  useEffect(() => {
    if (!p.open) {
      setTyped("");
      setSearch("");
    }
  }, [p.open]);

  return (
    <Dialog open={p.open} title="Choose an invoice" text="The invoice the commission is on." onClose={p.onClose}>
      <SearchField label="Search invoices" placeholder="Invoice number or client" value={typed} autoFocus onChange={setTyped} />
      {p.open && <InvoiceList search={search} onPick={p.onPick} />}
    </Dialog>
  );
}

function InvoiceList(p: { search: string; onPick: (invoice: CommissionInvoice) => void }) {
  const list = useCommissionInvoices(p.search);
  if (list.query.isError) return <LoadError error={list.query.error} onRetry={() => void list.query.refetch()} />;
  if (list.query.isSuccess && list.rows.length === 0) {
    return <EmptyBox title={p.search ? "No invoices match" : "Every invoice has its commission"} />;
  }
  return (
    <div className="flex max-h-80 flex-col overflow-y-auto">
      <ul aria-label="Invoices" className="flex flex-col">
        {list.rows.map((invoice) => (
          <li key={invoice.id}>
            <button
              type="button"
              className="flex w-full items-center gap-3 rounded px-2 py-1.5 text-left hover:bg-hover focus-visible:bg-hover"
              onClick={() => p.onPick(invoice)}
            >
              <span className="w-24 shrink-0 font-semibold">{invoice.number ?? ""}</span>
              <span className="min-w-0 flex-1 truncate" title={invoice.partyName}>
                {invoice.partyName}
              </span>
              <span className="shrink-0 tabular-nums">{formatScreenMoney(invoice.total)}</span>
            </button>
          </li>
        ))}
      </ul>
      {list.query.hasNextPage && <ShowMore busy={list.loadingMore} onClick={list.onEndReached} />}
    </div>
  );
}
