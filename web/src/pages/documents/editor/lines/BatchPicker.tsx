// The batches of a line: which batches a sale takes first (pick), or the batch a purchase
// receives (entry). Shared with the till and the build and project pages.
import { formatDateText } from "../../../../data/displayFormat";
import { formatQty, type Quantity } from "../../../../data/qty";
import { DateField } from "../../../../shell/kit/DateField";
import { QuantityField } from "../../../../shell/kit/NumberField";
import { FIELD_BOX } from "../../../../shell/kit/look";
import type { DraftLine } from "../../model/draftModel";
import { useBatches, type BatchRow } from "../../queries";

export type BatchPick = NonNullable<DraftLine["batchPicks"]>[number];
export type BatchEntry = NonNullable<DraftLine["batch"]>;

export const PICKS_ABOVE_QTY = "The batches picked hold more than the quantity of the line.";
export const EXPIRED_PICKED = "An expired batch is picked.";

/** The picks after a batch's "Take" changed: in the order of the list, unlisted ones after. */
export function setPick(picks: readonly BatchPick[], rows: readonly BatchRow[], row: BatchRow, qty: Quantity | null): BatchPick[] {
  const others = picks.filter((pk) => pk.batchId !== row.batchId);
  const next = qty && qty > 0 ? [...others, { batchId: row.batchId, qty, batchNo: row.batchNo, expiryOn: row.expiryOn }] : others;
  const listed = rows.map((r) => next.find((pk) => pk.batchId === r.batchId)).filter((pk): pk is BatchPick => !!pk);
  const unlisted = next.filter((pk) => !rows.some((r) => r.batchId === pk.batchId));
  return [...listed, ...unlisted];
}

export function pickWarnings(picks: readonly BatchPick[], rows: readonly BatchRow[], lineQty: Quantity): string[] {
  const warnings: string[] = [];
  if (picks.reduce((sum, pk) => sum + pk.qty, 0) > lineQty) warnings.push(PICKS_ABOVE_QTY);
  if (picks.some((pk) => pk.qty > 0 && rows.find((r) => r.batchId === pk.batchId)?.expired)) warnings.push(EXPIRED_PICKED);
  return warnings;
}

export function BatchPicker(p: { productId: string; qty: Quantity; value: BatchPick[]; onChange: (picks: BatchPick[]) => void }) {
  const batches = useBatches(p.productId);
  const rows = batches.data?.rows ?? [];
  const count = p.value.length;
  const warnings = pickWarnings(p.value, rows, p.qty);
  return (
    <div className="flex flex-col gap-2 rounded-md border border-line p-2">
      <div className="flex justify-between text-sm">
        <span className="font-medium">Batches</span>
        <span className="text-muted">
          {count === 0 ? "First expiry first" : count === 1 ? "1 batch picked" : `${count} batches picked`}
        </span>
      </div>
      <p className="text-xs text-muted">These batches are taken first; the rest of the quantity is taken first expiry first.</p>
      {batches.isSuccess && rows.length === 0 && <p className="text-sm text-muted">No batch of this product has stock.</p>}
      <ul className="flex max-h-56 flex-col gap-2 overflow-y-auto">
        {rows.map((row) => {
          const picked = p.value.find((pk) => pk.batchId === row.batchId);
          const about = [row.batchNo, row.expiryOn ? formatDateText(row.expiryOn) : null, `${formatQty(row.available)} in stock`]
            .filter(Boolean)
            .join(", ");
          return (
            <li key={row.batchId} className="grid grid-cols-[1fr_7rem] items-end gap-2">
              <span className={`text-sm ${row.expired ? "text-danger" : ""}`}>{about}</span>
              <QuantityField
                label={`Take from ${row.batchNo}`}
                labelHidden
                value={picked?.qty ?? null}
                onChange={(qty, invalid) => !invalid && p.onChange(setPick(p.value, rows, row, qty))}
              />
            </li>
          );
        })}
      </ul>
      {warnings.map((w) => (
        <p key={w} role="alert" className="text-xs font-medium text-danger">
          {w}
        </p>
      ))}
    </div>
  );
}

export function BatchEntryFields(p: {
  value: BatchEntry | undefined;
  expiry: boolean;
  madeOn: boolean;
  onChange: (batch: BatchEntry) => void;
}) {
  const value = p.value ?? { batchNo: "", expiryOn: null, madeOn: null };
  return (
    <div className="flex flex-col gap-2 rounded-md border border-line p-2">
      <span className="text-sm font-medium">Batch</span>
      <label className="flex flex-col gap-1 text-sm">
        Batch No
        <input
          className={FIELD_BOX}
          placeholder="Enter the batch"
          value={value.batchNo}
          onChange={(e) => p.onChange({ ...value, batchNo: e.target.value })}
        />
      </label>
      {p.expiry && (
        <DateField label="Expiry Date" clearable value={value.expiryOn ?? null} onChange={(iso) => p.onChange({ ...value, expiryOn: iso })} />
      )}
      {p.madeOn && (
        <DateField label="Made On" clearable value={value.madeOn ?? null} onChange={(iso) => p.onChange({ ...value, madeOn: iso })} />
      )}
    </div>
  );
}
