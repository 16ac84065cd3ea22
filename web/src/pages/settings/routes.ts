import type { RouteModule } from "../../shell/routes/routeTable";

// Every settings page needs settings.manage unless it says otherwise (the settings home
// itself is open to everyone: see needOfPath). The settings pages not built yet wait in
// pages/areasToCome.ts.
export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [
    { path: "/settings", page: () => import("./SettingsHome") },
    { path: "/settings/pin", page: () => import("./PinSettingsPage") },
    { path: "/settings/primary", page: () => import("./PrimarySettings") },
    { path: "/settings/profile", page: () => import("./ProfilePage") },
    { path: "/settings/banking", page: () => import("./BankingPage") },
    { path: "/settings/language", page: () => import("./LanguagePage") },
    { path: "/settings/about", page: () => import("./AboutPage") },
    { path: "/settings/feature/:id", page: () => import("./FeaturePage") },
  ],
  titles: {
    "/settings/pin": "PIN Lock",
    "/settings/primary": "Primary Settings",
    "/settings/profile": "Invoice Header and Footer",
    "/settings/banking": "Banking Details & PayPal.Me",
    "/settings/language": "Language",
    "/settings/about": "About",
    "/settings/feature/inventory": "Inventory Settings",
    "/settings/feature/payment": "Payment Mode Settings",
    "/settings/feature/delivery": "Delivery Note Settings",
    "/settings/feature/credit": "Credit Note Settings",
    "/settings/feature/commission": "Commission Settings",
    "/settings/feature/productCategory": "Product Categorization Setting",
    "/settings/feature/clientCategory": "Client / Supplier Categorization Setting",
    "/settings/feature/reorder": "Reorder Management Setting",
    "/settings/feature/builds": "PC Build",
    "/settings/feature/repairs": "Repair Service",
    "/settings/feature/cctv": "CCTV Projects",
  },
  needs: {},
  prefixNeeds: {
    "/settings": "settings.manage",
    "/settings/pin": null,
    "/settings/about": null,
    "/settings/language": null,
  },
};
