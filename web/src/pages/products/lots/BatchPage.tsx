// /batches/:id: one batch of a product, with its expiry in its tone, its stock and, for
// those who see reports, its value and first cost; the history of its parts, paged. Those
// who manage inventory edit its number and dates, and while it holds stock write some off
// or move it to another batch. A refusal shows the worker's text and keeps what was typed.
import { Link, useParams } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../../data/dates";
import { formatDateText, formatScreenMoney } from "../../../data/displayFormat";
import { formatQty } from "../../../data/qty";
import { useShopSettings } from "../../../shell/queries";
import { useAccess } from "../../../shell/StaffSession";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { DateField } from "../../../shell/kit/DateField";
import { Dialog } from "../../../shell/kit/Dialog";
import { InfoRows, LoadError, StatusChip, type InfoRow } from "../../../shell/kit/listPieces";
import { QuantityField } from "../../../shell/kit/NumberField";
import { TextField } from "../../../shell/kit/TextField";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import { batchPartKind, documentPath, expiryLook, expiryWindow } from "./lotRules";
import {
  useBatchAssign,
  useBatchDetail,
  useBatchHistory,
  useBatchUpdate,
  useBatchWriteOff,
  type BatchDetail,
  type BatchPart,
} from "../queries";

const NOTE_MAX = 200;
const BATCH_NO_MAX = 40;

function Refusal({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
      {text}
    </p>
  );
}

// Each dialog keeps its fields while refused and starts afresh when opened again.
function EditDialog({ data, onClose }: { data: BatchDetail; onClose: () => void }) {
  const update = useBatchUpdate();
  const { batch, product } = data;
  const [batchNo, setBatchNo] = useState(batch.batchNo);
  const [expiryOn, setExpiryOn] = useState<string | null>(batch.expiryOn);
  const [madeOn, setMadeOn] = useState<string | null>(batch.madeOn);
  const [failure, setFailure] = useState<string | null>(null);
  const save = async () => {
    setFailure(null);
    try {
      await update.mutateAsync({ id: batch.id, batchNo, expiryOn, madeOn });
      toasts.success("Batch saved");
      onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Edit batch"
      busy={update.isPending}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose} disabled={update.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={update.isPending} onClick={() => void save()}>
            Save
          </button>
        </>
      }
    >
      <Refusal text={failure} />
      <TextField label="Batch number" maxLength={BATCH_NO_MAX} value={batchNo} onChange={setBatchNo} />
      <DateField label="Expiry date" value={expiryOn} onChange={setExpiryOn} clearable={product.batchMode !== "track_expiry"} />
      <DateField label="Made on" value={madeOn} onChange={setMadeOn} clearable />
    </Dialog>
  );
}

function WriteOffDialog({ data, onClose }: { data: BatchDetail; onClose: () => void }) {
  const writeOff = useBatchWriteOff();
  const [qty, setQty] = useState<number | null>(null);
  const [note, setNote] = useState("");
  const [failure, setFailure] = useState<string | null>(null);
  const save = async () => {
    setFailure(null);
    try {
      await writeOff.mutateAsync({ batchId: data.batch.id, qty: qty ?? 0, note });
      toasts.success("Stock written off");
      onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Write off stock"
      text={`Batch ${data.batch.batchNo} holds ${formatQty(data.batch.qty)}.`}
      busy={writeOff.isPending}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose} disabled={writeOff.isPending}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-danger"
            disabled={writeOff.isPending || !qty}
            onClick={() => void save()}
          >
            Write off
          </button>
        </>
      }
    >
      <Refusal text={failure} />
      <QuantityField label="Quantity" value={qty} onChange={(v) => setQty(v)} />
      <TextField label="Note" maxLength={NOTE_MAX} value={note} onChange={setNote} />
    </Dialog>
  );
}

function MoveDialog({ data, onClose }: { data: BatchDetail; onClose: () => void }) {
  const assign = useBatchAssign();
  const { batch, product } = data;
  const [batchNo, setBatchNo] = useState("");
  const [expiryOn, setExpiryOn] = useState<string | null>(null);
  const [madeOn, setMadeOn] = useState<string | null>(null);
  const [qty, setQty] = useState<number | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const save = async () => {
    setFailure(null);
    try {
      await assign.mutateAsync({
        productId: product.id,
        from: batch.id,
        to: { batchNo, expiryOn, madeOn },
        qty: qty ?? 0,
      });
      toasts.success("Stock moved");
      onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Move stock to another batch"
      text={`Batch ${batch.batchNo} holds ${formatQty(batch.qty)}.`}
      busy={assign.isPending}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose} disabled={assign.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={assign.isPending || !qty} onClick={() => void save()}>
            Move
          </button>
        </>
      }
    >
      <Refusal text={failure} />
      <TextField label="To batch number" maxLength={BATCH_NO_MAX} value={batchNo} onChange={setBatchNo} />
      {product.batchMode === "track_expiry" && <DateField label="Expiry date" value={expiryOn} onChange={setExpiryOn} />}
      {product.trackMadeOn && <DateField label="Made on" value={madeOn} onChange={setMadeOn} clearable />}
      <QuantityField label="Quantity" value={qty} onChange={(v) => setQty(v)} />
    </Dialog>
  );
}

function History({ batchId }: { batchId: string }) {
  const history = useBatchHistory(batchId);
  const columns: Column<BatchPart>[] = [
    { id: "kind", header: "Kind", width: 200, text: batchPartKind },
    {
      id: "qty",
      header: "Quantity",
      align: "end",
      width: 120,
      text: (p) => formatQty(p.qty),
      cell: (p) => <span className={p.qty < 0 ? "text-danger" : undefined}>{p.qty < 0 ? `−${formatQty(-p.qty)}` : formatQty(p.qty)}</span>,
    },
    {
      id: "ref",
      header: "Document or note",
      grow: true,
      text: (p) => p.documentNumber ?? p.note ?? "",
      cell: (p) =>
        p.documentId ? (
          <Link className="link-btn" to={documentPath(p.documentType, p.documentId)}>
            {p.documentNumber ?? "Document"}
          </Link>
        ) : (
          (p.note ?? "")
        ),
    },
    { id: "on", header: "Date", width: 120, text: (p) => formatDateText(p.occurredOn) },
  ];
  if (history.query.isError) return <LoadError error={history.query.error} onRetry={() => void history.query.refetch()} />;
  return (
    <DataTable
      label="Batch history"
      rows={history.rows}
      columns={columns}
      rowKey={(p) => p.id}
      onEndReached={history.onEndReached}
      loadingMore={history.loadingMore}
      empty={history.query.isSuccess ? <p className="p-3 text-muted">No stock has moved in this batch.</p> : undefined}
    />
  );
}

type Open = "edit" | "writeOff" | "move" | null;

function Body({ data }: { data: BatchDetail }) {
  const access = useAccess();
  const canManage = access.can("inventory.manage");
  const seesCosts = access.can("reports.view");
  const settings = useShopSettings();
  const [open, setOpen] = useState<Open>(null);
  const { batch, product } = data;
  const expiry = expiryLook(batch.expiryOn, todayIso(), expiryWindow(settings.data));
  const info: InfoRow[] = [
    {
      label: "Product",
      value: (
        <Link className="link-btn" to={`/products/${encodeURIComponent(product.id)}`}>
          {product.name}
        </Link>
      ),
    },
    { label: "Batch number", value: batch.batchNo },
    { label: "Expiry", value: expiry.tone ? <StatusChip tone={expiry.tone} label={expiry.text} /> : expiry.text },
    ...(batch.madeOn ? [{ label: "Made on", value: formatDateText(batch.madeOn) }] : []),
    { label: "Stock", value: formatQty(batch.qty) },
    ...(seesCosts
      ? [
          { label: "Value", value: formatScreenMoney(Math.round((batch.qty * data.avgCost) / 1000)) },
          { label: "First cost", value: batch.costMinor === null ? "—" : formatScreenMoney(batch.costMinor) },
        ]
      : []),
    { label: "Received", value: batch.receivedOn ? formatDateText(batch.receivedOn) : "—" },
  ];
  return (
    <section aria-label={`Batch ${batch.batchNo}`} className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="truncate text-xl font-semibold">{`Batch ${batch.batchNo}`}</h2>
          <p className="truncate text-muted">{product.name}</p>
        </div>
        {canManage && (
          <>
            <button type="button" className="btn" onClick={() => setOpen("edit")}>
              Edit batch
            </button>
            {batch.qty > 0 && (
              <>
                <button type="button" className="btn" onClick={() => setOpen("move")}>
                  Move stock
                </button>
                <button type="button" className="btn-danger" onClick={() => setOpen("writeOff")}>
                  Write off
                </button>
              </>
            )}
          </>
        )}
      </header>
      <div className="px-4 py-3">
        <InfoRows rows={info} />
      </div>
      <h3 className="px-4 pt-2 font-semibold">History</h3>
      <div className="flex min-h-0 flex-1 flex-col">
        <History batchId={batch.id} />
      </div>
      {open === "edit" && <EditDialog data={data} onClose={() => setOpen(null)} />}
      {open === "writeOff" && <WriteOffDialog data={data} onClose={() => setOpen(null)} />}
      {open === "move" && <MoveDialog data={data} onClose={() => setOpen(null)} />}
    </section>
  );
}

export default function BatchPage() {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const detail = useBatchDetail(id);
  if (detail.isError) return <LoadError error={detail.error} onRetry={() => void detail.refetch()} />;
  if (detail.isPending) return null;
  if (detail.data === null) return <LoadError message="This batch no longer exists." />;
  return <Body data={detail.data} />;
}
