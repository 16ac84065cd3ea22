// The operations the product pages and the lots pages (batches and serials) call, with what
// each takes and answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Quantity } from "../../data/qty";
import { usePagedList } from "../../shell/kit/usePagedList";
import type { SerialStatus } from "./lots/lotRules";

export type {
  ProductFormData,
  ProductInput,
  ProductListHeader,
  ProductOwner,
  ProductRecord,
  ProductRow,
  ProductStock,
  ProductTax,
  ScanAnswer,
  VariantRow,
} from "../../data/operations.generated";
export type { ProductNamed as Named } from "../../data/operations.generated";
import type { ProductNamed as Named } from "../../data/operations.generated";

export type ProductSort = "name" | "rate";
export type StockChip = "all" | "low" | "out";

export interface ProductListFilter {
  search: string;
  kind: "item" | "service" | null;
  stock: "low" | "out" | null;
  sort: ProductSort;
  owner: string | null;
  archived: boolean;
}

export interface TaxChoice {
  id: string;
  name: string;
  rateBp: number;
  defaultChecked: boolean;
}

export const useProductList = (filter: ProductListFilter) => usePagedList("productList", { ...filter });

export const useProductListHeader = (owner: string | null) => useDataQuery("productListHeader", { owner });

export const useProductForm = (id: string | null) => useDataQuery("productForm", { id });

export const useProductStock = (id: string | null) =>
  useDataQuery("productStock", { id: id ?? "" }, { enabled: id !== null });

// The categories and suppliers a product can name.
export const useProductChoices = () => useDataQuery<{ categories: Named[]; suppliers: Named[] }>("labelFilters", {});

export const useTaxChoices = () => useDataQuery<TaxChoice[]>("taxList", { archived: false });

export const useVariantList = (productId: string) => useDataQuery("variantList", { productId });

export const useProductSave = () => useCommand("productSave");
export const useProductArchive = () => useCommand("productArchive");
export const useAddCategory = () => useCommand("productAddCategory");
export const useNewBarcode = () => useCommand("productNewBarcode");
export const useQuickAdjust = () => useCommand("productQuickAdjust");
export const useMoveToPartner = () =>
  useCommand<null, { productId: string; partnerId: string; qty: Quantity; note: string | null }>("productMoveToPartner");
export const useVariantMake = () => useCommand("variantMake");
export const useVariantSetRates = () => useCommand("variantSetRates");
export const useVariantCopyShared = () => useCommand("variantCopyShared");

// One-off reads: the product of a scanned code, the product using a barcode, a stock position.
export function useProductReads() {
  const client = useDataClient();
  return {
    scan: (code: string) => client.query("productScan", { code }),
    byBarcode: (code: string) => client.query("productByBarcode", { code }),
    stock: (id: string) => client.query("productStock", { id }),
  };
}

// The batch and serial operations of the inventory area as the lots pages and the product
// form's serial and batch tabs call them, with what each takes and answers. Quantities are
// in thousandths of a unit and money in minor units, as the worker keeps them.
export interface BatchRow {
  id: string;
  batchNo: string;
  expiryOn: string | null;
  madeOn: string | null;
  receivedOn: string | null;
  costMinor: number | null;
  qty: number;
  note: string | null;
  partnerId: string | null;
  cursor?: unknown;
}

export interface BatchDetail {
  batch: BatchRow & { productId: string };
  product: { id: string; name: string; batchMode: "off" | "track" | "track_expiry"; trackMadeOn: boolean };
  avgCost: number;
}

export interface BatchPart {
  id: string;
  kind: "move" | "assign";
  qty: number;
  occurredOn: string;
  note: string | null;
  movementKind: string | null;
  documentId: string | null;
  documentNumber: string | null;
  documentType: string | null;
  cursor?: unknown;
}

// A batch named by id, or by number (made when new) with its dates.
export interface BatchEntry {
  batchId?: string;
  batchNo?: string;
  expiryOn?: string | null;
  madeOn?: string | null;
}

export interface SerialRow {
  id: string;
  serial: string;
  status: SerialStatus;
  source: string;
  receivedOn: string | null;
  soldOn: string | null;
  partyId: string | null;
  cctvProjectId: string | null;
  cursor?: unknown;
}

export interface SerialCheck {
  serial: string;
  own: SerialStatus | null;
  elsewhere: string[];
}

export interface SerialEvent {
  id: string;
  kind: "received" | "sold" | "returned" | "faulty" | "voided" | "adjusted_out";
  documentId: string | null;
  documentNumber: string | null;
  documentType: string | null;
  occurredOn: string;
  note: string | null;
}

export interface SerialDetail {
  row: {
    id: string;
    productId: string;
    serial: string;
    status: SerialStatus;
    source: string;
    receivedOn: string | null;
    soldOn: string | null;
    soldDocumentId: string | null;
    soldDocumentNumber: string | null;
    partyId: string | null;
    partyName: string | null;
    cctvProjectId: string | null;
  };
  history: SerialEvent[];
  product: { id: string; name: string; inventoryEnabled: boolean; warrantyValue: number; warrantyUnit: string | null };
  warranty: { startOn: string; endOn: string; periodValue: number; periodUnit: string; ended: boolean } | null;
  claims: { id: string; claimedOn: string; issue: string | null; outcome: string | null; outcomeOn: string | null }[];
}

export interface LookupRow {
  id: string;
  serial: string;
  status: SerialStatus;
  productId: string;
  productName: string;
  documentId: string | null;
  documentNumber: string | null;
  partyName: string | null;
  soldOn: string | null;
  siteNumber: string | null;
}

export type SerialActionKind = "faulty" | "back" | "void" | "writeOff";

export const useBatchDetail = (id: string) => useDataQuery<BatchDetail | null>("batchDetail", { id });
export const useBatchHistory = (batchId: string) => usePagedList<BatchPart>("batchHistory", { batchId });
export const useBatchList = (productId: string, withStock: boolean, search: string) =>
  usePagedList<BatchRow>("batchList", { productId, withStock, search });
export const useBatchUpdate = () =>
  useCommand<null, { id: string; batchNo: string; expiryOn: string | null; madeOn: string | null }>("batchUpdate");
export const useBatchWriteOff = () => useCommand<string, { batchId: string; qty: number; note: string }>("batchWriteOff");
export const useBatchAssign = () =>
  useCommand<string, { productId: string; from: string | null; to: BatchEntry; qty: number }>("batchAssign");
export const useBatchStockIn = () =>
  useCommand<{ batchId: string }, { productId: string; qty: number; unitCost: number; note: string; entry: BatchEntry }>(
    "batchStockIn",
  );

export const useSerialDetail = (id: string) => useDataQuery<SerialDetail | null>("serialDetail", { id });
export const useSerialAction = () => useCommand<null, { id: string; action: SerialActionKind }>("serialAction");
export const useSerialList = (productId: string, status: SerialStatus | null, search: string) =>
  usePagedList<SerialRow>("serialList", { productId, status, search });
export const useSerialRegister = () =>
  useCommand<
    { added: number; duplicates: string[] },
    { productId: string; serials: string[]; receive: { unitCost: number } | null }
  >("serialRegister");

export const useSerialLookup = (text: string, limit: number) =>
  useDataQuery<{ rows: LookupRow[]; more: boolean }>("serialLookup", { text, limit });

// A product's stock with every batch, as the adjust page reads it: what is not in a batch
// is on hand less the batches' stock.
export interface BatchedStock {
  product: { id: string; onHand: number; buyRate: number; expiryRequired: boolean };
  batches: { id: string; batchNo: string; expiryOn: string | null; qty: number }[];
}
export const useBatchedStock = (productId: string) =>
  useDataQuery<BatchedStock | null>("adjustStockProduct", { productId });

// How many of a product's serials are in each state.
export interface SerialCounts {
  inStock: number;
  sold: number;
  faulty: number;
  void: number;
}

export const useSerialCounts = (productId: string) => useDataQuery<SerialCounts>("serialCounts", { productId });

// Each typed serial's state on this product and the other products that hold it.
export const useSerialCheck = (productId: string, serials: string[]) =>
  useDataQuery<SerialCheck[]>("serialCheck", { productId, serials }, { enabled: serials.length > 0 });
