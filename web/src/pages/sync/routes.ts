import type { RouteModule } from "../../shell/routes/routeTable";

// The sync and data check pages open for everyone: what a user may not do there, the worker
// refuses (its sync commands need settings.manage), and the page shows no such buttons. The
// integrations hold the shop's service keys: settings.manage, which the owner always has.
export const syncRoutes: RouteModule = {
  source: "pages/sync/routes",
  routes: [
    { path: "/settings/sync", page: () => import("./SyncPage") },
    { path: "/settings/data-check", page: () => import("./DataCheckPage") },
    { path: "/settings/integrations", page: () => import("./IntegrationsPage") },
  ],
  titles: {
    "/settings/sync": "Online Sync",
    "/settings/data-check": "Data Check",
    "/settings/integrations": "Integrations",
  },
  needs: {},
  prefixNeeds: {
    "/settings/sync": null,
    "/settings/data-check": null,
    "/settings/integrations": "settings.manage",
  },
};
