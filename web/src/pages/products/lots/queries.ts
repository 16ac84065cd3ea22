// The batch and serial operations of the inventory area as the lots pages and the product
// form's serial and batch tabs call them, with what each takes and answers. Quantities are
// in thousandths of a unit and money in minor units, as the worker keeps them.
import { useCommand, useDataQuery } from "../../../data/queryCacheHooks";
import { usePagedList } from "../../../shell/kit/usePagedList";
import type { SerialStatus } from "./lotRules";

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

// What the tabs read of the product itself.
export interface ProductStock {
  onHand: number;
  avgCost: number;
  unit: string;
}
export interface ProductFormData {
  product: { id: string; name: string; buyRate: number; inventoryEnabled: boolean; trackSerials: boolean; batchMode: string; trackMadeOn: boolean } | null;
}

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

export const useProductStock = (id: string) => useDataQuery("productStock", { id });
export const useProductFormData = (id: string) => useDataQuery("productForm", { id });

// A product's stock with every batch, as the adjust page reads it: what is not in a batch
// is on hand less the batches' stock.
export interface BatchedStock {
  product: { id: string; onHand: number; buyRate: number; expiryRequired: boolean };
  batches: { id: string; batchNo: string; expiryOn: string | null; qty: number }[];
}
export const useBatchedStock = (productId: string) =>
  useDataQuery<BatchedStock | null>("adjustStockProduct", { productId });
