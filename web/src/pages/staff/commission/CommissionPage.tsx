// /commission: the commissions the user may see (only their own without commission.viewAll),
// in the tabs "All", "Unpaid" and "Paid", newest invoice first, with what they come to, what
// was paid and what is left below. A row opens the editor; "Add commission" (Ctrl+N) picks an
// invoice without one first, while the feature is on and the user sells.
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../../data/displayFormat";
import { useShopSettings } from "../../../shell/queries";
import { useAccess } from "../../../shell/StaffSession";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { ListFrame } from "../../../shell/kit/ListFrame";
import { StatusChip } from "../../../shell/kit/listPieces";
import { useAddressChoice } from "../../../shell/kit/listState";
import { toasts } from "../../../shell/toasts";
import { messageText } from "../../../strings/messages";
import { CommissionEditor, type EditorOpening } from "./CommissionEditor";
import { STATUS_LOOK } from "./commissionRules";
import { InvoicePickerDialog } from "./InvoicePickerDialog";
import { useCommissionList, useCommissionTotals, type CommissionRow, type CommissionTab } from "./queries";

const TABS: { id: CommissionTab; label: string }[] = [
  { id: "all", label: "All" },
  { id: "unpaid", label: "Unpaid" },
  { id: "paid", label: "Paid" },
];

const clientText = (r: CommissionRow) => (r.lineName ? `${r.partyName} · ${r.lineName}` : r.partyName);

const columns: Column<CommissionRow>[] = [
  { id: "date", header: "Date", width: 100, text: (r) => formatDateText(r.issueDate) },
  { id: "agent", header: "Agent", width: 150, text: (r) => r.staffName },
  { id: "number", header: "Invoice No", width: 110, text: (r) => r.number ?? "" },
  {
    id: "client",
    header: "Client",
    grow: true,
    text: clientText,
    // A line's name keeps part of the cell however long the client's name is.
    cell: (r) => (
      <span className="flex min-w-0" title={clientText(r)}>
        <span className="min-w-0 truncate">{r.partyName}</span>
        {r.lineName && <span className="min-w-0 max-w-[45%] shrink-0 overflow-hidden text-ellipsis whitespace-pre text-muted">{` · ${r.lineName}`}</span>}
      </span>
    ),
  },
  { id: "status", header: "Status", width: 90, text: (r) => STATUS_LOOK[r.status].label, cell: (r) => <StatusChip {...STATUS_LOOK[r.status]} /> },
  { id: "amount", header: "Commission", align: "end", width: 110, text: (r) => formatScreenMoney(r.amount) },
  { id: "balance", header: "Balance", align: "end", width: 110, text: (r) => formatScreenMoney(r.balance) },
];

export default function CommissionPage() {
  const access = useAccess();
  const settings = useShopSettings();
  const [tab, setTab] = useAddressChoice<CommissionTab>("tab", ["all", "unpaid", "paid"], "all");
  const list = useCommissionList(tab);
  const totals = useCommissionTotals(tab);
  const [picking, setPicking] = useState(false);
  const [opening, setOpening] = useState<EditorOpening | null>(null);

  const enabled = settings.data?.commissionEnabled !== false;
  const mayAdd = enabled && access.can("sales.create");
  const t = totals.data;
  return (
    <section aria-label="Commission" className="flex h-full flex-col">
      <div role="tablist" aria-label="Commission" className="flex gap-1 border-b border-line px-2">
        {TABS.map((x) => (
          <button
            key={x.id}
            type="button"
            role="tab"
            aria-selected={tab === x.id}
            className={`px-3 py-1.5 ${tab === x.id ? "border-b-2 border-accent font-semibold" : ""}`}
            onClick={() => setTab(x.id)}
          >
            {x.label}
          </button>
        ))}
      </div>
      {settings.data && !enabled && (
        <p role="status" className="mx-2 mt-2 rounded border border-line px-3 py-2 text-muted">
          {messageText("commission.disabled")}
        </p>
      )}
      <ListFrame
        title="Commissions"
        onNew={mayAdd ? () => setPicking(true) : undefined}
        newLabel="Add commission"
        totals={
          t
            ? [
                ["Commission", formatScreenMoney(t.amount)],
                ["Paid", formatScreenMoney(t.paid)],
                ["Balance", formatScreenMoney(Math.max(0, t.amount - t.paid))],
              ]
            : []
        }
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? tab === "all"
              ? { title: "No commissions yet", text: mayAdd ? "Add a commission to an invoice, or give a service line a technician with a commission." : undefined }
              : { title: tab === "paid" ? "No paid commissions" : "Nothing left to pay" }
            : null
        }
      >
        <DataTable
          label="Commissions"
          rows={list.rows}
          columns={columns}
          rowKey={(r) => r.lineId ?? r.documentId}
          onOpen={(r) => setOpening({ documentId: r.documentId, lineId: r.lineId })}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
      <InvoicePickerDialog
        open={picking}
        onClose={() => setPicking(false)}
        onPick={(invoice) => {
          setPicking(false);
          setOpening({ documentId: invoice.id, lineId: null });
        }}
      />
      <CommissionEditor
        opening={opening}
        onClose={() => setOpening(null)}
        onSaved={(text) => {
          setOpening(null);
          toasts.success(text);
        }}
      />
    </section>
  );
}
