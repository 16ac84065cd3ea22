import type { RouteModule } from "../../shell/routes/routeTable";

// The label printing page; it needs what the product pages need.
export const labelsRoutes: RouteModule = {
  source: "pages/labels/routes",
  routes: [{ path: "/inventory/labels", page: () => import("./LabelsPage") }],
  titles: {},
  needs: { "/inventory/labels": "products" },
  prefixNeeds: {},
};
