// The documents area's operations as the list, detail and action pages call them, with what
// each takes and answers. The names come from the generated operation list.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { prefetchQuery, useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { OwnerMark } from "../../shell/kit/OwnerMarks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type TabId =
  | "invoices"
  | "estimates"
  | "purchases"
  | "sale-orders"
  | "purchase-orders"
  | "delivery-notes";

export type ListSort = "date" | "balance" | "amount" | "validUpto" | "client";

// What the list sends: the status id, the filter, the sort and the narrowing of the address.
export interface ListInputs {
  status: string;
  filter: "all" | "clients" | "overdue" | "due";
  dueDays: number;
  sort: ListSort;
  search: string;
  partyId: string | null;
  productId: string | null;
  window: { from: string; to: string } | null;
}

export interface OrderLine {
  lineId: string;
  description: string;
  ordered: number;
  pending: number;
}

export interface DocRow {
  id: string;
  number: string | null;
  type: string;
  status: "draft" | "issued" | "void";
  partyId: string;
  partyName: string | null;
  issueDate: string;
  dueDate: string | null;
  total: number;
  paid: number;
  balance: number;
  paymentStatus: "paid" | "partial" | "unpaid";
  isPos: boolean;
  overdue: boolean;
  progress: string;
  manualStatus: string | null;
  extra: boolean;
  orderLines: OrderLine[] | null;
  cursor: unknown;
}

export interface ListGroups {
  keys: (string | null)[];
  totals: Record<string, number>;
  inputs: ListInputs;
}

export interface DocLine {
  id: string;
  lineNo: number;
  description: string;
  qty: number;
  unit: string | null;
  rate: number;
  discount: number;
  amount: number;
  taxes: { taxId: string; amount: number }[];
}

export interface DocPayment {
  id: string;
  kind: "receipt" | "writeoff";
  amount: number;
  paidOn: string;
  methodName: string | null;
  note: string | null;
  voucherNo: string | null;
  reversed: boolean;
}

export interface DocDetail {
  doc: {
    id: string;
    type: string;
    status: "draft" | "issued" | "void";
    number: string | null;
    partyId: string;
    issueDate: string;
    dueDate: string | null;
    subtotal: number;
    discountTotal: number;
    shipping: number;
    adjustment: number;
    total: number;
    note: string | null;
    voidReason: string | null;
    manualStatus: string | null;
    lines: DocLine[];
  };
  party: { name: string | null; phone: string | null } | null;
  taxes: { id: string; name: string; rateBp: number; inclusive: boolean; withholding: boolean }[];
  taxByTax: Record<string, number>;
  payments: DocPayment[];
  balance: { total: number; paid: number; balance: number; status: "paid" | "partial" | "unpaid" } | null;
  progress: string | null;
  repair: { id: string; number: string; delivered: boolean } | null;
  cctv: { id: string; number: string } | null;
  ownership: DocOwnership | null;
}

// Whose units an issued invoice sold and, for those who may see costs, what each made.
export interface DocOwnership {
  lines: Record<string, OwnerMark[]>;
  figures: {
    sales: number;
    cost: number;
    profit: number;
    marginBp: number | null;
    costMissing: number;
    shares: { ownerId: string | null; name: string; amount: number }[];
    partnerStock: { partnerId: string; name: string; value: number }[];
  } | null;
}

export interface LineLeft {
  lineId: string;
  description: string;
  unit: string | null;
  rate: number;
  service: boolean;
  sourceQty: number;
  convertedQty: number;
  remainingQty: number;
}

export type CancelAnswer =
  | { outcome: "done" }
  | { outcome: "hasReturn" }
  | { outcome: "askPayments" }
  | { outcome: "blocked"; labels: string[] };

export interface ReceiveArgs {
  documentId: string;
  partyId: string;
  direction: "in" | "out";
  paidOn: string;
  note?: string;
  slipUri?: string;
  amount: number;
  writeOff: boolean;
  balance: number;
}

export const useDocList = (tab: TabId, inputs: ListInputs, expanded: boolean) =>
  usePagedList<DocRow>("docList", { tab, inputs, expanded });

export const useDocListGroups = (
  tab: TabId,
  inputs: ListInputs,
  rows: { partyId: string; issueDate: string }[],
  through: DocRow | null,
  enabled: boolean,
) => useDataQuery<ListGroups>("docListGroups", { tab, inputs, rows, through }, { enabled });

export const useDocDetail = (id: string, type: string) => useDataQuery<DocDetail>("docDetail", { id, type });

export const useDocIssue = () => useCommand<string, { id: string }>("docIssue");
export const useDocReversePayment = () => useCommand<unknown, { paymentId: string }>("docReversePayment");
export const useDocCancel = () =>
  useCommand<CancelAnswer, { id: string; purpose: "cancel" | "delete"; mode: null | "delete" | "advance" }>("docCancel");
export const useDocSetManualStatus = () =>
  useCommand<unknown, { id: string; status: string | null }>("docSetManualStatus");
export const useDocReceive = () => useCommand<unknown, ReceiveArgs>("docReceive");
export const useDocMakeDraftFrom = () =>
  useCommand<string, { sourceId: string; lines: { sourceLineId: string; qty: number }[] | null }>("docMakeDraftFrom");
export const useDocMakeDeliveryNote = () =>
  useCommand<string, { invoiceId: string; lines: { sourceLineId: string; qty: number }[] }>("docMakeDeliveryNote");

export interface PartyOption {
  id: string;
  name: string;
}

// The party picker of the list's party chip: the first matches of a kind by name.
export const usePartyOptions = (kind: "client" | "supplier", search: string) =>
  useDataQuery<{ rows: PartyOption[]; more: boolean }>("partyOptions", { kind, search, limit: 50 });

// The chooser reads, asked when the user starts a conversion or delivery.
export function useDocumentReads() {
  const client = useDataClient();
  return {
    convertible: (id: string) => client.query<LineLeft[]>("docConvertible", { id }),
    deliverable: (id: string) => client.query<LineLeft[]>("docDeliverable", { id }),
  };
}

// A bill as a printable page, with the title and the base name of its saved files.
export interface BillPage {
  html: string;
  fileTitle: string;
  fileBase: string;
}

// What the bill actions read: the page, the receipt roll's blocks and the chat message.
export function useBillReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      html: (id: string) => client.query<BillPage>("billHtml", { id }),
      blocks: (id: string) => client.query<unknown[]>("billBlocks", { id }),
      whatsapp: (id: string) => client.query<{ phone: string | null; text: string }>("docWhatsapp", { id }),
    }),
    [client],
  );
}

// After a failed action the lists and the page are read again, so they show what stands.
export function useMarkDocumentsStale() {
  const cache = useQueryClient();
  return () => {
    void cache.invalidateQueries({ predicate: (q) => q.queryKey.includes("docList") || q.queryKey.includes("docDetail") });
  };
}

// --- The document editor ------------------------------------------------------------------

// What the editor starts from: a stored document, a copy of one, a party or the defaults.
// The editor's route asks for its view before the page draws; a failure is the page's to show.
export const prefetchEditorLoad = (args: { type: string; id: string | null; copy: string | null; party: string | null }) =>
  prefetchQuery("editorLoad", args).catch(() => undefined);

export const useEditorLoad = <View>(args: { type: string; id: string | null; copy: string | null; party: string | null }) =>
  useDataQuery<View>("editorLoad", args);

// The editor's writes, called by its save routine in order.
export function useEditorCalls() {
  const client = useDataClient();
  return {
    saveDraft: (args: { id: string | null; input: Record<string, unknown>; version?: number }) =>
      client.command<string>("editorSaveDraft", args),
    issue: (args: Record<string, unknown>) => client.command<unknown>("editorIssue", args),
    updateIssued: (args: Record<string, unknown>) => client.command<unknown>("editorUpdateIssued", args),
    commissionAmount: (args: { kind: "percent" | "amount"; value: string; totals: { subtotal: number; discountTotal: number } }) =>
      client.query<{ valid: boolean; amount: number }>("editorCommissionAmount", args),
    dropFresh: (id: string) => client.command<unknown>("editorDropFresh", { id }),
    printers: () => client.query("desktopPrinters", {}),
  };
}
