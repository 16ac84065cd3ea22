// The rows of the stock views with their history: a product row, then, when it is open,
// one row per owner and one per movement (or a line saying it has none).
import { ChevronDown, ChevronRight } from "lucide-react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import type { Column } from "../../shell/kit/DataTable";
import type { InventoryRow, Movement, Owner } from "./queries";

export type StockListRow =
  | { type: "product"; row: InventoryRow; open: boolean }
  | { type: "owner"; productId: string; owner: Owner; unit: string }
  | { type: "move"; productId: string; move: Movement; unit: string }
  | { type: "none"; productId: string };

const KIND_TEXT: Record<string, string> = {
  opening: "Opening stock",
  sale: "Sale",
  purchase: "Purchase",
  sale_return: "Sales return",
  purchase_return: "Purchase return",
  adjustment: "Adjustment",
  stock_take: "Stock take",
};

// Date, the document's number (or the movement's kind) and the note, joined by two spaces.
export function movementText(m: Movement): string {
  return [formatDateText(m.occurredOn), m.documentNumber ?? KIND_TEXT[m.kind] ?? m.kind, m.note ?? ""]
    .filter((part) => part !== "")
    .join("  ");
}

export function stockListRows(rows: InventoryRow[], open: Set<string>, history: Record<string, Movement[]>): StockListRow[] {
  const out: StockListRow[] = [];
  for (const row of rows) {
    const isOpen = open.has(row.productId);
    out.push({ type: "product", row, open: isOpen });
    if (!isOpen) continue;
    for (const owner of row.owners ?? []) out.push({ type: "owner", productId: row.productId, owner, unit: row.unit });
    const moves = history[row.productId];
    if (!moves) continue;
    if (moves.length === 0) out.push({ type: "none", productId: row.productId });
    for (const move of moves) out.push({ type: "move", productId: row.productId, move, unit: row.unit });
  }
  return out;
}

export const stockRowKey = (r: StockListRow): string =>
  r.type === "product"
    ? r.row.productId
    : r.type === "owner"
      ? `${r.productId}:owner:${r.owner.partnerId ?? "shop"}`
      : r.type === "move"
        ? `${r.productId}:move:${r.move.id}`
        : `${r.productId}:none`;

const qtyWithUnit = (qty: number, unit: string) => `${formatQty(qty)} ${unit}`.trim();

// Closing stock is red below 0 or when low.
export function stockColumns(toggle: (productId: string) => void): Column<StockListRow>[] {
  return [
    {
      id: "product",
      header: "Product",
      grow: true,
      text: (r) =>
        r.type === "product" ? r.row.name : r.type === "owner" ? (r.owner.name ?? "Shop") : r.type === "move" ? movementText(r.move) : "No stock movements yet",
      cell: (r) => {
        if (r.type === "product") {
          const Icon = r.open ? ChevronDown : ChevronRight;
          return (
            <button
              type="button"
              className="inline-flex min-w-0 items-center gap-1 text-left"
              aria-expanded={r.open}
              onClick={(e) => {
                e.stopPropagation();
                toggle(r.row.productId);
              }}
            >
              <Icon aria-hidden className="size-4 shrink-0" />
              <span className="truncate">{r.row.name}</span>
            </button>
          );
        }
        if (r.type === "owner") return <span className="pl-6 text-muted">{r.owner.name ?? "Shop"}</span>;
        if (r.type === "none") return <span className="pl-6 text-muted">No stock movements yet</span>;
        return <span className="truncate pl-6 text-muted">{movementText(r.move)}</span>;
      },
    },
    {
      id: "stock",
      header: "Closing Stock",
      align: "end",
      width: 170,
      text: (r) =>
        r.type === "product"
          ? qtyWithUnit(r.row.onHand, r.row.unit)
          : r.type === "owner"
            ? qtyWithUnit(r.owner.qty, r.unit)
            : r.type === "move"
              ? `${formatQty(Math.abs(r.move.qty))} ${r.move.qty > 0 ? "in" : "out"}`
              : "",
      cell: (r) => {
        if (r.type === "product") {
          const red = r.row.onHand < 0 || r.row.low;
          return <span className={red ? "font-semibold text-danger" : ""}>{qtyWithUnit(r.row.onHand, r.row.unit)}</span>;
        }
        if (r.type === "owner") return qtyWithUnit(r.owner.qty, r.unit);
        if (r.type === "move") {
          const inward = r.move.qty > 0;
          return (
            <span className={inward ? "text-green-700 dark:text-green-400" : "text-danger"}>
              {formatQty(Math.abs(r.move.qty))} {inward ? "in" : "out"}
            </span>
          );
        }
        return "";
      },
    },
    {
      id: "cost",
      header: "Average Cost",
      align: "end",
      width: 140,
      text: (r) =>
        r.type === "product" ? formatScreenMoney(r.row.avgCost) : r.type === "move" && r.move.unitCost !== null ? formatScreenMoney(r.move.unitCost) : "",
    },
    {
      id: "value",
      header: "Stock Value",
      align: "end",
      width: 150,
      text: (r) => (r.type === "product" ? formatScreenMoney(r.row.value) : r.type === "owner" ? formatScreenMoney(r.owner.value) : ""),
    },
  ];
}

// Which products are open, with Ctrl+E opening or closing them all.
export function toggled(open: Set<string>, productId: string): Set<string> {
  const next = new Set(open);
  if (next.has(productId)) next.delete(productId);
  else next.add(productId);
  return next;
}
