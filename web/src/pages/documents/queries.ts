// The operations the documents pages call, the list, detail and action pages and the editor
// (its bill pane, extras and lines), with what each takes and answers. The names come from
// the generated operation list; no page of the area names one itself.
import { useQueryClient } from "@tanstack/react-query";
import type { AnswerOf, ArgsOf } from "../../data/operations";
import { useMemo } from "react";
import { fetchQueryOutside, prefetchQuery, useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { Money } from "../../data/money";
import type { Quantity } from "../../data/qty";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import { usePagedList } from "../../shell/kit/usePagedList";
import type {
  ConvertibleLine,
  DeliverableLine,
  DocRow,
  DraftInput,
  ListInputs,
} from "../../data/operations.generated";
import type { DocumentTotals } from "./model/documentTotals";

export type TabId =
  | "invoices"
  | "estimates"
  | "purchases"
  | "sale-orders"
  | "purchase-orders"
  | "delivery-notes"
  | "sales-returns"
  | "purchase-returns";

export type {
  ConvertibleLine,
  DeliverableLine,
  DocRow,
  ListGroups,
  ListInputs,
  OrderLine,
} from "../../data/operations.generated";

export type ListSort = NonNullable<ListInputs["sort"]>;

// One line of a stored document, as the documents area keeps it.
export type { StoredDocumentLine as DocLine } from "../../data/operations.generated";

export type { DocOwnership, DocPayment } from "../../data/operations.generated";

// One document as its page shows it; the document itself is read as the documents area
// keeps it.
export type DocDetail = AnswerOf<"docDetail">;
// What is left of a source's lines, to convert or to deliver: the choosers read the left
// quantity of either.
export type LineLeft = ConvertibleLine | DeliverableLine;

export type { CancelAnswer } from "../../data/operations.generated";

// What the receive dialog sends; the worker takes the party, direction and balance from the
// document itself.
export type ReceiveArgs = ArgsOf<"docReceive">;

export const useDocList = (tab: TabId, inputs: ListInputs, expanded: boolean) =>
  usePagedList("docList", { tab, inputs, expanded });

export const useDocListGroups = (
  tab: TabId,
  inputs: ListInputs,
  rows: { partyId: string; issueDate: string }[],
  through: DocRow | null,
  enabled: boolean,
) => useDataQuery("docListGroups", { tab, inputs, rows, through }, { enabled });

export const useDocDetail = (id: string, type: string) =>
  useDataQuery("docDetail", { id, type });

export const useDocIssue = () => useCommand("docIssue");
export const useDocReversePayment = () => useCommand("docReversePayment");
export const useDocCancel = () => useCommand("docCancel");

// Takes back one adjustment of a credit note against an invoice, from the dialog of what
// holds a cancel.
export const useCreditAllocationReverse = () => useCommand("creditAllocationReverse");
export const useDocSetManualStatus = () => useCommand("docSetManualStatus");
export const useDocReceive = () => useCommand("docReceive");
export const useDocMakeDraftFrom = () => useCommand("docMakeDraftFrom");
export const useDocMakeDeliveryNote = () => useCommand("docMakeDeliveryNote");

export type { PartyOption } from "../../data/operations.generated";

// The party picker of the list's party chip: the first matches of a kind by name.
export const usePartyOptions = (kind: "client" | "supplier", search: string) =>
  useDataQuery("partyOptions", { kind, search, limit: 50 });

// The chooser reads, asked when the user starts a conversion or delivery.
export function useDocumentReads() {
  const client = useDataClient();
  return {
    convertible: (id: string) => client.query("docConvertible", { id }),
    deliverable: (id: string) => client.query("docDeliverable", { id }),
  };
}

// A bill as a printable page, with the title and the base name of its saved files.
export type { BillPage } from "../../data/operations.generated";

// What the bill actions read: the page, the receipt roll's blocks and the chat message.
export function useBillReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      html: (id: string) => client.query("billHtml", { id }),
      blocks: (id: string) => client.query("billBlocks", { id }),
      whatsapp: (id: string) => client.query("docWhatsapp", { id }),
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
  fetchQueryOutside("appOrganization", {})
    .then((org) => org?.posMode)
    .catch(() => undefined);

export const prefetchEditorLoad = (args: ArgsOf<"editorLoad">) => prefetchQuery("editorLoad", args).catch(() => undefined);

export const useEditorLoad = (args: ArgsOf<"editorLoad">) => useDataQuery("editorLoad", args);

// The editor's writes, called by its save routine in order.
export function useEditorCalls() {
  const client = useDataClient();
  return {
    saveDraft: (args: ArgsOf<"editorSaveDraft">) => client.command("editorSaveDraft", args),
    issue: (args: ArgsOf<"editorIssue">) => client.command("editorIssue", args),
    updateIssued: (args: ArgsOf<"editorUpdateIssued">) => client.command("editorUpdateIssued", args),
    commissionAmount: (args: ArgsOf<"editorCommissionAmount">) => client.query("editorCommissionAmount", args),
    dropFresh: (id: string) => client.command("editorDropFresh", { id }),
    printers: () => client.query("desktopPrinters", {}),
  };
}

// The editor operations the bill pane calls, with what each takes and answers: the party
// card, making and changing the party on the spot, the commission a typed value comes to,
// and the owner's staff record for the agent list.
// An empty answer (a party gone since) leaves the card empty.
export const usePartyCard = (id: string | null) => useDataQuery("editorPartyCard", { id }, { enabled: id !== null });

export type NewParty = ArgsOf<"editorCreateParty">;
export const useCreateParty = () => useCommand("editorCreateParty");

export const useUpdateParty = () => useCommand("editorUpdateParty");

export const useCommissionAmount = (args: ArgsOf<"editorCommissionAmount">, enabled: boolean) =>
  useDataQuery("editorCommissionAmount", args, { enabled });

export const useEnsureOwner = () => useCommand("editorEnsureOwner");

// The operations the editor's extras, its More menu and its preview call, with what each
// takes and answers: the shop's saved terms, its custom fields and hidden parts (shop-wide
// lists, written at once), the bill preview of the draft and the PC's invoice paper.
export type { Term as SavedTerm } from "../../data/operations.generated";

export const useEditorTerms = (enabled = true) => useDataQuery("editorTerms", {}, { enabled });
export const useEditorAddTerm = () => useCommand("editorAddTerm");
export const useEditorUpdateTerm = () => useCommand("editorUpdateTerm");
export const useEditorDeleteTerm = () => useCommand("editorDeleteTerm");

export type FieldScope = "document" | "item";

export const useEditorAddCustomField = () => useCommand("editorAddCustomField");
export const useEditorRenameCustomField = () => useCommand("editorRenameCustomField");
export const useEditorDeleteCustomField = () => useCommand("editorDeleteCustomField");

export const useEditorSaveLayout = () => useCommand("editorSaveLayout");

export type PreviewArgs = ArgsOf<"editorPreview">;

export const useEditorPreview = (args: PreviewArgs) => useDataQuery("editorPreview", args);

export const useDesktopPrinters = () => useDataQuery("desktopPrinters", {});

// What the lines of the editor ask the worker: product look-ups and scans, the stock and
// owners of the products on the lines, serial numbers and batches.
export type {
  EditorBatchRow as BatchRow,
  EditorProduct,
  FoundSerial,
  LineScan as ScanAnswer,
  LineStock,
  OwnerLot,
  PartyCard,
  PartyPatch,
  SerialRow,
} from "../../data/operations.generated";

export const useLineStock = (ids: string[], enabled: boolean) =>
  useDataQuery("editorLineStock", { ids }, { enabled: enabled && ids.length > 0 });

export const useLineOwners = (ids: string[]) => useDataQuery("editorLineOwners", { ids }, { enabled: ids.length > 0 });

// Asked only for a product chosen; the empty id is never sent.
export const useEditorProduct = (id: string | null | undefined) =>
  useDataQuery("editorProduct", { id: id ?? "" }, { enabled: !!id });

export const useVariants = (parentId: string | null) =>
  useDataQuery("editorVariants", { parentId: parentId ?? "" }, { enabled: parentId !== null });

export const useSerials = (productId: string, search: string) =>
  useDataQuery("editorSerials", { productId, search, limit: 50 });

export const useBatches = (productId: string) =>
  useDataQuery("editorBatches", {
    productId,
    search: "",
    withStock: true,
    limit: 50,
  });

export type ScanUse = "sell" | "buy" | "deliver";

// `pick` "purchasable": only what may be bought, on a supplier's document.
export type ProductSearch = ArgsOf<"editorProducts">;

// The editor's look-ups made at a moment of their own (a scan, a typed search) rather than
// on drawing; one object for as long as the data client lasts.
export function useEditorReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      scan: (code: string, use: ScanUse) => client.query("editorScan", { code, use }),
      products: (args: ProductSearch) => client.query("editorProducts", args),
      findSerial: (productId: string, code: string) => client.query("editorFindSerial", { productId, code }),
    }),
    [client],
  );
}

export type NewService = ArgsOf<"editorCreateService">;

export const useCreateService = () => useCommand("editorCreateService");
