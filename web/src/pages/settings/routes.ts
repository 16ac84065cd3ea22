import type { RouteModule } from "../../shell/routes/routeTable";

export const settingsRoutes: RouteModule = {
  source: "pages/settings/routes",
  routes: [{ path: "/settings/pin", page: () => import("./PinSettingsPage") }],
  titles: { "/settings/pin": "PIN Lock" },
  needs: {},
};
