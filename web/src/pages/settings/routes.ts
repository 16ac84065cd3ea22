import type { RouteModule } from "../../shell/routes/routeTable";

// Every settings page needs settings.manage unless it says otherwise (the settings home
// itself is open to everyone: see needOfPath). The settings pages not built yet wait in
// pages/areasToCome.ts.
export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [
    { path: "/settings/pin", page: () => import("./PinSettingsPage") },
    { path: "/settings/numbers", page: () => import("./NumbersPage") },
    { path: "/settings/tax-discount", page: () => import("./TaxDiscountPage") },
    { path: "/settings/terms", page: () => import("./TermsPage") },
    {
      path: "/settings/custom-fields",
      page: () => import("./CustomFieldsPage").then((m) => ({ default: m.DocumentFieldsPage })),
    },
    {
      path: "/settings/item-fields",
      page: () => import("./CustomFieldsPage").then((m) => ({ default: m.ItemFieldsPage })),
    },
    { path: "/settings/product-fields", page: () => import("./ProductFieldsPage") },
    { path: "/settings/rename-fields", page: () => import("./RenameFieldsPage") },
    { path: "/settings/shop-type", page: () => import("./ShopTypePage") },
    { path: "/settings/display", page: () => import("./DisplayPage") },
    { path: "/settings/terminal", page: () => import("./TerminalPage") },
    { path: "/settings/backup", page: () => import("./BackupPage") },
    { path: "/settings/clear-data", page: () => import("./ClearDataPage") },
    { path: "/settings/backup/restore", page: () => import("./RestorePage") },
  ],
  titles: {
    "/settings/pin": "PIN Lock",
    "/settings/numbers": "Transaction No. Setting",
    "/settings/tax-discount": "Tax & Discount Settings",
    "/settings/terms": "Please Note / Terms and Conditions",
    "/settings/custom-fields": "Invoices Custom Field Name",
    "/settings/item-fields": "List Item Custom Field",
    "/settings/product-fields": "Product Fields",
    "/settings/rename-fields": "Rename Fields",
    "/settings/shop-type": "Shop Type",
    "/settings/display": "Display Size",
    "/settings/terminal": "Terminal Type",
    "/settings/backup": "Backup",
    "/settings/clear-data": "Clear data",
    "/settings/backup/restore": "Restore",
  },
  needs: { "/settings/clear-data": "owner" },
  // The backup page and the restore page below it are the owner's.
  prefixNeeds: { "/settings": "settings.manage", "/settings/pin": null, "/settings/backup": "owner" },
};
