// The labels area's operations as the labels page calls them. Money is in minor units,
// stock in thousandths; the label engine (layout, paging, page HTML) runs in the worker.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { LabelDesign, QueueItem } from "../../data/operations.generated";

export type {
  LabelGeometry as Geometry,
  LabelChecks,
  LabelDesign,
  LabelJob,
  LabelPages,
  LabelProblem,
  LabelRow,
  LabelSettings,
  PurchaseLines,
  QueueItem,
} from "../../data/operations.generated";

export type Chip = "all" | "low" | "recent" | "barcode" | "nobarcode" | "changed";

export interface ProductFilter {
  search: string;
  chip: Chip;
  categoryId: string | null;
  supplierId: string | null;
  limit: number;
}

export const useLabelState = () => useDataQuery("labelState", {});

export const useLabelProducts = (f: ProductFilter) =>
  useDataQuery("labelProducts", {
    search: f.search,
    chip: f.chip,
    categoryId: f.categoryId ?? undefined,
    supplierId: f.supplierId ?? undefined,
    limit: f.limit,
  });

export const useLabelFilters = () => useDataQuery("labelFilters", {});

// The settings are read by the label engine's own tolerant reader, which keeps what it knows.
export const useLabelSaveSettings = () => useCommand("labelSaveSettings");

export const useLabelGenerateBarcodes = () => useCommand("labelGenerateBarcodes");

// The reads the page makes on demand (adding, scanning, printing), outside the cache.
export function useLabelReads() {
  const client = useDataClient();
  return {
    byIds: (ids: string[]) => client.query("labelProductsByIds", { ids }),
    scan: (code: string) => client.query("labelScan", { code }),
    purchase: (documentId: string) => client.query("labelPurchaseLines", { documentId }),
    // The matches of a search as the list finds them, up to the operation's 400.
    matches: (search: string, chip: Chip) =>
      client.query("labelProducts", { search, chip, limit: 400 }).then((r) => r.rows),
    // The checks of the queue, then its pages.
    pages: async (queue: QueueItem[], design: LabelDesign, start: number, first = false) => {
      const only: Record<string, { serials: string[]; unnamed: number }> = {};
      for (const item of queue) if (item.only) only[item.row.id] = item.only;
      const checks = await client.query("labelChecks", { productIds: queue.map((q) => q.row.id), only });
      return client.query("labelPages", { queue, checks, design, start, first });
    },
  };
}
