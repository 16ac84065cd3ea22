import type { RouteModule } from "../../shell/routes/routeTable";

// Every stock page needs inventory.manage; the label printing under /inventory/labels
// has its own need in pages/labels/routes.ts.
export const inventoryRoutes: RouteModule = {
  source: "pages/inventory/routes",
  routes: [
    { path: "/inventory", page: () => import("./StockPage") },
    { path: "/inventory/alerts", page: () => import("./LowStockPage") },
    { path: "/inventory/adjust", page: () => import("./AdjustStockPage") },
    { path: "/inventory/stock-take", page: () => import("./StockTakePage") },
    { path: "/inventory/valuation", page: () => import("./StockValuePage") },
  ],
  titles: {},
  needs: {},
  prefixNeeds: { "/inventory": "inventory.manage" },
};
