// The batches tab of the product form: the product's batches (those with stock, or all)
// with a search, a summary of their expiry and of the stock in no batch, and, unless the
// form is read-only, stock in to a batch and assigning stock without a batch to a batch.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../../data/dates";
import { formatDateText } from "../../../data/displayFormat";
import { formatQty } from "../../../data/qty";
import { useShopSettings } from "../../../shell/queries";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { DateField } from "../../../shell/kit/DateField";
import { Dialog } from "../../../shell/kit/Dialog";
import { LoadError, StatusChip } from "../../../shell/kit/listPieces";
import { useDebouncedText } from "../../../shell/kit/listState";
import { MoneyField, QuantityField } from "../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../shell/kit/SegmentedChoice";
import { SearchField, TextField } from "../../../shell/kit/TextField";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import { batchSummary, expiryLook, expiryWindow } from "./lotRules";
import {
  useBatchAssign,
  useBatchedStock,
  useBatchList,
  useBatchStockIn,
  useProductForm,
  type BatchRow,
} from "../queries";

const BATCH_NO_MAX = 40;
const NOTE_MAX = 200;

interface LotProduct {
  id: string;
  buyRate: number;
  expiryRequired: boolean;
  trackMadeOn: boolean;
}

// A stock-in or an assignment: the batch entry (number and its dates), a quantity and,
// for a stock-in, the cost and a note. Refused, it keeps what was typed.
function EntryDialog({
  kind,
  product,
  unbatched,
  onClose,
}: {
  kind: "stockIn" | "assign";
  product: LotProduct;
  unbatched: number;
  onClose: () => void;
}) {
  const stockIn = useBatchStockIn();
  const assign = useBatchAssign();
  const busy = stockIn.isPending || assign.isPending;
  const [batchNo, setBatchNo] = useState("");
  const [expiryOn, setExpiryOn] = useState<string | null>(null);
  const [madeOn, setMadeOn] = useState<string | null>(null);
  const [qty, setQty] = useState<number | null>(kind === "assign" ? unbatched : null);
  const [cost, setCost] = useState<number | null>(product.buyRate);
  const [note, setNote] = useState("");
  const [failure, setFailure] = useState<string | null>(null);
  const entry = { batchNo, expiryOn, madeOn };
  const save = async () => {
    setFailure(null);
    try {
      if (kind === "stockIn") {
        await stockIn.mutateAsync({ productId: product.id, qty: qty ?? 0, unitCost: cost ?? 0, note, entry });
        toasts.success("Stock added to the batch");
      } else {
        await assign.mutateAsync({ productId: product.id, from: null, to: entry, qty: qty ?? 0 });
        toasts.success("Stock assigned to the batch");
      }
      onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title={kind === "stockIn" ? "Stock in" : "Assign stock to a batch"}
      text={kind === "assign" ? `${formatQty(unbatched)} in stock is in no batch.` : undefined}
      busy={busy}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose} disabled={busy}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={busy || !qty} onClick={() => void save()}>
            {kind === "stockIn" ? "Stock in" : "Assign"}
          </button>
        </>
      }
    >
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <TextField label="Batch number" maxLength={BATCH_NO_MAX} value={batchNo} onChange={setBatchNo} />
      <DateField label="Expiry date" value={expiryOn} onChange={setExpiryOn} clearable={!product.expiryRequired} />
      {product.trackMadeOn && <DateField label="Made on" value={madeOn} onChange={setMadeOn} clearable />}
      <QuantityField label="Quantity" value={qty} onChange={(v) => setQty(v)} />
      {kind === "stockIn" && (
        <>
          <MoneyField label="Unit cost" value={cost} onChange={(v) => setCost(v)} />
          <TextField label="Note" maxLength={NOTE_MAX} value={note} onChange={setNote} />
        </>
      )}
    </Dialog>
  );
}

export function ProductBatchesTab({ productId, readOnly }: { productId: string; readOnly: boolean }) {
  const navigate = useNavigate();
  const settings = useShopSettings();
  const windowDays = expiryWindow(settings.data);
  const today = todayIso();
  const [shown, setShown] = useState("stock");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim();
  const list = useBatchList(productId, shown === "stock", search);
  const stock = useBatchedStock(productId);
  const form = useProductForm(productId);
  const [open, setOpen] = useState<"stockIn" | "assign" | null>(null);

  const summary = stock.data ? batchSummary(stock.data.product.onHand, stock.data.batches, today, windowDays) : null;
  const formProduct = form.data?.product;
  const product: LotProduct | null =
    stock.data && formProduct
      ? {
          id: productId,
          buyRate: formProduct.buyRate,
          expiryRequired: stock.data.product.expiryRequired,
          trackMadeOn: formProduct.trackMadeOn,
        }
      : null;

  const columns: Column<BatchRow>[] = [
    { id: "batchNo", header: "Batch number", grow: true, text: (b) => b.batchNo },
    {
      id: "expiry",
      header: "Expiry",
      width: 190,
      text: (b) => expiryLook(b.expiryOn, today, windowDays).text,
      cell: (b) => {
        const look = expiryLook(b.expiryOn, today, windowDays);
        return look.tone ? <StatusChip tone={look.tone} label={look.text} /> : <span className="text-muted">{look.text}</span>;
      },
    },
    { id: "made", header: "Made on", width: 120, text: (b) => (b.madeOn ? formatDateText(b.madeOn) : "") },
    { id: "received", header: "Received", width: 120, text: (b) => (b.receivedOn ? formatDateText(b.receivedOn) : "") },
    { id: "qty", header: "Stock", align: "end", width: 110, text: (b) => formatQty(b.qty) },
  ];

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 p-3">
      {summary && (
        <dl aria-label="Batch summary" className="flex flex-wrap gap-4">
          {(
            [
              ["Expired", String(summary.expired)],
              ["Expiring soon", String(summary.expiring)],
              ["In date", String(summary.inDate)],
              ["Empty", String(summary.empty)],
              ["Without a batch", formatQty(summary.unbatched)],
            ] as const
          ).map(([label, value]) => (
            <div key={label} className="flex gap-1">
              <dt className="text-muted">{label}</dt>
              <dd className="font-semibold tabular-nums">{value}</dd>
            </div>
          ))}
        </dl>
      )}
      <div role="toolbar" aria-label="Batch filters" className="flex flex-wrap items-center gap-2">
        <SearchField className="w-64" label="Search batches" placeholder="Search batches" value={typed} onChange={setTyped} />
        <SegmentedChoice
          label="Batches shown"
          options={[
            { value: "stock", label: "With stock" },
            { value: "all", label: "All" },
          ]}
          value={shown}
          onChange={setShown}
          size="sm"
        />
        {!readOnly && product && (
          <span className="ml-auto flex gap-2">
            {summary && summary.unbatched > 0 && (
              <button type="button" className="btn" onClick={() => setOpen("assign")}>
                Assign to a batch
              </button>
            )}
            <button type="button" className="btn-primary" onClick={() => setOpen("stockIn")}>
              Stock in
            </button>
          </span>
        )}
      </div>
      <div className="flex min-h-64 flex-1 flex-col">
        {list.query.isError ? (
          <LoadError error={list.query.error} onRetry={() => void list.query.refetch()} />
        ) : (
          <DataTable
            label="Batches"
            rows={list.rows}
            columns={columns}
            rowKey={(b) => b.id}
            onOpen={(b) => void navigate({ to: `/batches/${encodeURIComponent(b.id)}` })}
            onEndReached={list.onEndReached}
            loadingMore={list.loadingMore}
            empty={list.query.isSuccess ? <p className="p-3 text-muted">No batches.</p> : undefined}
          />
        )}
      </div>
      {open && product && (
        <EntryDialog kind={open} product={product} unbatched={summary?.unbatched ?? 0} onClose={() => setOpen(null)} />
      )}
    </div>
  );
}
