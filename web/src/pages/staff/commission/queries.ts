// The commission page's operations, with what each takes and answers. The names come from the
// generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../../data/queryCacheHooks";
import { usePagedList } from "../../../shell/kit/usePagedList";

export type { CommissionInvoice, CommissionRow, CommissionTarget } from "../../../data/operations.generated";
export type CommissionTab = "all" | "unpaid" | "paid";

export const useCommissionList = (tab: CommissionTab) => usePagedList("commissionPage", { tab });

export const useCommissionTotals = (tab: CommissionTab) => useDataQuery("commissionTotals", { tab });

// The issued invoices without a commission of their own, for "Add commission".
export const useCommissionInvoices = (search: string) => usePagedList("commissionInvoices", { search });

// What the editor opens with: an invoice (no line) or one of its lines.
export const useCommissionTarget = (documentId: string, lineId: string | null) =>
  useDataQuery("commissionTarget", { documentId, lineId });

// Saves the invoice's own commission (a line's keeps its own) and makes `target` stand paid.
export const useCommissionSave = () => useCommand("commissionSave");

export const useCommissionDelete = () => useCommand("commissionDelete");
