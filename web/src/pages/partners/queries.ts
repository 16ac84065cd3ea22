// The partners area's operations as the partner pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { ShareText } from "../../services/chatLink";

export type RuleKind = "full" | "commission" | "profit_share";
export interface ShareRule {
  kind: RuleKind;
  // The shop's share in basis points; 0 for "full".
  bp: number;
}

export interface PartnerRow {
  partnerId: string;
  name: string;
  phone: string | null;
  stockQty: number;
  stockValue: number;
  balance: number;
  lastOn: string | null;
  archived: boolean;
}

export interface PartnerRecord {
  id: string;
  name: string;
  phone: string | null;
  note: string | null;
  rule: ShareRule;
  archivedAt: number | null;
  version: number;
}

export type OpeningWay = "due_to_partner" | "owed_by_partner";
export interface Opening {
  amount: number;
  way: OpeningWay;
  on: string;
}

export type LineKind =
  | "sale"
  | "sale_return"
  | "stock_cost"
  | "stock_back"
  | "expense_paid_by"
  | "expense_charged"
  | "paid_to_partner"
  | "received_from_partner"
  | "opening";

export interface AccountLine {
  on: string;
  kind: LineKind;
  ref: string | null;
  text: string;
  dueToPartner: number;
  owedByPartner: number;
  sourceId: string;
  slipUri: string | null;
}

export interface Account {
  lines: AccountLine[];
  opening: number;
  sales: number;
  shopShare: number;
  costs: number;
  expenses: number;
  paid: number;
  received: number;
  openingEntries: number;
  balance: number;
  unpaidByCustomers: number;
}

export interface HeldProduct {
  productId: string;
  name: string;
  qty: number;
  value: number;
}

export interface PartnerPageData {
  partner: PartnerRecord;
  account: Account;
  stock: HeldProduct[];
  methods: { id: string; name: string }[];
  defaultMethodId: string | null;
  whatsapp: ShareText;
}

export interface PartnerInput {
  name: string;
  phone: string;
  note: string;
  rule: ShareRule;
}

export type SettleWay = "paid_to_partner" | "received_from_partner";
export interface SettleInput {
  partnerId: string;
  amount: number;
  way: SettleWay;
  on: string;
  methodId: string | null;
  note: string;
  slipUri: string | null;
}

export interface StatementFiles {
  html: string;
  // The older Excel page, saved as ".xls".
  excel: string;
  fileBase: string;
}

export const usePartnerList = (search: string, archived: boolean) =>
  useDataQuery<{ rows: PartnerRow[]; hasArchived: boolean }>("partnerList", { search, archived });

export const usePartnerForm = (id: string | null, enabled: boolean) =>
  useDataQuery<{ partner: PartnerRecord | null; opening: Opening | null }>("partnerForm", { id }, { enabled });

export const usePartnerPage = (id: string) => useDataQuery<PartnerPageData | null>("partnerPage", { id });

export const usePartnerSave = () =>
  useCommand<
    string,
    {
      existingId: string | null;
      partner: PartnerInput;
      opening: { amount: number; way: OpeningWay; on: string };
      previous: Opening | null;
    }
  >("partnerSave");

export const usePartnerArchive = () => useCommand<null, { id: string }>("partnerArchive");
export const usePartnerRestore = () => useCommand<null, { id: string }>("partnerRestore");
export const usePartnerSettle = () => useCommand<string, SettleInput>("partnerSettle");
export const usePartnerVoidEntry = () => useCommand<null, { id: string }>("partnerVoidEntry");

// The statement's files, read when the user prints or exports.
export function usePartnerStatementFile() {
  const client = useDataClient();
  return (id: string) => client.query<StatementFiles>("partnerStatementFile", { id });
}
