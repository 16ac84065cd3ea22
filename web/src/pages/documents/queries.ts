// The operations the documents pages call, the list, detail and action pages and the editor
// (its bill pane, extras and lines), with what each takes and answers. The names come from
// the generated operation list; no page of the area names one itself.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { fetchQueryOutside, prefetchQuery, useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import type { OwnerMark } from "../../shell/kit/OwnerMarks";
import { usePagedList } from "../../shell/kit/usePagedList";
import type { DocumentTotals } from "./model/documentTotals";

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
      printers: () => client.query("desktopPrinters", {}),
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
// Whether the shop works in till mode, for the editor's route before it draws; undefined when
// the data is not open yet or the read failed.
export const fetchPosMode = () =>
  fetchQueryOutside<{ posMode?: boolean }>("appOrganization", {})
    .then((org) => org?.posMode)
    .catch(() => undefined);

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

// The editor operations the bill pane calls, with what each takes and answers: the party
// card, making and changing the party on the spot, the commission a typed value comes to,
// and the owner's staff record for the agent list.
export interface PartyCard {
  id: string;
  kind: "client" | "supplier";
  name: string;
  phone: string | null;
  email: string | null;
  address: string | null;
  shippingAddress: string | null;
  taxId: string | null;
  contactName: string | null;
}

// An empty answer (a party gone since) leaves the card empty.
export const usePartyCard = (id: string | null) =>
  useDataQuery<PartyCard | null>("editorPartyCard", { id }, { enabled: id !== null });

export interface NewParty {
  kind: "client" | "supplier";
  name: string;
  taxId?: string;
  email?: string;
  phone?: string;
  address?: string;
  contactName?: string;
  businessDetail?: string;
  shippingAddress?: string;
  openingBalance?: Money;
}

export const useCreateParty = () => useCommand<{ id: string }, NewParty>("editorCreateParty");

export interface PartyPatch {
  name: string;
  taxId: string | null;
  email: string | null;
  address: string | null;
  phone: string | null;
  contactName: string | null;
  shippingAddress: string | null;
}

export const useUpdateParty = () => useCommand<null, { id: string; patch: PartyPatch }>("editorUpdateParty");

export const useCommissionAmount = (
  args: { kind: "percent" | "amount"; value: string; totals: { subtotal: Money; discountTotal: Money } },
  enabled: boolean,
) => useDataQuery<{ valid: boolean; amount: Money }>("editorCommissionAmount", args, { enabled });

export const useEnsureOwner = () => useCommand<null, Record<string, never>>("editorEnsureOwner");

// The operations the editor's extras, its More menu and its preview call, with what each
// takes and answers: the shop's saved terms, its custom fields and hidden parts (shop-wide
// lists, written at once), the bill preview of the draft and the PC's invoice paper.
export interface SavedTerm {
  id: string;
  text: string;
  isDefault: boolean;
}

export const useEditorTerms = (enabled = true) => useDataQuery<SavedTerm[]>("editorTerms", {}, { enabled });
export const useEditorAddTerm = () => useCommand<SavedTerm, { text: string }>("editorAddTerm");
export const useEditorUpdateTerm = () =>
  useCommand<SavedTerm, { id: string; patch: { text?: string; isDefault?: boolean } }>("editorUpdateTerm");
export const useEditorDeleteTerm = () => useCommand<null, { id: string }>("editorDeleteTerm");

export type FieldScope = "document" | "item";

export const useEditorAddCustomField = () =>
  useCommand<null, { scope: FieldScope; label: string }>("editorAddCustomField");
export const useEditorRenameCustomField = () =>
  useCommand<null, { id: string; label: string }>("editorRenameCustomField");
export const useEditorDeleteCustomField = () => useCommand<null, { id: string }>("editorDeleteCustomField");

export const useEditorSaveLayout = () =>
  useCommand<null, { formHidden?: string[]; billHidden?: string[] }>("editorSaveLayout");

export interface PreviewArgs {
  type: string;
  docId?: string;
  number: string;
  state: Record<string, unknown>;
  totals: DocumentTotals;
  paid: { paidOn: string; amount: number; tendered: number | null }[];
}

export const useEditorPreview = (args: PreviewArgs) => useDataQuery<{ html: string }>("editorPreview", args);

export const useDesktopPrinters = () => useDataQuery("desktopPrinters", {});

// What the lines of the editor ask the worker: product look-ups and scans, the stock and
// owners of the products on the lines, serial numbers and batches.
export interface EditorProduct {
  id: string;
  name: string;
  code: string | null;
  barcode?: string | null;
  unit: string | null;
  kind: "item" | "service";
  saleRate: Money;
  buyRate: Money | null;
  commissionBp: number;
  inventoryEnabled: boolean;
  onHand: Quantity;
  minStock?: Quantity;
  variantParent: boolean;
  ownerPartnerId: string | null;
  trackSerials: boolean;
  batchMode: "off" | "track" | "track_expiry";
  trackMadeOn: boolean;
  owners?: { partnerId: string | null; name: string | null; available: Quantity }[];
}

export type ScanAnswer =
  | { kind: "empty" }
  | { kind: "unknown"; code: string }
  | { kind: "variants"; parent: EditorProduct }
  | { kind: "refuse"; text: string }
  | { kind: "ambiguous"; text: string; search: string | null; ids: string[] }
  | { kind: "unit"; product: EditorProduct; unit: { id: string; serial: string } }
  | { kind: "add"; product: EditorProduct };

export interface LineStock {
  inventoryEnabled: boolean;
  onHand: Quantity;
  unit: string | null;
  minStock: Quantity;
}

export interface OwnerLot {
  partnerId: string | null;
  name: string | null;
  slot?: number;
  available: Quantity;
  since?: string | null;
  unitCost?: Money;
}

export interface SerialRow {
  id: string;
  serial: string;
}

export type FoundSerial = SerialRow | { refused: string } | null;

export interface BatchRow {
  batchId: string;
  batchNo: string;
  expiryOn: string | null;
  available: Quantity;
  expired: boolean;
}

export const useLineStock = (ids: string[], enabled: boolean) =>
  useDataQuery<Record<string, LineStock>>("editorLineStock", { ids }, { enabled: enabled && ids.length > 0 });

export const useLineOwners = (ids: string[]) =>
  useDataQuery<Record<string, OwnerLot[]>>("editorLineOwners", { ids }, { enabled: ids.length > 0 });

export const useEditorProduct = (id: string | null | undefined) =>
  useDataQuery<EditorProduct | null>("editorProduct", { id }, { enabled: !!id });

export const useVariants = (parentId: string | null) =>
  useDataQuery<EditorProduct[]>("editorVariants", { parentId }, { enabled: parentId !== null });

export const useSerials = (productId: string, search: string) =>
  useDataQuery<{ rows: SerialRow[]; more: boolean }>("editorSerials", { productId, search, limit: 50 });

export const useBatches = (productId: string) =>
  useDataQuery<{ rows: BatchRow[]; more: boolean }>("editorBatches", {
    productId,
    search: "",
    withStock: true,
    limit: 50,
  });

export type ScanUse = "sell" | "buy" | "deliver";

export interface ProductSearch {
  search: string;
  // Only what may be bought, on a supplier's document.
  pick: "purchasable" | null;
  kind?: "item" | "service";
  limit: number;
}

// The editor's look-ups made at a moment of their own (a scan, a typed search) rather than
// on drawing; one object for as long as the data client lasts.
export function useEditorReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      scan: (code: string, use: ScanUse) => client.query<ScanAnswer>("editorScan", { code, use }),
      products: (args: ProductSearch) => client.query<EditorProduct[]>("editorProducts", args),
      findSerial: (productId: string, code: string) =>
        client.query<FoundSerial>("editorFindSerial", { productId, code }),
    }),
    [client],
  );
}

export interface NewService {
  name: string;
  rate: Money;
  unit: string;
}

export const useCreateService = () => useCommand<EditorProduct, NewService>("editorCreateService");
