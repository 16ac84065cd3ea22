import type { RouteModule } from "../../shell/routes/routeTable";

export const cctvRoutes: RouteModule = {
  source: "pages/cctv/routes",
  routes: [
    { path: "/cctv", page: () => import("./CctvListPage") },
    { path: "/cctv/new", page: () => import("./CctvFormPage") },
    { path: "/cctv/:id", page: () => import("./CctvProjectPage") },
    { path: "/cctv/:id/edit", page: () => import("./CctvFormPage") },
  ],
  titles: {
    "/cctv": "CCTV Projects",
    "/cctv/new": "New CCTV Project",
    "/cctv/:id": "CCTV Project",
    "/cctv/:id/edit": "Edit CCTV Project",
  },
  needs: {},
  prefixNeeds: { "/cctv": "sales.create" },
};
