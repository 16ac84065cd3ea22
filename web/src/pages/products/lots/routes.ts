import type { RouteModule } from "../../../shell/routes/routeTable";

// The batch, serial and serial lookup pages open to everyone; their actions ask for
// inventory.manage on the page, and the worker refuses them without it.
export const lotsRoutes: RouteModule = {
  source: "pages/products/lots/routes",
  routes: [
    { path: "/batches/:id", page: () => import("./BatchPage") },
    { path: "/serials", page: () => import("./SerialLookupPage") },
    { path: "/serials/:id", page: () => import("./SerialPage") },
  ],
  titles: { "/batches/:id": "Batch", "/serials/:id": "Serial Number" },
  needs: {},
  prefixNeeds: {},
};
