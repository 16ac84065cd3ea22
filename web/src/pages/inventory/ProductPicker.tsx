// The product picker of the stock pages: a search over inventory products (20 at a time)
// with each product's stock, and the chosen product shown with a way to change it.
import { X } from "lucide-react";
import { useState } from "react";
import { formatQty } from "../../data/qty";
import { TextField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { useInventoryProducts, type StockProduct } from "./queries";

// The search text may be held by the page (a scan puts its search there).
export function ProductPicker(p: {
  value: StockProduct | null;
  onChange: (product: StockProduct | null) => void;
  error?: string | null;
  search?: string;
  onSearch?: (text: string) => void;
}) {
  const [ownTyped, setOwnTyped] = useState("");
  const typed = p.search ?? ownTyped;
  const setTyped = p.onSearch ?? setOwnTyped;
  const search = useDebouncedText(typed);
  const options = useInventoryProducts(search.trim());
  if (p.value) {
    return (
      <div className="flex flex-col gap-1">
        <span className="text-sm font-medium">Product</span>
        <span className="flex h-9 items-center gap-2 rounded border border-field-line bg-field px-2">
          <span className="flex-1 truncate">{p.value.name}</span>
          <span className="text-muted tabular-nums">
            {formatQty(p.value.onHand)} {p.value.unit}
          </span>
          <button type="button" className="text-muted" aria-label="Change product" onClick={() => p.onChange(null)}>
            <X aria-hidden className="size-4" />
          </button>
        </span>
      </div>
    );
  }
  const rows = typed.trim() === "" ? [] : (options.data ?? []);
  return (
    <div className="relative">
      <TextField label="Product" maxLength={100} placeholder="Search by name or code" value={typed} onChange={setTyped} error={p.error} />
      {rows.length > 0 && (
        <ul role="listbox" aria-label="Products" className="absolute z-10 mt-1 max-h-64 w-full overflow-auto rounded border border-line bg-panel shadow">
          {rows.map((product) => (
            <li
              key={product.id}
              role="option"
              aria-selected={false}
              tabIndex={0}
              className="flex cursor-pointer gap-2 px-2 py-1.5 hover:bg-field-off"
              onClick={() => {
                setTyped("");
                p.onChange(product);
              }}
              onKeyDown={(e) => {
                if (e.key !== "Enter") return;
                e.preventDefault();
                setTyped("");
                p.onChange(product);
              }}
            >
              <span className="flex-1 truncate">{product.name}</span>
              <span className="text-muted tabular-nums">
                {formatQty(product.onHand)} {product.unit}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
