import type { RouteModule } from "../../shell/routes/routeTable";

export const partnersRoutes: RouteModule = {
  source: "pages/partners/routes",
  routes: [
    { path: "/partners", page: () => import("./PartnerListPage") },
    { path: "/partners/:id", page: () => import("./PartnerPage") },
  ],
  titles: { "/partners/:id": "Partner" },
  needs: {},
  prefixNeeds: { "/partners": "partners.manage" },
};
