// What the till asks the worker: its setup, the next number, the product grid, the cart's
// stock and tracking, the chosen client's card; the look-ups of a scanned or picked product,
// the sale itself and its receipt, and the PC's printers.
import { useMemo } from "react";
import type { ArgsOf } from "../../data/operations";
import { useDataClient, useDataQuery, usePagedQuery } from "../../data/queryCacheHooks";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import type { EditorProduct, PartyCard, ScanAnswer } from "../documents/public";
import type { TillKind } from "./tillRules";

export type { CartTracking, GridProduct, TillSetup, TillTax } from "../../data/operations.generated";

export const useTillSetup = () => useDataQuery("posSetup", {});

export const useTillNumber = (kind: TillKind) => useDataQuery("posNumber", { kind });

// `all`: every product whatever its category; else the category's (none: the uncategorised).
// Pages of PAGE_SIZE products, as every paged list.
export const useGridProducts = (search: string, categoryId: string | null, all = false) =>
  usePagedQuery("posProducts", { search, categoryId, all });

export const useCartStock = (productIds: string[]) =>
  useDataQuery("posCartStock", { productIds }, { enabled: productIds.length > 0 });

export const useCartTracking = (productIds: string[]) =>
  useDataQuery("posCartTracking", { productIds }, { enabled: productIds.length > 0 });

// An empty answer (a client gone since) leaves the card empty.
export const useClientCard = (id: string | null) =>
  useDataQuery<PartyCard | null>("editorPartyCard", { id }, { enabled: id !== null });

// The draft goes as the document's input, without the shop: the worker names its own.
export type CheckoutArgs = ArgsOf<"posCheckout">;

// The reads and writes the till makes at a moment of its own rather than on drawing; one
// object for as long as the data client lasts.
export function useTillCalls() {
  const client = useDataClient();
  return useMemo(() => ({
    product: (id: string) => client.query<EditorProduct | null>("editorProduct", { id }),
    scan: (code: string) => client.query<ScanAnswer>("editorScan", { code, use: "sell" }),
    // The first products a search text finds; `limit` 2 tells one from several.
    find: (search: string, limit: number) =>
      client.query("posProducts", { search, categoryId: null, limit }),
    checkout: (args: CheckoutArgs) => client.command("posCheckout", args),
    billBlocks: (id: string) => client.query<unknown[]>("billBlocks", { id }),
    billHtml: (id: string) => client.query<{ html: string }>("billHtml", { id }),
    desktopPrinters: () => client.query("desktopPrinters", {}),
    saveDesktopPrinters: (printers: DesktopPrinters) => client.command("saveDesktopPrinters", printers),
  }), [client]);
}
