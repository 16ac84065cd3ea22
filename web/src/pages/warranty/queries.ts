// The warranty area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import { usePagedList } from "../../shell/kit/usePagedList";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";

export type {
  ClaimDetail,
  ClaimRow,
  CoverRow,
  SupplierClaimDetail,
  SupplierClaimRow,
  SupplierClaimForm,
} from "../../data/operations.generated";

export const useClaimFind = (args: { state: "under" | "ended"; search: string; partyId: string | null; documentId: string | null }) =>
  useDataQuery("claimFind", { ...args, limit: 100 });
export const useClaimInvoiceOptions = (search: string, partyId: string | null) =>
  useDataQuery("claimInvoiceOptions", { search, partyId });
export const useClaimCover = (id: string) => useDataQuery("claimCover", { id }, { enabled: id !== "" });
export const useClaimReplacements = (productId: string, search: string) =>
  usePagedList("claimReplacements", { productId, search });
export const useClaimPage = (outcome: "all" | "open" | "closed", search: string) =>
  usePagedList("claimPage", { outcome, filters: { search } });
export const useClaimCounts = (search: string) => useDataQuery("claimCounts", { filters: { search } });
export const useClaimDetail = (id: string) => useDataQuery("claimDetail", { id });

export const useClaimOpen = () => useCommand("claimOpen");
export const useClaimResolve = () => useCommand("claimResolve");
export const useClaimNote = () => useCommand("claimNote");
export const useClaimRefundStart = () => useCommand("claimRefundStart");

export const useSupplierClaimPage = (tab: "all" | "open" | "closed", search: string) =>
  usePagedList("supplierClaimPage", { tab, search });
export const useSupplierClaimDetail = (id: string) => useDataQuery("supplierClaimDetail", { id });
export const useSupplierClaimForm = (productId: string | null, serialId: string | null, claimId: string | null) =>
  useDataQuery("supplierClaimForm", { productId: productId ?? "", serialId, claimId }, { enabled: productId !== null });
export const useSupplierClaimUnits = (productId: string | null, search: string) =>
  usePagedList("supplierClaimUnits", { productId: productId ?? "", search });
export const useSupplierClaimProducts = (search: string) => usePagedList("supplierClaimProducts", { search });
export const useSupplierClaimOpen = () => useCommand("supplierClaimOpen");
export const useSupplierClaimResolve = () => useCommand("supplierClaimResolve");

// The pickers of the new supplier claim: products that keep stock, and suppliers.
import type { RemoteSource } from "../../shell/kit/RemoteSearchBox";
import type { DataClient } from "../../data/dataClient";
import type { ClaimProductOption } from "../../data/operations.generated";
export { partyOptionsSource, type PartyOption } from "../../shell/queries";
export type { ClaimProductOption };
export { useDataClient } from "../../data/queryCacheHooks";

export const claimProductSource = (client: DataClient): RemoteSource<ClaimProductOption> => ({
  key: (o) => o.id,
  label: (o) => o.name,
  load: async (search, after) => {
    const page = await client.query("supplierClaimProducts", { search, after, limit: 50 });
    return { options: page.rows, more: page.more, next: page.rows.length ? page.rows[page.rows.length - 1].cursor : null };
  },
});
