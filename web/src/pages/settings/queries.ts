// The operations the settings pages call, with what each takes and answers.
// The names come from the generated operation list; no page names one itself.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { queryKey } from "../../data/queryCache";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import type { ReceiptSettings } from "../../services/receiptSending";
import type { UsbDescriptor } from "../../services/usbDrives";
import type { Organization, ShopSettings } from "../../shell/queries";
import type { BillReads } from "./printerTests";

export type { Organization, ShopSettings };

// One numbered kind's prefix and the number its next document takes.
export interface NumberEntry {
  prefix: string;
  start: number;
}

export interface TransactionNumbers {
  rows: string[];
  state: Record<string, NumberEntry>;
}

export const useTransactionNumbers = () => useDataQuery<TransactionNumbers>("transactionNumbers", {});

// `before`: the values the page loaded, so that only what the page changed is written.
export const useTransactionNumbersSave = () =>
  useCommand<null, { before: Record<string, NumberEntry>; after: Record<string, NumberEntry> }>(
    "transactionNumbersSave",
  );

export interface Tax {
  id: string;
  name: string;
  rateBp: number;
  rates: number[];
  inclusive: boolean;
  withholding: boolean;
  defaultChecked: boolean;
  level: "overall" | "item";
  archivedAt: number | null;
}

export type TaxInput = Pick<Tax, "name" | "rateBp" | "rates" | "inclusive" | "withholding" | "defaultChecked" | "level">;

export const useTaxList = (archived: boolean) => useDataQuery<Tax[]>("taxList", { archived });
export const useTaxSave = () => useCommand<Tax, { id: string | null; input: TaxInput }>("taxSave");
export const useTaxArchive = () => useCommand<unknown, { id: string }>("taxArchive");
export const useTaxRestore = () => useCommand<unknown, { id: string }>("taxRestore");

// A patch of changed keys; answers the whole settings after the write.
export const useSettingsSave = () => useCommand<ShopSettings, { patch: Record<string, unknown> }>("settingsSave");

export interface Term {
  id: string;
  text: string;
  isDefault: boolean;
}

export const useTermList = () => useDataQuery<Term[]>("termList", {});
export const useTermSave = () => useCommand<Term, { id: string | null; text: string; isDefault: boolean }>("termSave");
export const useTermDelete = () => useCommand<null, { id: string }>("termDelete");

export type FieldScope = "invoice" | "item";

export interface CustomField {
  id: string;
  label: string;
  scope: FieldScope;
}

export const useCustomFieldList = (scope: FieldScope) => useDataQuery<CustomField[]>("customFieldList", { scope });
export const useCustomFieldSave = () =>
  useCommand<null, { id: string | null; label: string; scope: FieldScope }>("customFieldSave");
export const useCustomFieldDelete = () => useCommand<null, { id: string }>("customFieldDelete");

export interface FieldLabels {
  fields: { key: string; original: string; name: string }[];
  max: number;
}

export const useFieldLabels = () => useDataQuery<FieldLabels>("fieldLabels", {});
export const useFieldLabelsSave = () => useCommand<null, { names: Record<string, string> }>("fieldLabelsSave");

export type { ProductFieldSetup } from "../../data/operations.generated";

export const useProductFieldSetup = () => useDataQuery("productFieldSetup", {});
export const useProductFieldsSave = () =>
  useCommand("productFieldsSave");
export const useProductShopTypeSave = () => useCommand("productShopTypeSave");

// This PC's backup settings, as the worker reads them.
export interface BackupConfig {
  folder: string | null;
  driveOn: boolean;
  driveEvery: 3 | 7;
  driveEmail: string | null;
  driveFolderIds: { top: string | null; pc: string | null };
  usb: UsbDescriptor[];
}

export const useBackupConfig = () => useDataQuery<BackupConfig>("backupConfig", {});
// Answers the settings as stored.
export const useSaveBackupConfig = () => useCommand<BackupConfig, BackupConfig>("saveBackupConfig");

export const useAppSettings = () => useDataQuery<ShopSettings>("appSettings", {});

// Shows a settings answer at once (a save answers the whole settings), before the topic's read.
export function useShowSettings() {
  const cache = useQueryClient();
  return (settings: ShopSettings) => cache.setQueryData(queryKey("appSettings", {}), settings);
}
export const useAppOrganization = () => useDataQuery<Organization>("appOrganization", {});


// Only the profile fields given change; answers the organization row.
export const useOrganizationSave = () => useCommand<Organization, Record<string, unknown>>("organizationSave");

export const useSetValuation = () => useCommand("inventorySetValuation");

export type WarrantyUnit = "days" | "months" | "years";
export interface BuildWarranty {
  value: number;
  unit: WarrantyUnit;
}
export const useBuildWarranty = () => useDataQuery<BuildWarranty>("buildWarranty", {});
export const useBuildWarrantySave = () => useCommand<BuildWarranty, BuildWarranty>("buildWarrantySave");

export const usePartnerCount = (enabled: boolean) => useDataQuery<number>("partnerCount", {}, { enabled });

export type { PaymentMethod } from "../../data/operations.generated";
export const usePaymentMethods = (archived: boolean) => useDataQuery("paymentMethodList", { archived });
export const usePaymentMethodSave = () => useCommand("paymentMethodSave");
export const usePaymentMethodDefault = () => useCommand("paymentMethodDefault");
export const usePaymentMethodArchive = () => useCommand("paymentMethodArchive");
export const usePaymentMethodRestore = () => useCommand("paymentMethodRestore");

// The shop's staff, offered as the default technician of repair jobs.
export const useStaffNames = () => useDataQuery<{ id: string; name: string }[]>("staffList", {});

// This PC's receipt printer and page printers, as the worker reads them; each save answers
// the settings as stored.
export const useReceiptPrinter = () => useDataQuery<ReceiptSettings>("receiptPrinter", {});
export const useSaveReceiptPrinter = () => useCommand<ReceiptSettings, ReceiptSettings>("saveReceiptPrinter");
export const useDesktopPrinters = () => useDataQuery<DesktopPrinters>("desktopPrinters", {});
export const useSaveDesktopPrinters = () => useCommand<DesktopPrinters, DesktopPrinters>("saveDesktopPrinters");

// The operations of the invoice template and document colour pages, with what each takes
// and answers.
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

// What the printer's bill test reads: the newest issued invoice, its page and its roll blocks.
export function useTestBillReads(): BillReads {
  const client = useDataClient();
  return useMemo(
    () => ({
      lastBill: () => client.query<string | null>("lastBill", {}),
      html: async (id) => (await client.query<{ html: string }>("billHtml", { id })).html,
      blocks: (id) => client.query<unknown[]>("billBlocks", { id }),
    }),
    [client],
  );
}
