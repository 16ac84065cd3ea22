// What the till asks the worker: its setup, the next number, the product grid, the cart's
// stock and tracking. The checkout itself is a command sent by the page.
import { useDataQuery, usePagedQuery } from "../../data/queryCacheHooks";
import type { TillKind } from "./tillRules";

export type { CartTracking, GridProduct, TillSetup, TillTax } from "../../data/operations.generated";

export const useTillSetup = () => useDataQuery("posSetup", {});

export const useTillNumber = (kind: TillKind) => useDataQuery("posNumber", { kind });

// `all`: every product whatever its category; else the category's (none: the uncategorised).
export const useGridProducts = (search: string, categoryId: string | null, all = false) =>
  usePagedQuery("posProducts", { search, categoryId, all });

export const useCartStock = (productIds: string[]) =>
  useDataQuery("posCartStock", { productIds }, { enabled: productIds.length > 0 });

export const useCartTracking = (productIds: string[]) =>
  useDataQuery("posCartTracking", { productIds }, { enabled: productIds.length > 0 });
