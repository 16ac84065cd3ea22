// The inventory area's operations as the stock pages call them, with what each takes and
// answers. Quantities are in thousandths, money in minor units.
import { useQueries, useQueryClient } from "@tanstack/react-query";
import { queryDescription, queryKey } from "../../data/queryCache";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { invokeRaw } from "../../services/hostCommands";
import { savePdf } from "../../services/pagePrint";

export interface Owner {
  partnerId: string | null;
  name: string | null;
  qty: number;
  value: number;
}

export interface InventoryRow {
  productId: string;
  name: string;
  unit: string;
  onHand: number;
  avgCost: number;
  value: number;
  minStock: number;
  low: boolean;
  owners?: Owner[];
}

export interface Movement {
  id: string;
  kind: string;
  qty: number;
  unitCost: number | null;
  occurredOn: string;
  note: string | null;
  documentId: string | null;
  documentNumber: string | null;
}

export interface InventoryStatus {
  rows: InventoryRow[];
  total: number;
  asOf: string;
  counts: { disabled: number; archived: number };
  history: Record<string, Movement[]>;
}

export interface StockValue {
  rows: InventoryRow[];
  totalValue: number;
  shopValue: number;
  partnersValue: number;
  hasPartners: boolean;
  history: Record<string, Movement[]>;
}

export interface YearRow {
  productId: string;
  name: string;
  unit: string;
  inQty: number;
  inValue: number;
  openingQty: number;
  openingValue: number;
  boughtQty: number;
  boughtValue: number;
  avgCost: number;
  soldQty: number;
  saleValue: number;
  cogs: number;
  remainingQty: number;
  remainingValue: number;
}

export interface LowStockRow {
  productId: string;
  name: string;
  unit: string;
  onHand: number;
  minStock: number;
  partnerId: string | null;
}

export interface StockProduct {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  unit: string;
  allowFraction: boolean;
  batchTracked: boolean;
  expiryRequired: boolean;
  trackSerials: boolean;
  buyRate: number;
  partnerId: string | null;
  parentId: string | null;
  onHand: number;
  avgCost: number;
  hasVariants: boolean;
}

export interface StockBatch {
  id: string;
  batchNo: string;
  expiryOn: string | null;
  qty: number;
}

export interface Partner {
  id: string;
  name: string;
}

export interface AdjustContext {
  allowNegative: boolean;
  partners: Partner[];
  today: string;
}

export interface StockTakeList {
  rows: StockProduct[];
  partners: Partner[];
  today: string;
}

export interface AdjustLine {
  productId: string;
  qty: number;
  unitCost: number | null;
  note: string;
  partnerId: string | null;
  batch?: { entry: { batchNo: string; expiryOn: string | null } } | { picks: { batchId: string; qty: number }[] };
}

export interface StockCount {
  productId: string;
  counted?: number;
  batches?: ({ batchId: string | null; counted: number } | { entry: { batchNo: string; expiryOn: string | null; madeOn: string | null }; counted: number })[];
  note?: string;
  partnerId?: string | null;
}

// What a code scanned on the adjust and stock take pages names.
export type { ScanVariant, StockScan } from "../../data/operations.generated";

export interface CountBatch {
  id: string;
  batchNo: string;
  expiryOn: string | null;
  madeOn: string | null;
  qty: number;
}

export const useInventoryStatus = (args: { search: string; asOf: string | null; open: string[] }) =>
  useDataQuery<InventoryStatus>("inventoryStatus", { search: args.search, asOf: args.asOf ?? undefined, open: args.open });

export const useLowStock = (search: string) => useDataQuery<LowStockRow[]>("lowStockList", { search });

export const useStockValue = (args: { search: string; open: string[] }) => useDataQuery<StockValue>("stockValueProducts", args);

export const useStockValueYear = (year: number) => useDataQuery<YearRow[]>("stockValueYear", { year });

export const useInventoryProducts = (search: string) =>
  useDataQuery<StockProduct[]>("inventoryProductOptions", { search, limit: 20 });

export const useAdjustContext = () => useDataQuery<AdjustContext>("adjustStockContext", {});

export const useAdjustProduct = (productId: string | null) =>
  useDataQuery<{ product: StockProduct; batches: StockBatch[] } | null>("adjustStockProduct", { productId }, { enabled: productId !== null });

export const useStockTakeList = () => useDataQuery<StockTakeList>("stockTakeList", {});

export const useAdjustStockSave = () => useCommand<null, { occurredOn: string; lines: AdjustLine[] }>("adjustStockSave");

export const useStockTakeApply = () => useCommand<{ posted: number }, { occurredOn: string; counts: StockCount[] }>("stockTakeApply");

export const useSetValuation = () => useCommand<null, { method: "average" | "fifo" }>("inventorySetValuation");

export type InventoryDoc = { doc: "status"; search: string; asOf: string | null } | { doc: "products"; search: string } | { doc: "year"; year: number };

interface ExportFiles {
  html: string;
  xlsx: Uint8Array;
  csv: string;
  fileBase: string;
}

function saveAs(bytes: Uint8Array, name: string, filterName: string, extensions: string) {
  return invokeRaw("file_save_as", bytes as Uint8Array<ArrayBuffer>, {
    "x-name": name,
    "x-filter-name": filterName,
    "x-filter-ext": extensions,
  });
}

// PDF (the export's page saved as an A4 PDF), Excel (the workbook) or CSV (UTF-8), offered
// in the save dialog under the export's file base name.
export function useInventoryExport() {
  const client = useDataClient();
  return async (doc: InventoryDoc, kind: string): Promise<string | null> => {
    const files = await client.query<ExportFiles>("inventoryExport", { ...doc, asOf: "asOf" in doc ? (doc.asOf ?? undefined) : undefined });
    if (kind === "pdf") {
      return savePdf(files.html, "A4", files.fileBase);
    }
    if (kind === "excel") return saveAs(files.xlsx, `${files.fileBase}.xlsx`, "Excel", "xlsx");
    return saveAs(new TextEncoder().encode(files.csv), `${files.fileBase}.csv`, "CSV", "csv");
  };
}

// The shop's id: the stock take draft is kept per shop.
export const useShopId = (): string | null => useDataQuery<{ id: string }>("appOrganization", {}).data?.id ?? null;

// The calls the scan and batch count flows make at the moment they need them.
export function useStockCalls() {
  const client = useDataClient();
  return {
    scan: (code: string) => client.query("adjustStockScan", { code }),
    product: (productId: string) => client.query<{ product: StockProduct; batches: StockBatch[] } | null>("adjustStockProduct", { productId }),
    findBatch: (productId: string, batchNo: string) => client.query<CountBatch | null>("stockTakeFindBatch", { productId, batchNo }),
  };
}

// The products with a batch whose number contains the search (the count list's search).
export const useBatchMatches = (search: string) =>
  useDataQuery<string[]>("stockTakeBatchMatches", { search }, { enabled: search.trim() !== "" });

// A page of a product's batches as the count lists them (by expiry, those without one last).
export const COUNT_BATCH_PAGE = 50;
interface CountBatchPage {
  rows: (CountBatch & { cursor: unknown })[];
  more: boolean;
}

// The batches of the counted batch-tracked products, a page at a time per product: the
// first page of each, and as many more as `pages` asks for a product (each page after the
// last batch of the one before). Per product: the batches loaded, and whether there are more.
export function useCountBatches(productIds: string[], pages: Record<string, number>) {
  const client = useDataClient();
  const cache = useQueryClient();
  const asked: { productId: string; args: Record<string, unknown> }[] = [];
  for (const productId of productIds) {
    let after: unknown = null;
    for (let page = 0; page < (pages[productId] ?? 1); page++) {
      const args = { productId, limit: COUNT_BATCH_PAGE, after };
      asked.push({ productId, args });
      const loaded = cache.getQueryData<CountBatchPage>(queryKey("stockTakeBatches", args));
      const last = loaded?.rows[loaded.rows.length - 1];
      if (!loaded?.more || !last) break;
      after = last.cursor;
    }
  }
  const results = useQueries({ queries: asked.map((a) => queryDescription<CountBatchPage>(client, "stockTakeBatches", a.args)) });
  const batches: Record<string, StockBatch[]> = {};
  const more: Record<string, boolean> = {};
  asked.forEach((a, i) => {
    const page = results[i]?.data;
    batches[a.productId] ??= [];
    if (!page) return;
    for (const row of page.rows) batches[a.productId].push({ id: row.id, batchNo: row.batchNo, expiryOn: row.expiryOn, qty: row.qty });
    more[a.productId] = page.more;
  });
  return { batches, more, error: results.find((r) => r.isError)?.error ?? null };
}

// What the counted batches hold now, by batch id.
export const useHeldBatches = (batchIds: string[]) =>
  useDataQuery<Record<string, number>>("stockTakeHeld", { batchIds }, { enabled: batchIds.length > 0 });
