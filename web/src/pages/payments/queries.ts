// The payments area's operations as the payment pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";
import type { ShareText } from "../../services/chatLink";

export type Direction = "in" | "out";
export type PaymentSort = "date" | "voucher" | "client" | "amount";

// What the list's filters send; empty values are left out.
export interface PaymentFilters {
  direction: Direction;
  sort: PaymentSort;
  search?: string;
  methodId?: string;
  // Amount bounds in minor units; 0 or none keeps every amount.
  minAmount?: number;
  maxAmount?: number;
  from?: string;
  to?: string;
}

// One voucher of the list: its rows grouped under one key.
export interface VoucherView {
  key: string;
  paidOn: string;
  partyId: string;
  partyName: string;
  voucherNo: string;
  methodName: string | null;
  note: string | null;
  slipUri: string | null;
  amount: number;
  advance: number;
  documents: { id: string; number: string | null; type: string; amount: number; offset: boolean }[];
  // The total of the voucher's month (date order) or party (client order).
  groupTotal: number | null;
  cursor: unknown;
}

export interface PaymentTotals {
  count: number;
  total: number;
}

// A document the voucher may pay: `open` is its total, `paid` what was paid on it before
// this voucher.
export interface OpenDocument {
  id: string;
  type: string;
  number: string | null;
  issueDate: string;
  open: number;
  paid: number;
  offset: boolean;
}

export interface PaymentFormData {
  party: { id: string; name: string; kind: string; phone: string | null; contactName: string | null };
  direction: Direction;
  voucherNo: string;
  voucher: {
    key: string;
    voucherNo: string;
    amount: number;
    advance: number;
    paidOn: string;
    note: string | null;
    methodId: string | null;
    slipUri: string | null;
    allocations: { documentId: string; amount: number; offset: boolean }[];
  } | null;
  documents: OpenDocument[];
  methods: { id: string; name: string; kind: string }[];
  defaultMethodId: string | null;
  paymentModeEnabled: boolean;
}

export interface VoucherInput {
  amount: number;
  paidOn: string;
  methodId?: string | null;
  note?: string;
  slipUri?: string | null;
  allocations?: { documentId: string; amount: number }[];
}

export interface PartyOption {
  id: string;
  name: string;
  phone: string | null;
  cursor: unknown;
}

const withoutEmpty = (filters: PaymentFilters) =>
  Object.fromEntries(Object.entries(filters).filter(([, v]) => v !== undefined && v !== "" && v !== 0)) as Record<
    string,
    unknown
  >;

export const usePaymentList = (filters: PaymentFilters) => usePagedList<VoucherView>("paymentPage", withoutEmpty(filters));

export const usePaymentTotals = (filters: PaymentFilters) => {
  const { sort: _sort, ...rest } = withoutEmpty(filters);
  return useDataQuery<PaymentTotals>("paymentTotals", rest);
};

// The shop's payment methods not archived, for the list's mode filter.
export const usePaymentMethodOptions = () =>
  useDataQuery("paymentMethodOptions", {});

export const usePaymentForm = (args: { partyId: string } | { key: string }) =>
  useDataQuery<PaymentFormData>("paymentForm", args);

export const usePaymentRecord = () =>
  useCommand<string, { partyId: string; direction: Direction; input: VoucherInput }>("paymentRecord");

export const usePaymentEdit = () => useCommand<string, { key: string; input: VoucherInput }>("paymentEdit");

export const usePaymentDelete = () => useCommand<null, { key: string }>("paymentDelete");

// The party picker: the first matches of a kind by name.
export const usePartyOptions = (kind: "client" | "supplier", search: string) =>
  useDataQuery<{ rows: PartyOption[]; more: boolean }>("partyOptions", { kind, search, limit: 50 });

// A voucher's share text, read when the user asks to send it.
export function usePaymentSummary() {
  const client = useDataClient();
  return (key: string) => client.query<ShareText>("paymentSummary", { key });
}
