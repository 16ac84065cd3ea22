import type { RouteModule, PageRoute } from "../../shell/routes/routeTable";
import { DETAIL_KINDS, LIST_TABS } from "./documentKinds";

const listRoutes: PageRoute[] = LIST_TABS.map((tab) => ({
  path: tab.basePath,
  page: () => import("./DocumentListPage").then((m) => ({ default: m.LIST_PAGES[tab.id] })),
}));

const detailRoutes: PageRoute[] = DETAIL_KINDS.map((kind) => ({
  path: `${kind.basePath}/:id`,
  page: () => import("./DocumentDetailPage").then((m) => ({ default: m.DETAIL_PAGES[kind.basePath] })),
}));

export const documentsRoutes: RouteModule = {
  source: "pages/documents/routes",
  routes: [...listRoutes, ...detailRoutes],
  titles: Object.fromEntries(DETAIL_KINDS.map((kind) => [`${kind.basePath}/:id`, kind.title])),
  needs: {},
  prefixNeeds: {
    "/purchases": "purchases.manage",
    "/purchase-orders": "purchases.manage",
    "/purchase-returns": "purchases.manage",
  },
};
