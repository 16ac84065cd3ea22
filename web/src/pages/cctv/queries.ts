// The cctv area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";
import type { CctvProjectView } from "./cctvRules";

export type {
  CctvBillLine,
  CctvEntry,
  CctvItemInput,
  CctvMoveLine,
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
