import type { RouteModule } from "../../shell/routes/routeTable";

// The new-return pages and the return form; the lists and detail pages are the document
// area's.
export const returnsRoutes: RouteModule = {
  source: "pages/returns/routes",
  routes: [
    { path: "/sales-returns/new", page: () => import("./NewReturnPage").then((m) => ({ default: m.NewSalesReturnPage })) },
    { path: "/purchase-returns/new", page: () => import("./NewReturnPage").then((m) => ({ default: m.NewPurchaseReturnPage })) },
    { path: "/sales-returns/:id/edit", page: () => import("./ReturnFormPage").then((m) => ({ default: m.SalesReturnFormPage })) },
    { path: "/purchase-returns/:id/edit", page: () => import("./ReturnFormPage").then((m) => ({ default: m.PurchaseReturnFormPage })) },
  ],
  titles: {
    // The lists are the document area's routes; they are titled here, with the returns.
    "/sales-returns": "Sales Return",
    "/purchase-returns": "Purchase Return",
    "/sales-returns/new": "Sales Return",
    "/purchase-returns/new": "Purchase Return",
    "/sales-returns/:id/edit": "Sales Return",
    "/purchase-returns/:id/edit": "Purchase Return",
  },
  needs: { "/sales-returns/new": "sales.create", "/sales-returns/:id/edit": "sales.create" },
  prefixNeeds: {},
};
