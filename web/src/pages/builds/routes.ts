import type { RouteModule } from "../../shell/routes/routeTable";

export const buildsRoutes: RouteModule = {
  source: "pages/builds/routes",
  routes: [
    { path: "/builds", page: () => import("./BuildListPage") },
    { path: "/builds/new", page: () => import("./BuildFormPage") },
    { path: "/builds/:id/edit", page: () => import("./BuildFormPage") },
    { path: "/builds/:id", page: () => import("./BuildPage") },
    { path: "/builds/:id/sell", page: () => import("./BuildPage") },
    { path: "/builds/:id/return", page: () => import("./BuildPage") },
  ],
  titles: {
    "/builds": "PC Builds",
    "/builds/new": "New PC Build",
    "/builds/:id/edit": "Edit PC Build",
    "/builds/:id": "PC Build",
    "/builds/:id/sell": "PC Build",
    "/builds/:id/return": "PC Build",
  },
  needs: {
    "/builds/new": "sales.create",
    "/builds/:id/edit": "sales.create",
    "/builds/:id/sell": "sales.create",
    "/builds/:id/return": "sales.create",
  },
  prefixNeeds: {},
};
