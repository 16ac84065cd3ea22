import type { RouteModule } from "../../shell/routes/routeTable";

// Every settings page needs settings.manage unless it says otherwise (the settings home
// itself is open to everyone: see needOfPath). The settings pages not built yet wait in
// pages/areasToCome.ts.
export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [
    { path: "/settings/pin", page: () => import("./PinSettingsPage") },
    { path: "/settings/backup", page: () => import("./BackupPage") },
  ],
  titles: { "/settings/pin": "PIN Lock", "/settings/backup": "Backup" },
  // The backup page is the owner's; /settings/backup below it (the restore page) still waits
  // in pages/areasToCome.ts with the same need.
  needs: { "/settings/backup": "owner" },
  prefixNeeds: { "/settings": "settings.manage", "/settings/pin": null },
};
