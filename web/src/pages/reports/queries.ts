// The report pages' operations: the report-query wrapper, the filter dialogs, the saved
// preferences and the filter options; files go through the export service.
import { useMemo } from "react";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { ArgsOf } from "../../data/operations";
import type { ReportFiles } from "../../services/queries";

export type { ReportAnswer, ReportCompare, CompareFigure, ReportSpecAnswer, ReportDoc, ReportRow, ReportColumn } from "../../data/operations.generated";
export type ReportQueryArgs = ArgsOf<"reportQuery">;

export const useReportQuery = (args: ReportQueryArgs, enabled = true) => useDataQuery("reportQuery", args, { enabled });
export const useReportSpec = (id: number, enabled: boolean) => useDataQuery("reportSpec", { id }, { enabled });
export const useReportPrefs = (id: number) => useDataQuery("reportPrefs", { id });
export const useReportPrefSave = () => useCommand("reportPrefSave");
export const useReportFilterOptions = (key: string, enabled: boolean) => useDataQuery("reportFilterOptions", { key }, { enabled });

/** The data client as the export service takes it. */
export function useReportFiles(): ReportFiles {
  const client = useDataClient();
  return useMemo(() => ({ query: (name, args) => client.query(name, args) }), [client]);
}
