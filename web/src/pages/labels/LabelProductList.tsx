// The products to take into the print queue: searched, narrowed by a chip, a category and
// a supplier, grown as the list is scrolled, and a barcode field for a scanner. A barcode
// that matches several products shows them in the list through its search.
import { useState, type KeyboardEvent } from "react";
import { toasts } from "../../shell/toasts";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { formatMoney } from "../../data/money";
import { useLabelFilters, useLabelProducts, type Chip, type LabelRow, type QueueItem, type useLabelReads } from "./queries";

const CHIPS: { value: Chip; label: string }[] = [
  { value: "all", label: "All" },
  { value: "low", label: "Low stock" },
  { value: "recent", label: "New" },
  { value: "barcode", label: "With barcode" },
  { value: "nobarcode", label: "Without barcode" },
  { value: "changed", label: "Changed since last print" },
];
const FIRST_ROWS = 100;
const MORE_ROWS = 200;
const MAX_ROWS = 400;

// The list's filter and the products it finds. The page holds it, so these reads start
// together with the page's own.
export function useLabelProductFilter() {
  const filters = useLabelFilters();
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [chip, setChip] = useState<Chip>("all");
  const [categoryId, setCategoryId] = useState<string | null>(null);
  const [supplierId, setSupplierId] = useState<string | null>(null);
  const [limit, setLimit] = useState(FIRST_ROWS);
  const products = useLabelProducts({ search: search.trim(), chip, categoryId, supplierId, limit });
  return { filters, typed, setTyped, chip, setChip, categoryId, setCategoryId, supplierId, setSupplierId, limit, setLimit, products };
}

export function LabelProductList(p: {
  list: ReturnType<typeof useLabelProductFilter>;
  reads: ReturnType<typeof useLabelReads>;
  queue: QueueItem[];
  addRows: (rows: LabelRow[]) => void;
}) {
  const { reads, queue, addRows } = p;
  const { filters, typed, setTyped, chip, setChip, categoryId, setCategoryId, supplierId, setSupplierId, limit, setLimit, products } = p.list;
  const [scan, setScan] = useState("");

  const addIds = async (ids: string[]) => {
    try {
      addRows(await reads.byIds(ids));
    } catch {
      toasts.error("Could not print the labels");
    }
  };

  const onScan = async (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || scan.trim() === "") return;
    e.preventDefault();
    const code = scan.trim();
    setScan("");
    const hit = await reads.scan(code);
    if (hit.kind === "row") addRows([hit.row]);
    else if (hit.kind === "ambiguous") {
      toasts.info(hit.text);
      setTyped(hit.search);
    } else toasts.error(`No Product found with the Barcode ${code}`);
  };

  const rows = products.data?.rows ?? [];
  const queued = new Set(queue.map((q) => q.row.id));
  const columns: Column<LabelRow>[] = [
    { id: "name", header: "Product", grow: true, text: (r) => (r.variant ? `${r.name} (${r.variant})` : r.name) },
    { id: "barcode", header: "Barcode", width: 150, text: (r) => r.barcode ?? r.code ?? "" },
    { id: "rate", header: "Price", align: "end", width: 110, text: (r) => formatMoney(r.rate) },
    {
      id: "add",
      header: "",
      width: 80,
      text: () => "",
      cell: (r) => (
        <button type="button" className="btn btn-sm" onClick={() => addRows([r])}>
          {queued.has(r.id) ? "+1" : "Add"}
        </button>
      ),
    },
  ];

  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <ListFrame
        title="Products for labels"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search products"
        filters={
          <>
            <SelectField label="Show" labelHidden className="w-52" value={chip} onChange={(v) => setChip(v as Chip)} options={CHIPS} />
            <SelectField
              label="Category"
              labelHidden
              className="w-40"
              value={categoryId ?? ""}
              onChange={(v) => setCategoryId(v || null)}
              options={[{ value: "", label: "All categories" }, ...(filters.data?.categories ?? []).map((c) => ({ value: c.id, label: c.name }))]}
            />
            <SelectField
              label="Supplier"
              labelHidden
              className="w-40"
              value={supplierId ?? ""}
              onChange={(v) => setSupplierId(v || null)}
              options={[{ value: "", label: "All suppliers" }, ...(filters.data?.suppliers ?? []).map((s) => ({ value: s.id, label: s.name }))]}
            />
          </>
        }
        toolbarEnd={
          <button type="button" className="btn" disabled={!products.data?.ids.length} onClick={() => void addIds(products.data?.ids ?? [])}>
            Select all
          </button>
        }
        error={products.isError ? { error: products.error, retry: () => void products.refetch() } : null}
        empty={products.isSuccess && rows.length === 0 ? { title: "No products match" } : null}
      >
        <DataTable
          label="Products"
          rows={rows}
          columns={columns}
          rowKey={(r) => r.id}
          onOpen={(r) => addRows([r])}
          onEndReached={products.data?.more && limit < MAX_ROWS ? () => setLimit((l) => Math.min(MAX_ROWS, l + MORE_ROWS)) : undefined}
        />
      </ListFrame>
      <div className="border-t p-2">
        <TextField label="Scan a barcode" maxLength={200} value={scan} onChange={setScan} onKeyDown={(e) => void onScan(e)} />
      </div>
    </div>
  );
}
