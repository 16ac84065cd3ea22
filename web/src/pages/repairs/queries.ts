// The repairs area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import { useMemo } from "react";
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type {
  RepairAdvanceRow,
  RepairEvent,
  RepairInput,
  RepairRecord,
  RepairRow,
  RepairStaffMember,
  RepairStatus,
} from "../../data/operations.generated";

export type RepairPageArgs = Omit<ArgsOf<"repairPage">, "after" | "limit">;
export const useRepairPage = (args: RepairPageArgs) => usePagedList("repairPage", args);
export const useRepairCounts = (args: ArgsOf<"repairCounts">) => useDataQuery("repairCounts", args);
export const useRepairJob = (id: string) => useDataQuery("repairJob", { id });
export const useRepairForm = (id: string | null) => useDataQuery("repairForm", { id });
export const useRepairStaffList = () => useDataQuery("repairStaff", {});

export const useRepairCreate = () => useCommand("repairCreate");
export const useRepairUpdate = () => useCommand("repairUpdate");
export const useRepairStatus = () => useCommand("repairStatus");
export const useRepairAdvance = () => useCommand("repairAdvance");
export const useRepairAdvanceReverse = () => useCommand("repairAdvanceReverse");
export const useRepairInvoice = () => useCommand("repairInvoice");
export const useRepairDelete = () => useCommand("repairDelete");
export const useRepairQuickClient = () => useCommand("partyCreate");

// The reads of printing and of the scanner, asked when needed rather than kept in the cache.
export function useRepairReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      paper: (id: string, doc: "receipt" | "jobcard", paper: "A4" | "A5" | "T58" | "T80") =>
        client.query("repairPaper", { id, doc, paper }),
      blocks: (id: string, doc: "receipt" | "jobcard" | "sticker", roll: number) =>
        client.query("repairBlocks", { id, doc, roll }),
      sticker: (id: string) => client.query("repairSticker", { id }),
      byNumber: (code: string) => client.query("repairByNumber", { code }),
      printers: () => client.query("desktopPrinters", {}),
    }),
    [client],
  );
}
