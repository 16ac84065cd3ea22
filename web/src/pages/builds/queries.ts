// The builds area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type { BuildFilters, BuildRow } from "../../data/operations.generated";

export const useBuildList = (filters: NonNullable<ArgsOf<"buildPage">["filters"]>) =>
  usePagedList("buildPage", { filters });
export const useBuildTotals = (filters: NonNullable<ArgsOf<"buildTotals">["filters"]>) =>
  useDataQuery("buildTotals", { filters });
export const useBuildDetail = (id: string) => useDataQuery("buildDetail", { id });
export const useClientOptions = (search: string, enabled: boolean) =>
  useDataQuery("partyOptions", { kind: "client", search, limit: 50 }, { enabled });

export const useBuildEstimate = () => useCommand("buildEstimate");
export const useBuildSell = () => useCommand("buildSell");
export const useBuildVoidSale = () => useCommand("buildVoidSale");
export const useBuildReturn = () => useCommand("buildReturn");
export const useBuildVoid = () => useCommand("buildVoid");
export const useBuildRestore = () => useCommand("buildRestore");
export const useBuildDelete = () => useCommand("buildDelete");
