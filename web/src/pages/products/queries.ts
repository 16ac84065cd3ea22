// The products area's operations as the product pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Quantity } from "../../data/qty";
import { usePagedList } from "../../shell/kit/usePagedList";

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
