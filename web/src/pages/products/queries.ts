// The operations the product pages and the lots pages (batches and serials) call, with what
// each takes and answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";
import { usePagedList } from "../../shell/kit/usePagedList";
import type { SerialStatus } from "./lots/lotRules";

export interface ProductOwner {
  partnerId: string | null;
  name: string | null;
  qty: Quantity;
}

// A row of the product list.
export interface ProductRow {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  unit: string;
  saleRate: Money;
  buyRate: Money;
  kind: "item" | "service";
  categoryId: string | null;
  categoryName: string | null;
  brand: string | null;
  model: string | null;
  description: string | null;
  warrantyValue: number;
  warrantyUnit: string;
  imageUri: string | null;
  inventoryEnabled: boolean;
  minStock: Quantity;
  trackSerials: boolean;
  batchMode: string;
  parentProductId: string | null;
  partnerId: string | null;
  archived: boolean;
  variantCount: number;
  onHand: Quantity | null;
  owners?: ProductOwner[];
  cursor: unknown;
}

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

export interface ProductListHeader {
  summary: { items: number; inStock: number; value: Money; low: number; out: number };
  flags: { archived: boolean; partners: boolean };
  partners: { id: string; name: string }[];
}

// The stored product as its form reads it.
export interface ProductRecord {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  unit: string;
  saleRate: Money;
  buyRate: Money;
  inventoryEnabled: boolean;
  allowFraction: boolean;
  minStock: Quantity;
  openingQty: Quantity;
  openingCost: Money;
  openingDate: string | null;
  categoryId: string | null;
  supplierId: string | null;
  description: string | null;
  imageUri: string | null;
  brand: string | null;
  model: string | null;
  specs: string | null;
  warrantyValue: number;
  warrantyUnit: string;
  trackSerials: boolean;
  batchMode: string;
  trackMadeOn: boolean;
  parentProductId: string | null;
  variantSize: string | null;
  variantColour: string | null;
  kind: "item" | "service";
  commissionBp: number;
  partnerId: string | null;
  archivedAt: number | string | null;
  version: number;
}

export interface ProductTax {
  taxId: string;
  rateBp: number;
}

export interface ProductFormData {
  product: ProductRecord | null;
  taxes: ProductTax[];
  fields: string[];
  openingLocked: boolean;
  variantCount: number;
}

export interface ProductStock {
  onHand: Quantity;
  avgCost: Money;
  value: Money;
  minStock: Quantity;
  unit: string;
  partnerId: string | null;
  allowNegative: boolean;
}

export interface VariantRow {
  id: string;
  name: string;
  variantSize: string | null;
  variantColour: string | null;
  code: string | null;
  barcode: string | null;
  unit: string;
  saleRate: Money;
  buyRate: Money;
  inventoryEnabled: boolean;
  onHand: Quantity;
}

export interface TaxChoice {
  id: string;
  name: string;
  rateBp: number;
  defaultChecked: boolean;
}

export interface Named {
  id: string;
  name: string;
}

export type ScanAnswer =
  | { kind: "open"; id: string; variants: boolean }
  | { kind: "ambiguous"; text: string; search: string | null; ids: string[] }
  | { kind: "unknown" | "empty"; code: string };

// What a save sends: the form's fields, its taxes and, on a new product, its opening batch.
export type ProductInput = Partial<Omit<ProductRecord, "id" | "archivedAt" | "version" | "parentProductId" | "variantSize" | "variantColour">> & {
  taxes?: ProductTax[];
  openingBatch?: { batchNo: string; expiryOn: string | null } | null;
};

export const useProductList = (filter: ProductListFilter) => usePagedList<ProductRow>("productList", { ...filter });

export const useProductListHeader = (owner: string | null) => useDataQuery<ProductListHeader>("productListHeader", { owner });

export const useProductForm = (id: string | null) => useDataQuery<ProductFormData>("productForm", { id });

export const useProductStock = (id: string | null) =>
  useDataQuery<ProductStock>("productStock", { id }, { enabled: id !== null });

// The categories and suppliers a product can name.
export const useProductChoices = () => useDataQuery<{ categories: Named[]; suppliers: Named[] }>("labelFilters", {});

export const useTaxChoices = () => useDataQuery<TaxChoice[]>("taxList", { archived: false });

export const useVariantList = (productId: string) => useDataQuery<VariantRow[]>("variantList", { productId });

export const useProductSave = () => useCommand<{ id: string }, { id: string | null; input: ProductInput }>("productSave");
export const useProductArchive = () => useCommand<null, { id: string; disableInventory: boolean }>("productArchive");
export const useAddCategory = () => useCommand<Named, { name: string }>("productAddCategory");
export const useNewBarcode = () => useCommand<string, Record<string, never>>("productNewBarcode");
export const useQuickAdjust = () =>
  useCommand<null, { productId: string; qty: Quantity; unitCost: Money | null; partnerId: string | null; note: string | null }>("productQuickAdjust");
export const useMoveToPartner = () =>
  useCommand<null, { productId: string; partnerId: string; qty: Quantity; note: string | null }>("productMoveToPartner");
export const useVariantMake = () => useCommand<{ made: number }, { productId: string; sizes: string[]; colours: string[] }>("variantMake");
export const useVariantSetRates = () =>
  useCommand<null, { productId: string; ids: string[]; saleRate: Money | null; buyRate: Money | null }>("variantSetRates");
export const useVariantCopyShared = () => useCommand<{ copied: number }, { productId: string }>("variantCopyShared");

// One-off reads: the product of a scanned code, the product using a barcode, a stock position.
export function useProductReads() {
  const client = useDataClient();
  return {
    scan: (code: string) => client.query<ScanAnswer>("productScan", { code }),
    byBarcode: (code: string) => client.query<Named | null>("productByBarcode", { code }),
    stock: (id: string) => client.query<ProductStock>("productStock", { id }),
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
