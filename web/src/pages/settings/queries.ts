// The settings area's operations as its pages call them, with what each takes and answers.
// The names come from the generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";
import type { ReceiptSettings } from "../../services/receiptSending";
import type { UsbDescriptor } from "../../services/usbDrives";
import type { Organization, ShopSettings } from "../../shell/queries";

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
export const useStaffNames = () => useDataQuery<{ id: string; name: string }[]>("staffList", {});

// This PC's receipt printer and page printers, as the worker reads them; each save answers
// the settings as stored.
export const useReceiptPrinter = () => useDataQuery<ReceiptSettings>("receiptPrinter", {});
export const useSaveReceiptPrinter = () => useCommand<ReceiptSettings, ReceiptSettings>("saveReceiptPrinter");
export const useDesktopPrinters = () => useDataQuery<DesktopPrinters>("desktopPrinters", {});
export const useSaveDesktopPrinters = () => useCommand<DesktopPrinters, DesktopPrinters>("saveDesktopPrinters");
