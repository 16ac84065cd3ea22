import type { RouteModule } from "../../shell/routes/routeTable";

export const repairsRoutes: RouteModule = {
  source: "pages/repairs/routes",
  routes: [
    { path: "/repairs", page: () => import("./RepairListPage") },
    { path: "/repairs/new", page: () => import("./RepairFormPage") },
    { path: "/repairs/:id", page: () => import("./RepairJobPage") },
    { path: "/repairs/:id/edit", page: () => import("./RepairFormPage") },
  ],
  titles: {
    "/repairs": "Repair Jobs",
    "/repairs/new": "New Repair Job",
    "/repairs/:id": "Repair Job",
    "/repairs/:id/edit": "Edit Repair Job",
  },
  needs: {},
  prefixNeeds: { "/repairs": "sales.create" },
};
