// The batch and serial operations of the inventory area as the lots pages and the product
// form's serial and batch tabs call them, with what each takes and answers. Quantities are
// in thousandths of a unit and money in minor units, as the worker keeps them.
import type { AnswerOf } from "../../../data/operations";
import { useCommand, useDataQuery } from "../../../data/queryCacheHooks";
import { usePagedList } from "../../../shell/kit/usePagedList";
import type { SerialStatus } from "./lotRules";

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
} from "../../../data/operations.generated";

export type SerialActionKind = "faulty" | "back" | "void" | "writeOff";

// What the tabs read of the product itself.
export interface ProductStock {
  onHand: number;
  avgCost: number;
  unit: string;
}
export interface ProductFormData {
  product: { id: string; name: string; buyRate: number; inventoryEnabled: boolean; trackSerials: boolean; batchMode: string; trackMadeOn: boolean } | null;
}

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

export const useProductStock = (id: string) => useDataQuery<ProductStock>("productStock", { id });
export const useProductFormData = (id: string) => useDataQuery<ProductFormData>("productForm", { id });

// A product's stock with every batch, as the adjust page reads it: what is not in a batch
// is on hand less the batches' stock.
export type BatchedStock = AnswerOf<"adjustStockProduct">;
export const useBatchedStock = (productId: string) => useDataQuery("adjustStockProduct", { productId });
