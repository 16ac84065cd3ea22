// The payments area's operations as the payment pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type Direction = "in" | "out";
export type PaymentSort = "date" | "voucher" | "client" | "amount";

// What the list's filters send; empty values are left out. Amount bounds are in minor
// units; 0 or none keeps every amount.
export type PaymentFilters = ArgsOf<"paymentTotals"> & { direction: Direction; sort: PaymentSort };

export type { OpenDocument, PaymentFormData, PaymentTotals, VoucherView } from "../../data/operations.generated";
export type { PaymentInput as VoucherInput } from "../../data/operations.generated";
export type { PartyOption } from "../../data/operations.generated";

const withoutEmpty = (filters: PaymentFilters): PaymentFilters =>
  Object.fromEntries(Object.entries(filters).filter(([, v]) => v !== undefined && v !== "" && v !== 0)) as PaymentFilters;

export const usePaymentList = (filters: PaymentFilters) => usePagedList("paymentPage", withoutEmpty(filters));

export const usePaymentTotals = (filters: PaymentFilters) => {
  const { sort: _sort, ...rest } = withoutEmpty(filters);
  return useDataQuery("paymentTotals", rest);
};

// The shop's payment methods not archived, for the list's mode filter.
export const usePaymentMethodOptions = () =>
  useDataQuery("paymentMethodOptions", {});

export const usePaymentForm = (args: { partyId: string } | { key: string }) => useDataQuery("paymentForm", args);

export const usePaymentRecord = () => useCommand("paymentRecord");

export const usePaymentEdit = () => useCommand("paymentEdit");

export const usePaymentDelete = () => useCommand("paymentDelete");

// The party picker: the first matches of a kind by name.
export const usePartyOptions = (kind: "client" | "supplier", search: string) =>
  useDataQuery("partyOptions", { kind, search, limit: 50 });

// A voucher's share text, read when the user asks to send it.
export function usePaymentSummary() {
  const client = useDataClient();
  return (key: string) => client.query("paymentSummary", { key });
}

// --- Credit notes ---------------------------------------------------------------------------

export type CreditNoteSort = "date" | "amount" | "client";
export type CreditNoteMade = "all" | "client" | "return";
export type { CreditAdjustForm, CreditAdjustInvoice, CreditNoteRow } from "../../data/operations.generated";
export type CreditNoteFilters = ArgsOf<"creditNoteTotals"> & { sort: CreditNoteSort };

const creditFilters = (filters: CreditNoteFilters): CreditNoteFilters =>
  Object.fromEntries(Object.entries(filters).filter(([, v]) => v !== undefined && v !== "" && v !== null)) as CreditNoteFilters;

export const useCreditNoteList = (filters: CreditNoteFilters) => usePagedList("creditNotePage", creditFilters(filters));

export const useCreditNoteTotals = (filters: CreditNoteFilters) => {
  const { sort: _sort, ...rest } = creditFilters(filters);
  return useDataQuery("creditNoteTotals", rest);
};

export const useCreditNoteParties = () => useDataQuery("creditNoteParties", {});

export const useCreditAdjustForm = (id: string) => useDataQuery("creditNoteAdjustForm", { id });

export const useCreditNoteAllocate = () => useCommand("creditNoteAllocate");

export const useCreditNoteRefund = () => useCommand("creditNoteRefund");

export const useCreditNoteCancel = () => useCommand("creditNoteCancel");

export const useCreditAllocationReverse = () => useCommand("creditAllocationReverse");
