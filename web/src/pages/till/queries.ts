// What the till asks the worker: its setup, the next number, the product grid, the cart's
// stock and tracking. The checkout itself is a command sent by the page.
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";
import { useDataQuery, usePagedQuery } from "../../data/queryCacheHooks";
import type { TillKind } from "./tillRules";

export interface TillTax {
  id: string;
  name: string;
  rate: number;
  inclusive: boolean;
  withholding: boolean;
  defaultChecked: boolean;
}

export interface TillSetup {
  walkInId: string | null;
  number: string;
  taxes: TillTax[];
  categories: { id: string; name: string }[];
  anyProduct: boolean;
  posMode: boolean;
}

export interface GridProduct {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  unit: string;
  saleRate: Money;
  kind: "item" | "service";
  inventoryEnabled: boolean;
  onHand: Quantity;
  minStock: Quantity;
  categoryName: string | null;
  picture: string | null;
  cursor?: unknown;
}

export interface CartTracking {
  trackSerials: boolean;
  batchMode: "off" | "track" | "track_expiry";
  trackMadeOn: boolean;
}

export const GRID_PAGE = 40;

export const useTillSetup = () => useDataQuery<TillSetup>("posSetup", {});

export const useTillNumber = (kind: TillKind) => useDataQuery<string>("posNumber", { kind });

// `all`: every product whatever its category; else the category's (none: the uncategorised).
export const useGridProducts = (search: string, categoryId: string | null, all = false) =>
  usePagedQuery<GridProduct>("posProducts", { search, categoryId, all, limit: GRID_PAGE });

export const useCartStock = (productIds: string[]) =>
  useDataQuery<Record<string, { onHand: Quantity; unit: string }>>(
    "posCartStock",
    { productIds },
    { enabled: productIds.length > 0 },
  );

export const useCartTracking = (productIds: string[]) =>
  useDataQuery<Record<string, CartTracking>>("posCartTracking", { productIds }, { enabled: productIds.length > 0 });
