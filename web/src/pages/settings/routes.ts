import type { RouteModule } from "../../shell/routes/routeTable";

// Every settings page needs settings.manage unless it says otherwise (the settings home
// itself is open to everyone: see needOfPath). The settings pages not built yet wait in
// pages/areasToCome.ts.
export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [
    { path: "/settings/pin", page: () => import("./PinSettingsPage") },
    { path: "/settings/clear-data", page: () => import("./ClearDataPage") },
    { path: "/settings/backup/restore", page: () => import("./RestorePage") },
  ],
  titles: { "/settings/pin": "PIN Lock", "/settings/clear-data": "Clear data", "/settings/backup/restore": "Restore" },
  needs: { "/settings/clear-data": "owner", "/settings/backup/restore": "owner" },
  prefixNeeds: { "/settings": "settings.manage", "/settings/pin": null },
};
