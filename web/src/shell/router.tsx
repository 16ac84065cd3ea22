// The router: one route per page of the route table, each wrapped by the guard of its
// path's need, under the layout; the location lives in the address fragment.
import {
  createHashHistory,
  createRootRouteWithContext,
  createRoute,
  createRouter,
  lazyRouteComponent,
  RouterProvider,
  type AnyRoute,
  type RouterHistory,
} from "@tanstack/react-router";
import { useEffect } from "react";
import type { Access, Need } from "./access";
import { NotFoundPage, PageErrorPage } from "./ErrorPages";
import { Layout } from "./Layout";
import { followHistoryDepth } from "./historyDepth";
import { NO_ACCESS_TEXT, NoAccessPage } from "./NoAccessPage";
import { PlaceholderPage } from "./PlaceholderPage";
import { assembleRoutes, type AreaToCome, type RouteModule, type RouteTable } from "./routes/routeTable";
import { needOfPath } from "./routes/routeNeeds";

export class AccessPendingError extends Error {
  constructor() {
    super("Access is not known yet");
    this.name = "AccessPendingError";
  }
}

export class NoAccessError extends Error {
  constructor() {
    super(NO_ACCESS_TEXT);
    this.name = "NoAccessError";
  }
}

export interface RouterContext {
  access: Access | null;
}

function GatedError({ error }: { error: unknown }) {
  if (error instanceof AccessPendingError) return null;
  if (error instanceof NoAccessError) return <NoAccessPage />;
  return <PageErrorPage error={error} />;
}

const toRouterPath = (path: string) => path.replace(/:([A-Za-z]\w*)/g, "$$$1");

// The location lives in the address fragment unless another history is given (tests).
export function buildRouter(
  modules: RouteModule[],
  { toCome = [], history = createHashHistory() }: { toCome?: AreaToCome[]; history?: RouterHistory } = {},
) {
  const table: RouteTable = assembleRoutes(modules, toCome);
  const root = createRootRouteWithContext<RouterContext>()({
    component: () => <Layout table={table} />,
    notFoundComponent: NotFoundPage,
    errorComponent: ({ error }) => <PageErrorPage error={error} />,
  });
  const children: AnyRoute[] = table.routes.map((r) => {
    // Worked out when the route is first entered: matching every route's path against the
    // needs at the start would hold the first screen for pages not opened yet.
    let need: { of: Need } | null = null;
    return createRoute({
      getParentRoute: () => root,
      path: toRouterPath(r.path),
      beforeLoad: ({ context }) => {
        if (!context.access) throw new AccessPendingError();
        need ??= { of: needOfPath(r.path, table) };
        if (!context.access.allows(need.of)) throw new NoAccessError();
      },
      loader: r.loader
        ? ({ params, location }) => r.loader!({ params: params as Record<string, string>, searchStr: location.searchStr })
        : undefined,
      component: r.placeholder
        ? () => <PlaceholderPage label={r.placeholder!.label} icon={r.placeholder!.icon} />
        : lazyRouteComponent(r.page),
      errorComponent: GatedError,
    });
  });
  const router = createRouter({
    routeTree: root.addChildren(children),
    history,
    context: { access: null },
    defaultPreload: false,
  });
  followHistoryDepth(history);
  return { router, table };
}

export type AppRouter = ReturnType<typeof buildRouter>["router"];

// Fetches the code of the page at the current address while the gates are still up, so the
// page draws as soon as the staff session lets it through.
export function preloadCurrentPage(router: AppRouter): void {
  for (const match of router.matchRoutes(router.latestLocation)) {
    const route = (router.routesById as Record<string, AnyRoute | undefined>)[match.routeId];
    const component = route?.options.component as { preload?: () => Promise<void> } | undefined;
    component?.preload?.().catch(() => undefined);
  }
}

// The router under the current access.
export function Routed({ router, access }: { router: AppRouter; access: Access }) {
  useEffect(() => {
    // A guard that failed while access was unknown, or under other access, runs again.
    router.update({ ...router.options, context: { access } });
    void router.invalidate();
  }, [router, access]);
  return <RouterProvider router={router} context={{ access }} />;
}
