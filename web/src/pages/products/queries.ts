// The products area's operations as the product pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";
import { usePagedList } from "../../shell/kit/usePagedList";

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
  useCommand("productMoveToPartner");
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
