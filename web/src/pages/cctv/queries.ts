// The cctv area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import { useMemo } from "react";
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";
import { productDefaultsOf, type CctvProjectView } from "./cctvRules";

export type {
  CctvBillLine,
  CctvEntry,
  CctvItemInput,
  CctvMoveLine,
  CctvPaymentRow,
  CctvProjectInput,
  CctvRow,
  CctvSiteItem,
} from "../../data/operations.generated";

export type CctvPageArgs = Omit<ArgsOf<"cctvPage">, "after" | "limit">;
export const useCctvPage = (args: CctvPageArgs) => usePagedList("cctvPage", args);
export const useCctvCounts = (args: ArgsOf<"cctvCounts">) => useDataQuery("cctvCounts", args);
// The project's answer is loosely declared; the page reads it in the shape the worker writes.
export const useCctvProject = (id: string, enabled = true) => {
  const query = useDataQuery("cctvProject", { id }, { enabled });
  return { ...query, data: query.data as CctvProjectView | undefined };
};
export const useCctvPreview = (id: string) => useDataQuery("cctvPreview", { id });
export const useCctvPayments = (args: Omit<ArgsOf<"cctvPaymentPage">, "after" | "limit">) => usePagedList("cctvPaymentPage", args);
export const useCctvForm = (id: string | null) => useDataQuery("cctvForm", { id });
export const useCctvSerialsInStock = (productId: string) => useDataQuery("editorSerials", { productId, limit: 200 });

export const useCctvCreate = () => useCommand("cctvCreate");
export const useCctvUpdate = () => useCommand("cctvUpdate");
export const useCctvSend = () => useCommand("cctvSend");
export const useCctvReturn = () => useCommand("cctvReturn");
export const useCctvRemaining = () => useCommand("cctvRemaining");
export const useCctvUndo = () => useCommand("cctvUndo");
export const useCctvComplete = () => useCommand("cctvComplete");
export const useCctvCancel = () => useCommand("cctvCancel");
export const useCctvDelete = () => useCommand("cctvDelete");
export const useCctvAdvance = () => useCommand("cctvAdvance");
export const useCctvAdvanceReverse = () => useCommand("cctvAdvanceReverse");

// What a new item takes from its product: the product's taxes and warranty, whether it is a
// service and whether it tracks serial numbers. Asked when an item is added or a plan opens.
export function useCctvReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      productDefaults: async (productId: string) => {
        const form = await client.query("productForm", { id: productId });
        return productDefaultsOf(form.product, form.taxes);
      },
      onHand: async (productId: string) => (await client.query("productStock", { id: productId })).onHand,
      // The serial numbers in stock of a product, and the text of any serial number by its id.
      serialsInStock: (productId: string) => client.query("editorSerials", { productId, limit: 200 }),
      sentPaper: (id: string, entryId: string | null, paper: "A4" | "A5" | "T58" | "T80") =>
        client.query("cctvSentPaper", { id, entryId, paper }),
      sentBlocks: (id: string, entryId: string | null, roll: number) => client.query("cctvSentBlocks", { id, entryId, roll }),
      printers: () => client.query("desktopPrinters", {}),
      serialText: async (id: string) => (await client.query("serialDetail", { id }))?.row.serial ?? null,
    }),
    [client],
  );
}
