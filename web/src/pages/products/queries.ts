// The operations the product pages and the lots pages (batches and serials) call, with what
// each takes and answers. The names come from the generated operation list; no page names one itself.
import type { AnswerOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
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
export const useMoveToPartner = () => useCommand("productMoveToPartner");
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
export type {
  BatchDetail,
  BatchEntry,
  BatchPart,
  BatchRow,
  LookupRow,
  SerialCheck,
  SerialCounts,
  SerialDetail,
  SerialEvent,
  SerialListRow as SerialRow,
} from "../../data/operations.generated";

export type SerialActionKind = "faulty" | "back" | "void" | "writeOff";

export const useBatchDetail = (id: string) => useDataQuery("batchDetail", { id });
export const useBatchHistory = (batchId: string) => usePagedList("batchHistory", { batchId });
export const useBatchList = (productId: string, withStock: boolean, search: string) =>
  usePagedList("batchList", { productId, withStock, search });
export const useBatchUpdate = () => useCommand("batchUpdate");
export const useBatchWriteOff = () => useCommand("batchWriteOff");
export const useBatchAssign = () => useCommand("batchAssign");
export const useBatchStockIn = () => useCommand("batchStockIn");

export const useSerialDetail = (id: string) => useDataQuery("serialDetail", { id });
export const useSerialAction = () => useCommand("serialAction");
export const useSerialList = (productId: string, status: SerialStatus | null, search: string) =>
  usePagedList("serialList", { productId, status, search });
export const useSerialRegister = () => useCommand("serialRegister");

export const useSerialLookup = (text: string, limit: number) => useDataQuery("serialLookup", { text, limit });

// A product's stock with every batch, as the adjust page reads it: what is not in a batch
// is on hand less the batches' stock.
export type BatchedStock = AnswerOf<"adjustStockProduct">;
export const useBatchedStock = (productId: string) => useDataQuery("adjustStockProduct", { productId });

// How many of a product's serials are in each state.
export const useSerialCounts = (productId: string) => useDataQuery("serialCounts", { productId });

// Each typed serial's state on this product and the other products that hold it.
export const useSerialCheck = (productId: string, serials: string[]) =>
  useDataQuery("serialCheck", { productId, serials }, { enabled: serials.length > 0 });
