// The parties area's operations as the party pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";
import { invokeRaw } from "../../services/hostCommands";
import type { ShareText } from "../../services/chatLink";
import type { PartyKind } from "./partyKinds";
import type { PartySort } from "./partyListChoices";

export interface PartyRecord {
  id: string;
  kind: PartyKind;
  name: string;
  taxId: string | null;
  email: string | null;
  phone: string | null;
  address: string | null;
  contactName: string | null;
  shippingAddress: string | null;
  businessDetail: string | null;
  categoryId: string | null;
  openingBalance: number;
  creditLimit: number;
  archivedAt: string | null;
  version: number;
}

// A list row: the record with its balance figures and its place in the order.
export interface PartyRow extends PartyRecord {
  balance: number;
  unpaid: number;
  documents: number;
  cursor: unknown;
}

export interface PartyListFilter {
  kind: PartyKind;
  search: string;
  archived: boolean;
  sort: PartySort;
}

export interface Category {
  id: string;
  name: string;
}

export interface PartyHub {
  party: PartyRecord;
  figures: { balance: number; unpaid: number; total: number };
  bills: {
    id: string;
    type: string;
    number: string | null;
    issueDate: string;
    total: number;
    paid: number;
    balance: number;
    whatsapp: ShareText;
  }[];
  payments: {
    key: string;
    number: string;
    paidOn: string;
    method: string | null;
    amount: number;
    whatsapp: ShareText;
  }[];
  whatsapp: ShareText;
}

// The fields a form sends: on create the filled ones, on update every one (null when empty).
export type PartyFields = Partial<Omit<PartyRecord, "id" | "kind" | "archivedAt" | "version">>;

export const usePartyList = (filter: PartyListFilter) =>
  usePagedList<PartyRow>("partyPage", { ...filter });

export const usePartyHasArchived = (kind: PartyKind) => useDataQuery<boolean>("partyHasArchived", { kind });

export const usePartyForm = (kind: PartyKind, id: string | null) =>
  useDataQuery<{ party: PartyRecord | null; categories: Category[] }>("partyForm", { kind, id });

export const usePartyHub = (kind: PartyKind, id: string) => useDataQuery<PartyHub | null>("partyHub", { kind, id });

// The two settings the pages follow: whether categories are kept, and where paying starts.
export const usePartySettings = () => {
  const settings = useDataQuery<Record<string, unknown>>("appSettings", {}).data;
  return { categories: settings?.clientCategories === true, payStart: settings?.payStart };
};

export const usePartyCreate = () => useCommand<PartyRecord, PartyFields & { kind: PartyKind }>("partyCreate");
export const usePartyUpdate = () => useCommand<PartyRecord, { id: string; patch: PartyFields }>("partyUpdate");
export const usePartyArchive = () => useCommand<null, { id: string }>("partyArchive");
export const usePartyRestore = () => useCommand<null, { id: string }>("partyRestore");
export const useCategoryCreate = () => useCommand<Category, { name: string; kind: PartyKind }>("categoryCreate");

// The account summary of a list row, read when it is asked for.
export function usePartyShare() {
  const client = useDataClient();
  return async (kind: PartyKind, id: string): Promise<ShareText | null> =>
    (await client.query<PartyHub | null>("partyHub", { kind, id }))?.whatsapp ?? null;
}

// The list as filtered and sorted, saved as the spreadsheet the worker writes; the saved
// path, or null when the dialog was cancelled.
export function usePartyExport() {
  const client = useDataClient();
  return async (filter: PartyListFilter): Promise<string | null> => {
    const file = await client.query<{ fileName: string; excel: string }>("partyExport", { ...filter });
    return invokeRaw("file_save_as", new TextEncoder().encode(file.excel), {
      "x-name": file.fileName,
      "x-filter-name": "Excel",
      "x-filter-ext": "xls",
    });
  };
}
