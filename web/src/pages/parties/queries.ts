// The parties area's operations as the party pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import type { StatementPage } from "../../data/operations.generated";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";
import { invokeRaw } from "../../services/hostCommands";
import type { ShareText } from "../../services/chatLink";
import type { PartyKind } from "./partyKinds";

export type { Category, PartyFields, PartyHub, PartyRecord, PartyRow } from "../../data/operations.generated";

// What the list shows and exports: the kind, the search, the archived switch and the order.
export type PartyListFilter = ArgsOf<"partyExport">;

export const usePartyList = (filter: PartyListFilter) => usePagedList("partyPage", { ...filter });

export const usePartyHasArchived = (kind: PartyKind) => useDataQuery("partyHasArchived", { kind });

export const usePartyForm = (kind: PartyKind, id: string | null) => useDataQuery("partyForm", { kind, id });

export const usePartyHub = (kind: PartyKind, id: string) => useDataQuery("partyHub", { kind, id });

// The two settings the pages follow: whether categories are kept, and where paying starts.
export const usePartySettings = () => {
  const settings = useDataQuery("appSettings", {}).data;
  return { categories: settings?.clientCategories === true, payStart: settings?.payStart };
};

export const usePartyCreate = () => useCommand("partyCreate");
export const usePartyUpdate = () => useCommand("partyUpdate");
export const usePartyArchive = () => useCommand("partyArchive");
export const usePartyRestore = () => useCommand("partyRestore");
export const useCategoryCreate = () => useCommand("categoryCreate");

// The account summary of a list row, read when it is asked for.
export function usePartyShare() {
  const client = useDataClient();
  return async (kind: PartyKind, id: string): Promise<ShareText | null> =>
    (await client.query("partyHub", { kind, id }))?.whatsapp ?? null;
}

// The list as filtered and sorted, saved as the spreadsheet the worker writes; the saved
// path, or null when the dialog was cancelled.
export function usePartyExport() {
  const client = useDataClient();
  return async (filter: PartyListFilter): Promise<string | null> => {
    const file = await client.query("partyExport", { ...filter });
    return invokeRaw("file_save_as", new TextEncoder().encode(file.excel), {
      "x-name": file.fileName,
      "x-filter-name": "Excel",
      "x-filter-ext": "xls",
    });
  };
}

export type { InsightCard, PartyInsight, PartyStatement, StatementEntry, StatementPage } from "../../data/operations.generated";

export type StatementRange = { from?: string | null; to?: string | null };

// The statement's entries page by page, and the first page's figures and report frame (every
// page carries them; null while loading or when the party is gone).
export function usePartyStatement(kind: PartyKind, id: string, range: StatementRange) {
  const list = usePagedList("partyStatement", { kind, id, range });
  const first = list.query.data?.pages[0] as Partial<StatementPage> | undefined;
  const head = first?.doc ? (first as StatementPage) : null;
  return { ...list, head };
}

export const usePartyInsight = (kind: PartyKind, id: string, today: string, by: string, count: number) =>
  useDataQuery("partyInsight", { kind, id, today, trend: { by, count } });

export const usePartyCreditLimit = () => useCommand("partyCreditLimit");

// The paper statements are printed on: this PC's invoice paper.
export const useInvoicePaper = () => useDataQuery("desktopPrinters", {}).data?.invoicePaper ?? "A4";

// The statement's and the insight's files, read when the user prints or exports.
export function usePartyFiles() {
  const client = useDataClient();
  return {
    statement: (kind: PartyKind, id: string, range: StatementRange) => client.query("partyStatementFile", { kind, id, range }),
    insight: (kind: PartyKind, id: string, today: string, by: string, count: number) =>
      client.query("partyInsightFile", { kind, id, today, trend: { by, count } }),
  };
}
