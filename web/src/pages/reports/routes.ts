import { redirect } from "@tanstack/react-router";
import type { PageRoute, RouteModule } from "../../shell/routes/routeTable";
import { reportByRoute, reportName } from "./reportCatalogue";

// The report screens built so far (ReportPages.tsx holds them by route).
const BUILT = [
  "/reports/ledger",
  "/reports/sales-payment",
  "/reports/purchase-payment",
  "/reports/sales-clients",
  "/reports/sales-products",
  "/reports/sales-category",
  "/reports/history",
  "/reports/aging",
  "/reports/detailed-sales",
  "/reports/detailed-purchase",
  "/reports/collections",
  "/reports/inactive-customers",
];

const reportRoutes: PageRoute[] = BUILT.map((path) => ({
  path,
  page: () => import("./ReportPages").then((m) => ({ default: m.REPORT_PAGES[path] })),
}));

// The order reports are the order lists themselves.
const orderRoutes: PageRoute[] = [
  ["/reports/sale-orders", "/sale-orders"],
  ["/reports/purchase-orders", "/purchase-orders"],
].map(([path, to]) => ({
  path,
  page: () => Promise.resolve({ default: () => null }),
  loader: () => {
    throw redirect({ to, replace: true });
  },
}));

export const reportsRoutes: RouteModule = {
  source: "pages/reports/routes",
  routes: [{ path: "/reports", page: () => import("./ReportsHome") }, ...reportRoutes, ...orderRoutes],
  titles: {
    "/reports": "Reports",
    ...Object.fromEntries(
      [...BUILT, "/reports/sale-orders", "/reports/purchase-orders"].map((path) => [path, `Reports / ${reportName(reportByRoute(path)!)}`]),
    ),
  },
  needs: {},
  prefixNeeds: { "/reports": "reports.view" },
};
