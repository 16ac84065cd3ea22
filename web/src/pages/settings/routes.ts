import type { RouteModule } from "../../shell/routes/routeTable";

// Every settings page needs settings.manage unless it says otherwise (the settings home
// itself is open to everyone: see needOfPath). The settings pages not built yet wait in
// pages/areasToCome.ts.
export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [{ path: "/settings/pin", page: () => import("./PinSettingsPage") }],
  titles: { "/settings/pin": "PIN Lock" },
  needs: {},
  prefixNeeds: { "/settings": "settings.manage", "/settings/pin": null },
};
