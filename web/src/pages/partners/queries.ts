// The partners area's operations as the partner pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { ArgsOf } from "../../data/operations";
import type { PartnerAccountLine as AccountLine, Opening, ShareRule } from "../../data/operations.generated";

export type {
  HeldProduct,
  Opening,
  PartnerInput,
  PartnerPageData,
  PartnerRecord,
  PartnerRow,
  ShareRule,
  StatementFiles,
} from "../../data/operations.generated";
export type { PartnerAccount as Account, PartnerAccountLine as AccountLine } from "../../data/operations.generated";

export type RuleKind = ShareRule["kind"];
export type OpeningWay = Opening["way"];
export type LineKind = AccountLine["kind"];
export type SettleInput = ArgsOf<"partnerSettle">;
export type SettleWay = "paid_to_partner" | "received_from_partner";

export const usePartnerList = (search: string, archived: boolean) => useDataQuery("partnerList", { search, archived });

export const usePartnerForm = (id: string | null, enabled: boolean) => useDataQuery("partnerForm", { id }, { enabled });

export const usePartnerPage = (id: string) => useDataQuery("partnerPage", { id });

export const usePartnerSave = () => useCommand("partnerSave");
export const usePartnerArchive = () => useCommand("partnerArchive");
export const usePartnerRestore = () => useCommand("partnerRestore");
export const usePartnerSettle = () => useCommand("partnerSettle");
export const usePartnerVoidEntry = () => useCommand("partnerVoidEntry");

// The statement's files, read when the user prints or exports.
export function usePartnerStatementFile() {
  const client = useDataClient();
  return (id: string) => client.query("partnerStatementFile", { id });
}
