// The operations the settings pages call, with what each takes and answers.
// The names come from the generated operation list; no page names one itself.
import { useQueryClient, type UseQueryResult } from "@tanstack/react-query";
import { useMemo } from "react";
import type { DataClient } from "../../data/dataClient";
import type { AnswerOf, ArgsOf } from "../../data/operations";
import type { BuildWarranty, ColourState, TemplateDraft } from "../../data/operations.generated";
import { queryKey } from "../../data/queryCache";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { ReceiptSettings } from "../../services/receiptSending";
import type { Organization, ShopSettings } from "../../shell/queries";
import type { BillReads } from "./printerTests";
import type { SyncGateCalls } from "./restoreFlow";

export type { Organization, ShopSettings };
export type { BackupConfig, BuildWarranty, CustomField, FieldLabels, Term } from "../../data/operations.generated";

export type { NumberEntry, Tax, TaxInput, TransactionNumbers } from "../../data/operations.generated";

export const useTransactionNumbers = () => useDataQuery("transactionNumbers", {});

// `before`: the values the page loaded, so that only what the page changed is written.
export const useTransactionNumbersSave = () => useCommand("transactionNumbersSave");

export const useTaxList = (archived: boolean) => useDataQuery("taxList", { archived });
export const useTaxSave = () => useCommand("taxSave");
export const useTaxArchive = () => useCommand("taxArchive");
export const useTaxRestore = () => useCommand("taxRestore");

// A patch of changed keys; answers the whole settings after the write.
export type SettingsPatch = NonNullable<ArgsOf<"settingsSave">["patch"]>;
export const useSettingsSave = () => useCommand("settingsSave");

export const useTermList = () => useDataQuery("termList", {});
export const useTermSave = () => useCommand("termSave");
export const useTermDelete = () => useCommand("termDelete");

export type FieldScope = ArgsOf<"customFieldSave">["scope"] & string;

export const useCustomFieldList = (scope: FieldScope) => useDataQuery("customFieldList", { scope });
export const useCustomFieldSave = () => useCommand("customFieldSave");
export const useCustomFieldDelete = () => useCommand("customFieldDelete");

export const useFieldLabels = () => useDataQuery("fieldLabels", {});
export const useFieldLabelsSave = () => useCommand("fieldLabelsSave");

export type { ProductFieldSetup } from "../../data/operations.generated";

export const useProductFieldSetup = () => useDataQuery("productFieldSetup", {});
export const useProductFieldsSave = () =>
  useCommand("productFieldsSave");
export const useProductShopTypeSave = () => useCommand("productShopTypeSave");

// This PC's backup settings, as the worker reads them.
export const useBackupConfig = () => useDataQuery("backupConfig", {});
// Answers the settings as stored.
export const useSaveBackupConfig = () => useCommand("saveBackupConfig");

export const useAppSettings = () => useDataQuery("appSettings", {}) as UseQueryResult<ShopSettings>;

// Shows a settings answer at once (a save answers the whole settings), before the topic's read.
export function useShowSettings() {
  const cache = useQueryClient();
  return (settings: AnswerOf<"settingsSave">) => cache.setQueryData(queryKey("appSettings", {}), settings);
}
export const useAppOrganization = () => useDataQuery("appOrganization", {});

// Only the profile fields given change; answers the organization row.
export const useOrganizationSave = () => useCommand("organizationSave");

export const useSetValuation = () => useCommand("inventorySetValuation");

export type WarrantyUnit = BuildWarranty["unit"];
export const useBuildWarranty = () => useDataQuery("buildWarranty", {});
export const useBuildWarrantySave = () => useCommand("buildWarrantySave");

export const usePartnerCount = (enabled: boolean) => useDataQuery("partnerCount", {}, { enabled });

export type { PaymentMethod } from "../../data/operations.generated";
export const usePaymentMethods = (archived: boolean) => useDataQuery("paymentMethodList", { archived });
export const usePaymentMethodSave = () => useCommand("paymentMethodSave");
export const usePaymentMethodDefault = () => useCommand("paymentMethodDefault");
export const usePaymentMethodArchive = () => useCommand("paymentMethodArchive");
export const usePaymentMethodRestore = () => useCommand("paymentMethodRestore");

// The shop's staff, offered as the default technician of repair jobs.
// The technicians the repairs feature offers: every staff member, asked without staff.manage.
export const useRepairStaff = () => useDataQuery("repairStaff", {});

// This PC's receipt printer and page printers, as the worker reads them; each save answers
// the settings as stored.
// The worker reads each number to one of the values ReceiptSettings lists (the catalogue
// writes them as whole numbers).
export const useReceiptPrinter = () => useDataQuery("receiptPrinter", {}) as UseQueryResult<ReceiptSettings>;
export const useSaveReceiptPrinter = () => useCommand("saveReceiptPrinter");
export const useDesktopPrinters = () => useDataQuery("desktopPrinters", {});
export const useSaveDesktopPrinters = () => useCommand("saveDesktopPrinters");

// The operations of the invoice template and document colour pages, with what each takes
// and answers.
export const HIDDEN_ENTRIES = ["sr", "unit", "qty", "rate", "tax", "incTax", "discount", "signature", "header", "balance"] as const;
export type { ColourState, HiddenEntry, TemplateDraft, TemplateState } from "../../data/operations.generated";

export const APP_THEME = "#3989c6";

export const useTemplateState = () => useDataQuery("templateState", {});
export const useTemplatePreview = (draft: TemplateDraft | null) =>
  useDataQuery("templatePreview", { draft: draft ?? {} }, { enabled: draft !== null });
export const useTemplateSave = () => useCommand("templateSave");
export const useColourState = () => useDataQuery("documentColourState", {});
export const useColourSave = () => useCommand("documentColourSave");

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
      lastBill: () => client.query("lastBill", {}),
      html: async (id) => (await client.query("billHtml", { id })).html,
      blocks: (id) => client.query("billBlocks", { id }),
    }),
    [client],
  );
}

// The shop's sync, as the restore and clear gates read and run it.
export const syncGateCalls = (client: DataClient): SyncGateCalls => ({
  status: () => client.query("syncStatus", {}),
  syncNow: () => client.command("syncNow", {}),
});
