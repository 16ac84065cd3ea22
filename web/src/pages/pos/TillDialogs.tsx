// The till's two dialogs over the cart: a scanned code no product has (add it as a new
// product, for whoever may), and the serial numbers or batches of a cart line.
import { Dialog } from "../../shell/kit/Dialog";
import { BatchPicker, SerialPicker, type DraftLine } from "../documents/public";

export function NoProductDialog(p: { code: string | null; canAdd: boolean; onAdd: (code: string) => void; onClose: () => void }) {
  return (
    <Dialog
      open={p.code !== null}
      role="alertdialog"
      title="No Product found"
      text={`No Product found with the Barcode ${p.code ?? ""}. Do you want to add it as a new Product?`}
      onClose={p.onClose}
      footer={
        <>
          {p.canAdd && (
            <button type="button" className="btn" onClick={() => p.onAdd(p.code ?? "")}>
              Add Product
            </button>
          )}
          <button type="button" className="btn-primary" onClick={p.onClose}>
            OK
          </button>
        </>
      }
    />
  );
}

// Serials are picked from the units in stock, at most one per whole unit of the line.
export function LinePickerDialog(p: {
  line: DraftLine | undefined;
  what: "serials" | "batches" | null;
  onChange: (line: DraftLine) => void;
  onClose: () => void;
}) {
  const line = p.line;
  return (
    <Dialog
      open={!!line}
      title={p.what === "serials" ? "Serial Numbers" : "Batches"}
      onClose={p.onClose}
      footer={
        <button type="button" className="btn-primary" onClick={p.onClose}>
          Done
        </button>
      }
    >
      {line?.productId && p.what === "serials" && (
        <SerialPicker
          productId={line.productId}
          mode="pick"
          max={Math.floor(line.qty / 1000)}
          value={{ ids: line.serialIds ?? [], names: line.serialNames ?? [] }}
          onChange={(next) => p.onChange({ ...line, serialIds: next.ids, serialNames: next.names })}
        />
      )}
      {line?.productId && p.what === "batches" && (
        <BatchPicker
          productId={line.productId}
          qty={line.qty}
          value={line.batchPicks ?? []}
          onChange={(picks) => p.onChange({ ...line, batchPicks: picks })}
        />
      )}
    </Dialog>
  );
}
