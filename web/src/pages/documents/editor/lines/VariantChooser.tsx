// Choosing one size or colour of a product that only groups its variants.
import { formatMoney } from "../../../../data/money";
import { formatQty } from "../../../../data/qty";
import { Dialog } from "../../../../shell/kit/Dialog";
import { useVariants, type EditorProduct } from "../../queries";
import { priceOf } from "./ProductPicker";

export function VariantChooser(p: {
  parent: EditorProduct | null;
  priceKey: "buyRate" | "saleRate";
  onChoose: (variant: EditorProduct) => void;
  onClose: () => void;
}) {
  const variants = useVariants(p.parent?.id ?? null);
  const rows = variants.data ?? [];
  return (
    <Dialog
      open={p.parent !== null}
      title="Choose a Size or Colour"
      text={p.parent ? `${p.parent.name} comes in sizes and colours.` : undefined}
      onClose={p.onClose}
    >
      {variants.isSuccess && rows.length === 0 && (
        <p className="text-sm text-muted">This product has no sizes or colours yet. Add them on the product.</p>
      )}
      <ul className="flex max-h-80 flex-col gap-1 overflow-y-auto">
        {rows.map((v) => (
          <li key={v.id}>
            <button
              type="button"
              className="btn flex w-full justify-between gap-3 text-left"
              onClick={() => p.onChoose(v)}
            >
              <span className="truncate">{v.name}</span>
              <span className="flex shrink-0 gap-3 tabular-nums">
                <span>{formatMoney(priceOf(v, p.priceKey))}</span>
                {v.inventoryEnabled && <span className="text-muted">Stock {formatQty(v.onHand)}</span>}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
