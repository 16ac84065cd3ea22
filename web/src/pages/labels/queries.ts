// The labels area's operations as the labels page calls them. Money is in minor units,
// stock in thousandths; the label engine (layout, paging, page HTML) runs in the worker.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { PurchaseLines } from "./labelLink";

export interface LabelRow {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  rate: number;
  onHand: number | null;
  variant: string;
  trackSerials: boolean;
  category: string | null;
  createdAt: number;
  updatedAt: number;
  warrantyValue: number;
  warrantyUnit: string;
}

export interface QueueItem {
  row: LabelRow;
  copies: number;
  // The warranty its labels show instead of the product's.
  warranty?: { value: number; unit: string };
  only?: { serials: string[]; unnamed: number };
  purchase?: string;
}

export interface Geometry {
  kind: "roll" | "sheet";
  labelW: number;
  labelH: number;
  columns: number;
  rows: number;
  gapX: number;
  gapY: number;
  marginLeft: number;
  marginTop: number;
  pageW: number;
  pageH: number;
}

export interface LabelDesign {
  preset: string;
  custom: Geometry;
  showShop: boolean;
  showName: boolean;
  nameLines: 1 | 2;
  showCode: boolean;
  showPrice: boolean;
  currency: boolean;
  boldPrice: boolean;
  showBarcode: boolean;
  barcode: "auto" | "code128";
  showBarcodeText: boolean;
  showVariant: boolean;
  showDate: boolean;
  showWarranty: boolean;
  warrantyPosition: "side" | "under";
  extraLine: string;
  align: "left" | "center" | "right";
  fontScale: number;
  rotate: boolean;
  mirror: boolean;
}

export interface LabelJob {
  at: number;
  size: string;
  total: number;
  items: { id: string; name: string; copies: number; purchase?: string }[];
}

export interface LabelSettings {
  design: LabelDesign;
  templates: { id: string; name: string; design: LabelDesign }[];
  defaultTemplate: string | null;
  history: LabelJob[];
  lastPrintedAt: number | null;
  printer: string | null;
}

export interface LabelProblem {
  kind: "unnamed" | "taken" | "unencodable" | "narrow" | "short" | "none" | "codeTaken" | "codeUnencodable";
  name: string;
  n?: number;
  code?: string;
  serials?: string[];
  more?: number;
}

export interface LabelPages {
  html: string;
  pageMm: { width: number; height: number };
  pages: number;
  labels: number;
  fill: number;
  size: string;
  problems: LabelProblem[];
  warnings: string[];
}

export type Chip = "all" | "low" | "recent" | "barcode" | "nobarcode" | "changed";

export interface ProductFilter {
  search: string;
  chip: Chip;
  categoryId: string | null;
  supplierId: string | null;
  limit: number;
}

export interface LabelChecks {
  units: Record<string, { serials: string[]; unnamed: number; taken: string[] }>;
  codeTaken: string[];
}

export const useLabelState = () =>
  useDataQuery<{ settings: LabelSettings; shop: { name: string; currency: string }; presets: { id: string; name: string }[] }>("labelState", {});

export const useLabelProducts = (f: ProductFilter) =>
  useDataQuery<{ rows: LabelRow[]; total: number; more: boolean; ids: string[] }>("labelProducts", {
    search: f.search,
    chip: f.chip,
    categoryId: f.categoryId ?? undefined,
    supplierId: f.supplierId ?? undefined,
    limit: f.limit,
  });

export const useLabelFilters = () =>
  useDataQuery<{ categories: { id: string; name: string }[]; suppliers: { id: string; name: string }[] }>("labelFilters", {});

export const useLabelSaveSettings = () => useCommand<LabelSettings, { settings: LabelSettings }>("labelSaveSettings");

export const useLabelGenerateBarcodes = () => useCommand<{ id: string; barcode: string }[], { ids: string[] }>("labelGenerateBarcodes");

// The reads the page makes on demand (adding, scanning, printing), outside the cache.
export function useLabelReads() {
  const client = useDataClient();
  return {
    byIds: (ids: string[]) => client.query<LabelRow[]>("labelProductsByIds", { ids }),
    scan: (code: string) =>
      client.query<{ kind: "row"; row: LabelRow } | { kind: "ambiguous"; text: string; search: string } | { kind: "unknown" }>(
        "labelScan",
        { code },
      ),
    purchase: (documentId: string) => client.query<PurchaseLines>("labelPurchaseLines", { documentId }),
    // The matches of a search as the list finds them, up to the operation's 400.
    matches: (search: string, chip: Chip) =>
      client.query<{ rows: LabelRow[] }>("labelProducts", { search, chip, limit: 400 }).then((r) => r.rows),
    // The checks of the queue, then its pages.
    pages: async (queue: QueueItem[], design: LabelDesign, start: number, first = false) => {
      const only: Record<string, { serials: string[]; unnamed: number }> = {};
      for (const item of queue) if (item.only) only[item.row.id] = item.only;
      const checks = await client.query<LabelChecks>("labelChecks", { productIds: queue.map((q) => q.row.id), only });
      return client.query<LabelPages>("labelPages", { queue, checks, design, start, first });
    },
  };
}
