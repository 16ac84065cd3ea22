// /inventory/alerts: the products at or under their minimum stock, with a warning above;
// a row opens the product's edit page for those who manage products.
import { useNavigate } from "@tanstack/react-router";
import { TriangleAlert } from "lucide-react";
import { useState } from "react";
import { formatQty } from "../../data/qty";
import { useAccess } from "../../shell/StaffSession";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { useDebouncedText } from "../../shell/kit/listState";
import { useLowStock, type LowStockRow } from "./queries";

const withUnit = (qty: number, unit: string) => `${formatQty(qty)} ${unit}`.trim();

export default function LowStockPage() {
  const navigate = useNavigate();
  const canEdit = useAccess().can("products.manage");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const low = useLowStock(search.trim());
  const rows = low.data ?? [];
  const columns: Column<LowStockRow>[] = [
    { id: "name", header: "Product", grow: true, text: (r) => r.name },
    { id: "min", header: "Minimum Stock", align: "end", width: 160, text: (r) => withUnit(r.minStock, r.unit) },
    {
      id: "current",
      header: "Current Stock",
      align: "end",
      width: 160,
      text: (r) => withUnit(r.onHand, r.unit),
      cell: (r) => <span className="font-semibold text-danger">{withUnit(r.onHand, r.unit)}</span>,
    },
  ];
  return (
    <section aria-label="Low Stock" className="flex h-full flex-col">
      {rows.length > 0 && (
        <p role="status" className="mx-2 mt-2 flex items-center gap-2 rounded border border-amber-500 px-3 py-2 text-amber-700 dark:text-amber-300">
          <TriangleAlert aria-hidden className="size-4 shrink-0" />
          {rows.length === 1 ? "1 product is" : `${rows.length} products are`} at or below the minimum stock. Order more soon.
        </p>
      )}
      <ListFrame
        title="Low Stock"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search products"
        error={low.isError ? { error: low.error, retry: () => void low.refetch() } : null}
        empty={
          low.isSuccess && rows.length === 0
            ? search.trim() !== ""
              ? { title: "No products match" }
              : { title: "No product is low on stock", text: "Products with a minimum stock show here when they reach it." }
            : null
        }
      >
        <DataTable
          label="Low stock"
          rows={rows}
          columns={columns}
          rowKey={(r) => r.productId}
          onOpen={canEdit ? (r) => void navigate({ to: `/products/${encodeURIComponent(r.productId)}/edit` }) : undefined}
        />
      </ListFrame>
    </section>
  );
}
