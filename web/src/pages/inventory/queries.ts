// The inventory area's operations as the stock pages call them, with what each takes and
// answers. Quantities are in thousandths, money in minor units.
import { useQueries, useQueryClient } from "@tanstack/react-query";
import type { AnswerOf, ArgsOf } from "../../data/operations";
import type { StockBatch } from "../../data/operations.generated";
import { queryDescription, queryKey } from "../../data/queryCache";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { invokeRaw } from "../../services/hostCommands";
import { savePdf } from "../../services/pagePrint";

export type {
  AdjustContext,
  AdjustLine,
  CountBatch,
  InventoryStatus,
  InventoryViewRow as InventoryRow,
  LowStockItem as LowStockRow,
  StockBatch,
  StockCount,
  StockMovement as Movement,
  StockOwner as Owner,
  StockPartner as Partner,
  StockProduct,
  StockTakeList,
  StockValue,
  YearRow,
} from "../../data/operations.generated";

// What a code scanned on the adjust and stock take pages names.
export type { ScanVariant, StockScan } from "../../data/operations.generated";

export const useInventoryStatus = (args: { search: string; asOf: string | null; open: string[] }) =>
  useDataQuery("inventoryStatus", { search: args.search, asOf: args.asOf ?? undefined, open: args.open });

export const useLowStock = (search: string) => useDataQuery("lowStockList", { search });

export const useStockValue = (args: { search: string; open: string[] }) => useDataQuery("stockValueProducts", args);

export const useStockValueYear = (year: number) => useDataQuery("stockValueYear", { year });

export const useInventoryProducts = (search: string) =>
  useDataQuery("inventoryProductOptions", { search, limit: 20 });

export const useAdjustContext = () => useDataQuery("adjustStockContext", {});

export const useAdjustProduct = (productId: string | null) =>
  useDataQuery("adjustStockProduct", { productId: productId ?? "" }, { enabled: productId !== null });

export const useStockTakeList = () => useDataQuery("stockTakeList", {});

export const useAdjustStockSave = () => useCommand("adjustStockSave");

export const useStockTakeApply = () => useCommand("stockTakeApply");

export const useSetValuation = () => useCommand("inventorySetValuation");

export type InventoryDoc = { doc: "status"; search: string; asOf: string | null } | { doc: "products"; search: string } | { doc: "year"; year: number };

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
    const files = await client.query("inventoryExport", { ...doc, asOf: "asOf" in doc ? (doc.asOf ?? undefined) : undefined });
    if (kind === "pdf") {
      return savePdf(files.html, "A4", files.fileBase);
    }
    if (kind === "excel") // The workbook comes as bytes, which the declared shapes cannot name.
    return saveAs(files.xlsx as Uint8Array, `${files.fileBase}.xlsx`, "Excel", "xlsx");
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
    product: (productId: string) => client.query("adjustStockProduct", { productId }),
    findBatch: (productId: string, batchNo: string) => client.query("stockTakeFindBatch", { productId, batchNo }),
  };
}

// The products with a batch whose number contains the search (the count list's search).
export const useBatchMatches = (search: string) =>
  useDataQuery("stockTakeBatchMatches", { search }, { enabled: search.trim() !== "" });

// A page of a product's batches as the count lists them (by expiry, those without one last).
export const COUNT_BATCH_PAGE = 50;
type CountBatchPage = AnswerOf<"stockTakeBatches">;

// The batches of the counted batch-tracked products, a page at a time per product: the
// first page of each, and as many more as `pages` asks for a product (each page after the
// last batch of the one before). Per product: the batches loaded, and whether there are more.
export function useCountBatches(productIds: string[], pages: Record<string, number>) {
  const client = useDataClient();
  const cache = useQueryClient();
  const asked: { productId: string; args: ArgsOf<"stockTakeBatches"> }[] = [];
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
  const results = useQueries({ queries: asked.map((a) => queryDescription(client, "stockTakeBatches", a.args)) });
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
  useDataQuery("stockTakeHeld", { batchIds }, { enabled: batchIds.length > 0 });
