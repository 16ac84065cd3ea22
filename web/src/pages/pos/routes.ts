import type { RouteModule } from "../../shell/routes/routeTable";

export const posRoutes: RouteModule = {
  source: "pages/pos/routes",
  routes: [
    { path: "/invoices/quick", page: () => import("./TillPage").then((m) => ({ default: m.InvoiceTillPage })) },
    { path: "/estimates/quick", page: () => import("./TillPage").then((m) => ({ default: m.EstimateTillPage })) },
  ],
  titles: { "/invoices/quick": "Invoice", "/estimates/quick": "Estimate" },
  needs: { "/invoices/quick": "sales.create", "/estimates/quick": "sales.create" },
  prefixNeeds: {},
};
