// What the till asks the worker: its setup, the next number, the product grid, the cart's
// stock and tracking, the chosen client's card; the look-ups of a scanned or picked product,
// the sale itself and its receipt, and the PC's printers.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState } from "react";
import type { ArgsOf, QueryName } from "../../data/operations";
import { queryKey } from "../../data/queryCache";
import { useDataClient, useDataQuery, usePagedQuery } from "../../data/queryCacheHooks";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import type { EditorProduct, PartyCard, ScanAnswer } from "../documents/public";
import type { TillKind } from "./tillRules";

import type { TillSetup } from "../../data/operations.generated";
export type { CartTracking, GridProduct, TillSetup, TillTax } from "../../data/operations.generated";

// `held`: not read again while a sale is being saved (useSaleHold).
export const useTillSetup = (held = false) => useDataQuery("posSetup", {}, { enabled: !held });

export const useTillNumber = (kind: TillKind, held = false) => useDataQuery("posNumber", { kind }, { enabled: !held });

// `all`: every product whatever its category; else the category's (none: the uncategorised).
// Pages of PAGE_SIZE products, as every paged list.
export const useGridProducts = (search: string, categoryId: string | null, all = false) =>
  usePagedQuery("posProducts", { search, categoryId, all });

export const useCartStock = (productIds: string[], held = false) =>
  useDataQuery("posCartStock", { productIds }, { enabled: productIds.length > 0 && !held });

export const useCartTracking = (productIds: string[]) =>
  useDataQuery("posCartTracking", { productIds }, { enabled: productIds.length > 0 });

// An empty answer (a client gone since) leaves the card empty.
export const useClientCard = (id: string | null) => useDataQuery("editorPartyCard", { id }, { enabled: id !== null });

// The draft goes as the document's input, without the shop: the worker names its own.
export type CheckoutArgs = ArgsOf<"posCheckout">;

// The reads and writes the till makes at a moment of its own rather than on drawing; one
// object for as long as the data client lasts.
export function useTillCalls() {
  const client = useDataClient();
  return useMemo(() => ({
    product: (id: string) => client.query("editorProduct", { id }),
    scan: (code: string) => client.query("editorScan", { code, use: "sell" }),
    // The first products a search text finds; `limit` 2 tells one from several.
    find: (search: string, limit: number) =>
      client.query("posProducts", { search, categoryId: null, limit }),
    checkout: (args: CheckoutArgs) => client.command("posCheckout", args),
    billBlocks: (id: string) => client.query("billBlocks", { id }),
    billHtml: (id: string) => client.query("billHtml", { id }),
    desktopPrinters: () => client.query("desktopPrinters", {}),
    saveDesktopPrinters: (printers: DesktopPrinters) => client.command("saveDesktopPrinters", printers),
  }), [client]);
}

// A sale's own answer makes the till's reads fresh: it names the next number (posNumber's, and
// posSetup's for invoices), and the cart whose stock was shown is thrown away. So those reads
// are held while a sale is being saved, and the change it announces reads none of them again:
// the answer fills the number. A change announced meanwhile by anything else still has its
// reads made once the sale is done.
export function useSaleHold(kind: TillKind) {
  const client = useDataClient();
  const cache = useQueryClient();
  const [held, setHeld] = useState(false);
  // The topics of each change heard while a sale is being saved; null between sales.
  const heard = useRef<string[][] | null>(null);
  useEffect(() => client.onChanged((topics) => void heard.current?.push(topics)), [client]);

  return {
    held,
    hold: () => {
      heard.current = [];
      setHeld(true);
    },
    // `next`: the saved sale's answer; null when it was not saved.
    release: (next: string | null) => {
      const changes = heard.current ?? [];
      heard.current = null;
      if (next !== null) {
        // The sale's own change comes just before its answer, so it is the last one heard.
        const others = new Set(changes.slice(0, -1).flat());
        const fill = (name: QueryName, args: unknown, update: (old: unknown) => unknown) => {
          if (!client.topicsOf(name).some((t) => others.has(t))) cache.setQueryData(queryKey(name, args), update);
        };
        fill("posNumber", { kind }, () => next);
        if (kind === "invoice") fill("posSetup", {}, (old) => old && { ...(old as TillSetup), number: next });
      }
      setHeld(false);
    },
  };
}

export type SaleHold = ReturnType<typeof useSaleHold>;
