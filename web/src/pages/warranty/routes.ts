import type { RouteModule } from "../../shell/routes/routeTable";

export const warrantyRoutes: RouteModule = {
  source: "pages/warranty/routes",
  routes: [
    { path: "/claims", page: () => import("./ClaimListPage") },
    { path: "/claims/find", page: () => import("./FindWarrantyPage") },
    { path: "/claims/new", page: () => import("./NewClaimPage") },
    { path: "/claims/:id", page: () => import("./ClaimPage") },
    { path: "/supplier-claims", page: () => import("./SupplierClaimListPage") },
    { path: "/supplier-claims/new", page: () => import("./NewSupplierClaimPage") },
    { path: "/supplier-claims/:id", page: () => import("./SupplierClaimPage") },
  ],
  titles: {
    "/claims": "Warranty Claims",
    "/claims/find": "Find Warranty",
    "/claims/new": "New Claim",
    "/claims/:id": "Warranty Claim",
    "/supplier-claims": "Supplier Claims",
    "/supplier-claims/new": "New Supplier Claim",
    "/supplier-claims/:id": "Supplier Claim",
  },
  needs: { "/claims/find": "sales.edit", "/claims/new": "sales.edit", "/supplier-claims/new": "inventory.manage" },
  prefixNeeds: {},
};
