// What the lines of the editor ask the worker: product look-ups and scans, the stock and
// owners of the products on the lines, serial numbers and batches.
import type { Money } from "../../../../data/money";
import type { Quantity } from "../../../../data/qty";
import { useDataQuery } from "../../../../data/queryCacheHooks";

export interface EditorProduct {
  id: string;
  name: string;
  code: string | null;
  barcode?: string | null;
  unit: string | null;
  kind: "item" | "service";
  saleRate: Money;
  buyRate: Money | null;
  commissionBp: number;
  inventoryEnabled: boolean;
  onHand: Quantity;
  minStock?: Quantity;
  variantParent: boolean;
  ownerPartnerId: string | null;
  trackSerials: boolean;
  batchMode: "off" | "track" | "track_expiry";
  trackMadeOn: boolean;
  owners?: { partnerId: string | null; name: string | null; available: Quantity }[];
}

export type ScanAnswer =
  | { kind: "empty" }
  | { kind: "unknown"; code: string }
  | { kind: "variants"; parent: EditorProduct }
  | { kind: "refuse"; text: string }
  | { kind: "ambiguous"; text: string; search: string | null; ids: string[] }
  | { kind: "unit"; product: EditorProduct; unit: { id: string; serial: string } }
  | { kind: "add"; product: EditorProduct };

export interface LineStock {
  inventoryEnabled: boolean;
  onHand: Quantity;
  unit: string | null;
  minStock: Quantity;
}

export interface OwnerLot {
  partnerId: string | null;
  name: string | null;
  slot?: number;
  available: Quantity;
  since?: string | null;
  unitCost?: Money;
}

export interface SerialRow {
  id: string;
  serial: string;
}

export type FoundSerial = SerialRow | { refused: string } | null;

export interface BatchRow {
  batchId: string;
  batchNo: string;
  expiryOn: string | null;
  available: Quantity;
  expired: boolean;
}

export const useLineStock = (ids: string[], enabled: boolean) =>
  useDataQuery<Record<string, LineStock>>("editorLineStock", { ids }, { enabled: enabled && ids.length > 0 });

export const useLineOwners = (ids: string[]) =>
  useDataQuery<Record<string, OwnerLot[]>>("editorLineOwners", { ids }, { enabled: ids.length > 0 });

export const useEditorProduct = (id: string | null | undefined) =>
  useDataQuery<EditorProduct | null>("editorProduct", { id }, { enabled: !!id });

export const useVariants = (parentId: string | null) =>
  useDataQuery<EditorProduct[]>("editorVariants", { parentId }, { enabled: parentId !== null });

export const useSerials = (productId: string, search: string) =>
  useDataQuery<{ rows: SerialRow[]; more: boolean }>("editorSerials", { productId, search, limit: 50 });

export const useBatches = (productId: string) =>
  useDataQuery<{ rows: BatchRow[]; more: boolean }>("editorBatches", {
    productId,
    search: "",
    withStock: true,
    limit: 50,
  });
