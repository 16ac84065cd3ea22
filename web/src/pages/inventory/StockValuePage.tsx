// /inventory/valuation: the stock value by product (expandable to owners and movements,
// Ctrl+E for all, with the shop's and the partners' share) or by calendar year (opening,
// bought, average cost, sold, sale value, cost of goods sold and remaining), exported.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { todayIso } from "../../data/dates";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { useAddressChoice, useDebouncedText } from "../../shell/kit/listState";
import { useAppKey } from "../../shell/useShortcut";
import { useInventoryExport, useStockValue, useStockValueYear, type YearRow } from "./queries";
import { stockColumns, stockListRows, stockRowKey, toggled } from "./stockRows";

type View = "product" | "year";

function ByProduct() {
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [open, setOpen] = useState<Set<string>>(new Set());
  const value = useStockValue({ search: search.trim(), open: [...open].sort() });
  const exportFiles = useInventoryExport();
  const data = value.data;
  useAppKey("Ctrl+E", () => {
    if (!data) return;
    setOpen(open.size > 0 ? new Set() : new Set(data.rows.map((r) => r.productId)));
  });
  const totals: [string, string][] = data
    ? data.hasPartners
      ? [
          ["Total", formatScreenMoney(data.totalValue)],
          ["Shop", formatScreenMoney(data.shopValue)],
          ["Partners", formatScreenMoney(data.partnersValue)],
        ]
      : [["Total", formatScreenMoney(data.totalValue)]]
    : [];
  return (
    <ListFrame
      title="Stock Value"
      search={typed}
      onSearch={setTyped}
      searchPlaceholder="Search products"
      toolbarEnd={<ExportMenu disabled={!data} onExport={(kind) => exportFiles({ doc: "products", search: search.trim() }, kind)} />}
      totals={totals}
      error={value.isError ? { error: value.error, retry: () => void value.refetch() } : null}
      empty={value.isSuccess && data!.rows.length === 0 ? { title: search.trim() ? "No products match" : "No products track stock yet" } : null}
    >
      <DataTable
        label="Stock value"
        rows={data ? stockListRows(data.rows, open, data.history) : []}
        columns={stockColumns((id) => setOpen((o) => toggled(o, id)))}
        rowKey={stockRowKey}
        onOpen={(r) => r.type === "product" && setOpen((o) => toggled(o, r.row.productId))}
      />
    </ListFrame>
  );
}

const qtyValue = (qty: number, value: number) => `${formatQty(qty)} · ${formatScreenMoney(value)}`;

function ByYear() {
  const [year, setYear] = useState(() => Number(todayIso().slice(0, 4)));
  const rows = useStockValueYear(year);
  const exportFiles = useInventoryExport();
  const data = rows.data ?? [];
  const negative = data.some((r) => r.remainingQty < 0);
  const columns: Column<YearRow>[] = [
    { id: "name", header: "Product", grow: true, text: (r) => r.name },
    { id: "opening", header: "Opening", align: "end", width: 150, text: (r) => qtyValue(r.openingQty, r.openingValue) },
    { id: "bought", header: "Bought", align: "end", width: 150, text: (r) => qtyValue(r.boughtQty, r.boughtValue) },
    { id: "avg", header: "Avg Cost / Unit", align: "end", width: 120, text: (r) => formatScreenMoney(r.avgCost) },
    { id: "sold", header: "Sold", align: "end", width: 90, text: (r) => formatQty(r.soldQty) },
    { id: "sales", header: "Sale Value", align: "end", width: 120, text: (r) => formatScreenMoney(r.saleValue) },
    { id: "cogs", header: "Cost of Goods Sold", align: "end", width: 140, text: (r) => formatScreenMoney(r.cogs) },
    {
      id: "remaining",
      header: "Remaining",
      align: "end",
      width: 150,
      text: (r) => qtyValue(r.remainingQty, r.remainingValue),
      cell: (r) => <span className={r.remainingQty < 0 ? "text-danger" : ""}>{qtyValue(r.remainingQty, r.remainingValue)}</span>,
    },
  ];
  return (
    <ListFrame
      title="Stock Value by Year"
      timeFilter={
        <span className="flex items-center gap-1" role="group" aria-label="Year">
          <button type="button" className="btn px-1.5" aria-label="Previous year" onClick={() => setYear(year - 1)}>
            <ChevronLeft aria-hidden className="size-4" />
          </button>
          <span className="w-14 text-center font-semibold tabular-nums">{year}</span>
          <button type="button" className="btn px-1.5" aria-label="Next year" onClick={() => setYear(year + 1)}>
            <ChevronRight aria-hidden className="size-4" />
          </button>
        </span>
      }
      toolbarEnd={<ExportMenu disabled={!rows.data} onExport={(kind) => exportFiles({ doc: "year", year }, kind)} />}
      error={rows.isError ? { error: rows.error, retry: () => void rows.refetch() } : null}
      empty={rows.isSuccess && data.length === 0 ? { title: `No stock in ${year}` } : null}
    >
      {negative && (
        <p role="status" className="mx-2 mb-2 text-danger">
          Some products have less than nothing remaining: sales were recorded without enough stock.
        </p>
      )}
      <DataTable label="Stock value by year" rows={data} columns={columns} rowKey={(r) => r.productId} />
    </ListFrame>
  );
}

export default function StockValuePage() {
  const [view, setView] = useAddressChoice<View>("view", ["product", "year"], "product");
  return (
    <section aria-label="Stock Valuation" className="flex h-full flex-col">
      <div className="px-2 pt-2">
        <SegmentedChoice
          label="View"
          value={view}
          onChange={(v) => setView(v as View)}
          options={[
            { value: "product", label: "By product" },
            { value: "year", label: "By year" },
          ]}
        />
      </div>
      {view === "product" ? <ByProduct /> : <ByYear />}
    </section>
  );
}
