// Rendering for page tests (jsdom): a part of the page on its own, or the application's
// routes as the shell builds them (the layout, the gate of each path's need, the staff
// session) at a path, over a fake shop. Whatever a test rendered is taken away after it.
import { createMemoryHistory } from "@tanstack/react-router";
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, vi } from "vitest";
import type { CommandName } from "../src/data/operations";
import { DataProvider } from "../src/data/queryCacheHooks";
import type { StaffSession } from "../src/shell/access";
import { AREAS_TO_COME, ROUTE_MODULES } from "../src/shell/routeModules";
import { buildRouter, Routed } from "../src/shell/router";
import type { AreaToCome, RouteModule } from "../src/shell/routes/routeTable";
import { TooltipProvider } from "../src/shell/kit/CellText";
import { StaffSessionProvider } from "../src/shell/StaffSession";
import { UpdaterContext } from "../src/shell/UpdaterControls";
import type { Updater } from "../src/services/updater";
import { fakeShop, type Call, type FakeShop } from "./fakeShop";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom has no scrolling (the router restores scroll positions after each navigation) and
// lays nothing out: every element gets an 800 × 600 box, so tables draw the rows that fit.
window.scrollTo = () => undefined;
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 800 });

const roots: Root[] = [];

afterEach(() => {
  for (const root of roots.splice(0)) act(() => root.unmount());
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

// A toast that ends just before a file's last test does removes itself 200 ms later, on the
// toast library's own timer, which taking the page away does not clear. Waiting that long
// (on real timers) before the file's page environment goes lets that late update find its
// window instead of failing the run after every test has passed.
afterAll(async () => {
  vi.useRealTimers();
  await new Promise((done) => setTimeout(done, 250));
});

export interface Rendered {
  container: HTMLElement;
  rerender(node: ReactNode): void;
  unmount(): void;
}

/**
 * Renders a part of the page under the tooltip provider the application's root holds; with a
 * shop, under the data provider of the shop's client.
 */
export async function render(node: ReactNode, { shop }: { shop?: FakeShop } = {}): Promise<Rendered> {
  const wrap = (n: ReactNode) => (
    <TooltipProvider>{shop ? <DataProvider client={shop.client}>{n}</DataProvider> : n}</TooltipProvider>
  );
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  roots.push(root);
  await act(async () => root.render(wrap(node)));
  return {
    container,
    rerender: (next) => act(() => root.render(wrap(next))),
    unmount: () => {
      roots.splice(roots.indexOf(root), 1);
      act(() => root.unmount());
    },
  };
}

// Staff mode off: nobody is asked who they are and nothing is refused.
export const STAFF_MODE_OFF_SESSION: StaffSession = { mode: false, ownPc: false, active: null, linkedPartnerId: null };

export interface RouteOptions {
  // The path the application opens at.
  at: string;
  // The shop; without one, a shop that answers only the staff session.
  shop?: FakeShop;
  // The staff session the shop starts and answers, unless the shop answers them itself.
  session?: StaffSession;
  // The route modules; the application's own by default.
  modules?: RouteModule[];
  toCome?: AreaToCome[];
  // The title bar's updater (a stand-in over updaterStandIn); the page's own by default.
  updater?: Updater;
}

export interface RenderedRoutes {
  router: ReturnType<typeof buildRouter>["router"];
  shop: FakeShop;
  // The path shown now.
  path(): string;
  // The commands the pages sent, in order: all but the session's start, which the shell sends.
  commands(): Call<CommandName>[];
}

/** Renders the application's routes at a path, as the shell does once the data is open. */
export async function renderRoutes({
  at,
  shop = fakeShop(),
  session = STAFF_MODE_OFF_SESSION,
  modules = ROUTE_MODULES,
  toCome = AREAS_TO_COME,
  updater,
}: RouteOptions): Promise<RenderedRoutes> {
  for (const name of ["staffStart", "staffSession"] as const) {
    if (!shop.answers(name)) shop.answer(name, session);
  }
  const { router } = buildRouter(modules, { toCome, history: createMemoryHistory({ initialEntries: [at] }) });
  const routed = <StaffSessionProvider>{(access) => <Routed router={router} access={access} />}</StaffSessionProvider>;
  await render(updater ? <UpdaterContext.Provider value={updater}>{routed}</UpdaterContext.Provider> : routed, { shop });
  return {
    router,
    shop,
    path: () => router.state.location.pathname,
    commands: () => shop.commands.filter((c) => c.name !== "staffStart"),
  };
}
