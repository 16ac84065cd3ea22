// What the adjust and stock take pages show when a scanned code needs a choice or names
// nothing: the sizes and colours of a scanned parent, and the code no product has.
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Dialog } from "../../shell/kit/Dialog";
import type { ScanVariant } from "./queries";

export const notInCountText = (name: string) => `${name} is not in the stock count. Only products that track inventory are counted.`;
export const notFoundText = (code: string) => `No Product found with the Barcode ${code}`;

// Focuses a field once it is drawn (a list draws only the rows in view) and any dialog
// that chose it has let the focus go.
export function focusWhenDrawn(id: string, tries = 30) {
  const el = document.getElementById(id);
  el?.focus();
  if ((!el || document.activeElement !== el) && tries > 0) requestAnimationFrame(() => focusWhenDrawn(id, tries - 1));
}

export function VariantChooser(p: { parent: { name: string; variants: ScanVariant[] } | null; onPick: (variant: ScanVariant) => void; onClose: () => void }) {
  const variants = p.parent?.variants ?? [];
  return (
    <Dialog
      open={p.parent !== null}
      title="Choose a Size or Colour"
      text={p.parent ? `${p.parent.name} comes in sizes and colours.` : undefined}
      onClose={p.onClose}
      keepFocusOnClose
      footer={
        <button type="button" className="btn" onClick={p.onClose}>
          Cancel
        </button>
      }
    >
      {variants.length === 0 ? (
        <p>This product has no sizes or colours yet. Add them on the product.</p>
      ) : (
        <ul aria-label="Sizes and colours" className="flex max-h-80 flex-col overflow-auto rounded border border-line">
          {variants.map((v) => (
            <li key={v.id} className="border-b border-line last:border-b-0">
              <button type="button" className="flex w-full items-center gap-3 px-3 py-2 text-left hover:bg-field-off" onClick={() => p.onPick(v)}>
                <span className="min-w-0 flex-1 truncate">{v.name}</span>
                <span className="text-muted tabular-nums">{v.onHand === null ? "" : `${formatQty(v.onHand)} ${v.unit}`}</span>
                <span className="w-32 text-right tabular-nums">
                  <span className="text-muted">Buy </span>
                  {formatScreenMoney(v.buyRate)}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}

export function ProductNotFound(p: { code: string | null; canAdd: boolean; onAdd: (code: string) => void; onClose: () => void }) {
  return (
    <Dialog
      open={p.code !== null}
      title="No Product found"
      text={p.code === null ? undefined : notFoundText(p.code)}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Close
          </button>
          {p.canAdd && (
            <button type="button" className="btn-primary" onClick={() => p.code !== null && p.onAdd(p.code)}>
              New Product
            </button>
          )}
        </>
      }
    />
  );
}
