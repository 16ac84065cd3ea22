// The print queue: its items with their copies (and their warranty when the design shows
// one), the buttons that change them all, the start slot of a sheet, the totals line, the
// notes of the last check and the print buttons.
import type { Dispatch, SetStateAction } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { toasts } from "../../shell/toasts";
import { clampCopies, problemText, queueLabels, sameCopiesForAll, useStockQuantity, withBarcodes } from "./labelQueue";
import { pagesNote, shownWarranty, startAt, typedWarranty, WARRANTY_MAX, warrantyInUnit, type Warranty } from "./labelRules";
import { useLabelGenerateBarcodes, type LabelPages, type LabelProblem, type QueueItem } from "./queries";

type SetQueue = Dispatch<SetStateAction<QueueItem[]>>;

export function PrintQueue(p: {
  queue: QueueItem[];
  setQueue: SetQueue;
  showWarranty: boolean;
  pages: LabelPages | null;
  problems: LabelProblem[];
  sheet: boolean;
  start: number;
  setStart: (start: number) => void;
  onFill: () => void;
  onGenerate: (ids: string[]) => void;
  onPrint: (save: boolean) => void;
  onTest: () => void;
  onPreview: () => void;
}) {
  const { queue, setQueue, pages, problems, sheet, start } = p;
  const totalLabels = pages?.labels ?? queueLabels(queue);
  const noBarcode = queue.filter((q) => !q.row.barcode).map((q) => q.row.id);
  return (
    <>
      <h2 className="font-semibold">Print queue</h2>
      {queue.length === 0 ? (
        <p className="text-sm text-muted-foreground">Add products from the list or scan their barcodes.</p>
      ) : (
        <ul aria-label="Queue" className="flex flex-col gap-1">
          {queue.map((q) => (
            <li key={q.row.id} className="flex flex-wrap items-center gap-2">
              <span className="min-w-0 flex-1 truncate">{q.row.name}</span>
              {p.showWarranty && <WarrantyOverride item={q} onChange={(warranty) => setQueue((all) => all.map((x) => (x === q ? { ...x, warranty } : x)))} />}
              <input
                aria-label={`Copies of ${q.row.name}`}
                className="w-16 rounded border bg-transparent px-1 text-right"
                type="number"
                min={1}
                max={999}
                value={q.copies}
                onChange={(e) => setQueue((all) => all.map((x) => (x === q ? { ...x, copies: clampCopies(Number(e.target.value)) } : x)))}
              />
              <button type="button" aria-label={`Remove ${q.row.name}`} className="px-1" onClick={() => setQueue((all) => all.filter((x) => x !== q))}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue(sameCopiesForAll)}>
          Same for all
        </button>
        <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue(useStockQuantity)}>
          Use stock quantity
        </button>
        <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={p.onFill}>
          Fill the page
        </button>
        <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue([])}>
          Clear
        </button>
        {noBarcode.length > 0 && (
          <button type="button" className="btn btn-sm" onClick={() => p.onGenerate(noBarcode)}>
            Generate barcodes
          </button>
        )}
      </div>
      {sheet && (
        <label className="flex items-center gap-2 text-sm">
          Start at label
          <input
            aria-label="Start position"
            className="w-16 rounded border bg-transparent px-1 text-right"
            type="number"
            min={1}
            value={start}
            onChange={(e) => p.setStart(startAt(e.target.value))}
          />
        </label>
      )}
      <p role="status" className="text-sm">
        {queue.length} products, {totalLabels} labels
        {pagesNote(pages, sheet)}
      </p>
      {problems.length > 0 && (
        <ul aria-label="Notes" className="list-disc pl-5 text-sm text-amber-700 dark:text-amber-300">
          {problems.map((problem, i) => (
            <li key={i}>{problemText(problem)}</li>
          ))}
        </ul>
      )}
      <div className="flex gap-2">
        <button type="button" className="btn-primary" disabled={queue.length === 0} onClick={() => p.onPrint(false)}>
          Print
        </button>
        <button type="button" className="btn" disabled={queue.length === 0} onClick={() => p.onPrint(true)}>
          Save PDF
        </button>
        <button type="button" className="btn" onClick={p.onTest}>
          Test label
        </button>
        <button type="button" className="btn" disabled={!pages} onClick={p.onPreview}>
          Preview pages
        </button>
      </div>
    </>
  );
}

// The warranty a queue item's labels show, the product's unless changed here.
function WarrantyOverride(p: { item: QueueItem; onChange: (w: Warranty) => void }) {
  const shown = shownWarranty(p.item);
  const name = p.item.row.name;
  return (
    <span className="flex items-center gap-1 text-sm">
      <input
        aria-label={`Warranty of ${name}`}
        className="w-14 rounded border bg-transparent px-1 text-right"
        type="number"
        min={0}
        max={WARRANTY_MAX[shown.unit]}
        value={shown.value}
        onChange={(e) => {
          const next = typedWarranty(shown, e.target.value);
          if (next) p.onChange(next);
        }}
      />
      <select
        aria-label={`Warranty unit of ${name}`}
        className="rounded border bg-transparent px-1"
        value={shown.unit}
        onChange={(e) => p.onChange(warrantyInUnit(shown, e.target.value))}
      >
        <option value="days">days</option>
        <option value="months">months</option>
        <option value="years">years</option>
      </select>
    </span>
  );
}

// Asks before barcodes are made for the queued products without one, then shows them on
// the queue's items.
export function GenerateBarcodesDialog(p: { ids: string[] | null; onClose: () => void; setQueue: SetQueue }) {
  const generate = useLabelGenerateBarcodes();
  return (
    <ConfirmDialog
      open={p.ids !== null}
      title="Generate barcodes"
      text={`Generate a barcode for ${p.ids?.length ?? 0} products and save it on each product? The codes start with 2 and belong to your shop only.`}
      confirmLabel="Generate"
      onCancel={p.onClose}
      onConfirm={async () => {
        const ids = p.ids ?? [];
        p.onClose();
        try {
          const made = await generate.mutateAsync({ ids });
          p.setQueue((q) => withBarcodes(q, made));
        } catch {
          toasts.error("Could not generate the barcodes");
        }
      }}
    />
  );
}
