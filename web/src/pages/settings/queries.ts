// The settings area's operations as its pages call them, with what each takes and answers.
// The names come from the generated operation list; no page names one itself.
import type { UseQueryResult } from "@tanstack/react-query";
import type { ArgsOf } from "../../data/operations";
import type { BuildWarranty } from "../../data/operations.generated";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import type { ReceiptSettings } from "../../services/receiptSending";
import type { Organization, ShopSettings } from "../../shell/queries";

export type { Organization, ShopSettings };
export type { BackupConfig, BuildWarranty, CustomField, FieldLabels, Term } from "../../data/operations.generated";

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

export interface ProductFieldSetup {
  template: string;
  visible: string[];
  labels: Record<string, string>;
}

export const useProductFieldSetup = () => useDataQuery<ProductFieldSetup>("productFieldSetup", {});
export const useProductFieldsSave = () =>
  useCommand<null, { visible: string[] } | { reset: true }>("productFieldsSave");
export const useProductShopTypeSave = () => useCommand<null, { template: string }>("productShopTypeSave");

// This PC's backup settings, as the worker reads them.
export const useBackupConfig = () => useDataQuery("backupConfig", {});
// Answers the settings as stored.
export const useSaveBackupConfig = () => useCommand("saveBackupConfig");

export const useAppSettings = () => useDataQuery<ShopSettings>("appSettings", {});
export const useAppOrganization = () => useDataQuery<Organization>("appOrganization", {});


// Only the profile fields given change; answers the organization row.
export const useOrganizationSave = () => useCommand<Organization, Record<string, unknown>>("organizationSave");

export const useSetValuation = () => useCommand<null, { method: "average" | "fifo" }>("inventorySetValuation");

export type WarrantyUnit = BuildWarranty["unit"];
export const useBuildWarranty = () => useDataQuery("buildWarranty", {});
export const useBuildWarrantySave = () => useCommand("buildWarrantySave");

export const usePartnerCount = (enabled: boolean) => useDataQuery("partnerCount", {}, { enabled });

export interface PaymentMethod {
  id: string;
  name: string;
  kind: string;
  isDefault: boolean;
  archivedAt: number | null;
}
export const usePaymentMethods = (archived: boolean) =>
  useDataQuery<PaymentMethod[]>("paymentMethodList", { archived });
export const usePaymentMethodSave = () =>
  useCommand<PaymentMethod, { id: string | null; name: string; kind: string }>("paymentMethodSave");
export const usePaymentMethodDefault = () => useCommand<unknown, { id: string }>("paymentMethodDefault");
export const usePaymentMethodArchive = () => useCommand<unknown, { id: string }>("paymentMethodArchive");
export const usePaymentMethodRestore = () => useCommand<unknown, { id: string }>("paymentMethodRestore");

// The shop's staff, offered as the default technician of repair jobs.
export const useStaffNames = () => useDataQuery("staffList", {});

// This PC's receipt printer and page printers, as the worker reads them; each save answers
// the settings as stored.
// The worker reads each number to one of the values ReceiptSettings lists (the catalogue
// writes them as whole numbers).
export const useReceiptPrinter = () => useDataQuery("receiptPrinter", {}) as UseQueryResult<ReceiptSettings>;
export const useSaveReceiptPrinter = () => useCommand("saveReceiptPrinter");
export const useDesktopPrinters = () => useDataQuery("desktopPrinters", {});
export const useSaveDesktopPrinters = () => useCommand("saveDesktopPrinters");
