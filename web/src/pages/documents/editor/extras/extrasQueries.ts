// The operations the editor's extras, its More menu and its preview call, with what each
// takes and answers: the shop's saved terms, its custom fields and hidden parts (shop-wide
// lists, written at once), the bill preview of the draft and the PC's invoice paper.
import { useCommand, useDataQuery } from "../../../../data/queryCacheHooks";
import type { DocumentTotals } from "../../model/documentTotals";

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
