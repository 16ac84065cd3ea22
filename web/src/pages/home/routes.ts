import type { RouteModule } from "../../shell/routes/routeTable";

export const homeRoutes: RouteModule = {
  source: "pages/home/routes",
  routes: [{ path: "/", page: () => import("./HomePage") }],
  titles: {},
  needs: {},
  prefixNeeds: {},
};
