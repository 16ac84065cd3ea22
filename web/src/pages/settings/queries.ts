// The settings pages' operations, with what each takes and answers. The names come from
// the generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import type { Organization, ShopSettings } from "../../shell/queries";

export type { Organization, ShopSettings };

export const useAppSettings = () => useDataQuery<ShopSettings>("appSettings", {});
export const useAppOrganization = () => useDataQuery<Organization>("appOrganization", {});

// A patch of changed keys; answers the whole settings after the write.
export const useSettingsSave = () => useCommand<ShopSettings, { patch: Record<string, unknown> }>("settingsSave");

// Only the profile fields given change; answers the organization row.
export const useOrganizationSave = () => useCommand<Organization, Record<string, unknown>>("organizationSave");

export const useSetValuation = () => useCommand<null, { method: "average" | "fifo" }>("inventorySetValuation");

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
