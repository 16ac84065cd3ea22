// The operations of the invoice template and document colour pages, with what each takes
// and answers.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";

export const HIDDEN_ENTRIES = ["sr", "unit", "qty", "rate", "tax", "incTax", "discount", "signature", "header", "balance"] as const;
export type HiddenEntry = (typeof HIDDEN_ENTRIES)[number];

export interface TemplateDraft {
  template: string;
  hidden: HiddenEntry[];
  invoiceTheme: string;
  billBlackWhite: boolean;
  paidDatewise: boolean;
  showTotalQty: boolean;
  outstandingMode: "off" | "asOnDate" | "atPrinting";
  showAmountInWords: boolean;
  amountWordFormat: "millions" | "lakhs";
  amountWordMajor: string;
  amountWordMinor: string;
  groupByCategory: boolean;
  invoiceImagePdf: boolean;
  estimateImagePdf: boolean;
  warrantyOnBill: boolean;
}

export interface TemplateState {
  draft: TemplateDraft;
  templates: { id: string; label: string }[];
  productCategories: boolean;
  signedBy: string;
}

export interface ColourState {
  invoiceTheme: string;
  billBlackWhite: boolean;
  follows: boolean;
  effective: string;
  followColor: string;
}

export const APP_THEME = "#3989c6";

export const useTemplateState = () => useDataQuery<TemplateState>("templateState", {});
export const useTemplatePreview = (draft: TemplateDraft | null) =>
  useDataQuery<{ html: string }>("templatePreview", { draft }, { enabled: draft !== null });
export const useTemplateSave = () => useCommand<TemplateDraft, TemplateDraft>("templateSave");
export const useColourState = () => useDataQuery<ColourState>("documentColourState", {});
export const useColourSave = () =>
  useCommand<null, { invoiceTheme: string; billBlackWhite: boolean }>("documentColourSave");

/** The name of a bill colour as the pages show it. */
export function colourName(c: Pick<ColourState, "billBlackWhite" | "invoiceTheme">): string {
  if (c.billBlackWhite) return "Black & White";
  if (c.invoiceTheme.toLowerCase() === APP_THEME) return "Same as app theme";
  return c.invoiceTheme;
}

/** A typed colour as stored: six hexadecimal digits, with or without "#", in lower case; else null. */
export function typedColour(text: string): string | null {
  const t = text.trim();
  const m = /^#?([0-9a-fA-F]{6})$/.exec(t);
  return m ? `#${m[1].toLowerCase()}` : null;
}
