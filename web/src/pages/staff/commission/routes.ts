import type { RouteModule } from "../../../shell/routes/routeTable";

// The commission list opens to everyone: a person without commission.viewAll sees only their
// own, adding needs sales.create and paying commission.manage, each refused by the worker too.
export const commissionRoutes: RouteModule = {
  source: "pages/staff/commission/routes",
  routes: [{ path: "/commission", page: () => import("./CommissionPage") }],
  titles: {},
  needs: {},
  prefixNeeds: {},
};
