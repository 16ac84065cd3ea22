import { redirect } from "@tanstack/react-router";
import type { RouteModule, PageRoute } from "../../shell/routes/routeTable";
import { DETAIL_KINDS, LIST_TABS } from "./documentKinds";
import { editorLoadArgs, mayOpenTill } from "./editor/editorRouteArgs";
import { EDITOR_CONFIGS } from "./editor/editorSession";
import { fetchPosMode, prefetchEditorLoad } from "./queries";

const listRoutes: PageRoute[] = LIST_TABS.map((tab) => ({
  path: tab.basePath,
  page: () => import("./DocumentListPage").then((m) => ({ default: m.LIST_PAGES[tab.id] })),
}));

const detailRoutes: PageRoute[] = DETAIL_KINDS.map((kind) => ({
  path: `${kind.basePath}/:id`,
  page: () => import("./DocumentDetailPage").then((m) => ({ default: m.DETAIL_PAGES[kind.basePath] })),
}));

// The editor: a new document and a saved one of each kind it makes.
const editorRoutes: PageRoute[] = Object.values(EDITOR_CONFIGS).flatMap((c) =>
  ["new", ":id/edit"].map((tail) => ({
    path: `${c.basePath}/${tail}`,
    page: () => import("./editor/EditorRoute").then((m) => ({ default: m.EDITOR_PAGES[c.basePath] })),
    // A shop in till mode gets the till for a new invoice, unless the address asks for the
    // full form; otherwise the view the editor starts from, asked for while its code loads.
    loader: async ({ params, searchStr }: { params: Record<string, string>; searchStr: string }) => {
      if (mayOpenTill(c.type, params.id ?? null, searchStr)) {
        if ((await fetchPosMode()) === true) throw redirect({ to: "/invoices/quick", replace: true });
      }
      return prefetchEditorLoad(editorLoadArgs(c.type, params.id ?? null, searchStr));
    },
  })),
);

export const documentsRoutes: RouteModule = {
  source: "pages/documents/routes",
  routes: [...listRoutes, ...detailRoutes, ...editorRoutes],
  titles: {
    ...Object.fromEntries(DETAIL_KINDS.map((kind) => [`${kind.basePath}/:id`, kind.title])),
    ...Object.fromEntries(
      Object.values(EDITOR_CONFIGS).flatMap((c) => [
        [`${c.basePath}/new`, c.title],
        [`${c.basePath}/:id/edit`, c.title],
      ]),
    ),
  },
  needs: {},
  prefixNeeds: {
    "/purchases": "purchases.manage",
    "/purchase-orders": "purchases.manage",
    "/purchase-returns": "purchases.manage",
  },
};
