// Assembles the route table from the route modules of the page areas: one list of routes
// in menu order, the titles and needs of every module, and a start failure when two
// modules claim one path.
import type { ComponentType } from "react";
import type { Need } from "../access";
import { menuLeaves } from "./menu";
import type { PatternValue } from "./routeNeeds";

export interface PageRoute {
  // A pattern whose segments may be parameters (":id"); "/" is the index route.
  path: string;
  // Loaded on first use.
  page: () => Promise<{ default: ComponentType }>;
  loader?: () => Promise<unknown>;
  children?: PageRoute[];
}

export interface RouteModule {
  // The module's source name, "pages/<area>/routes".
  source: string;
  routes: PageRoute[];
  titles: Record<string, string>;
  needs: Record<string, Need>;
}

export interface RouteTable {
  routes: PageRoute[];
  titles: PatternValue<string>[];
  needs: PatternValue<Need>[];
}

const joinPath = (parent: string, child: string) =>
  child.startsWith("/") ? child : `${parent.replace(/\/$/, "")}/${child}`;

// Every route with its full path, children flattened after their parent.
export function flattenRoutes(routes: PageRoute[], parent = ""): PageRoute[] {
  return routes.flatMap((r) => {
    const path = parent ? joinPath(parent, r.path) : r.path;
    return [{ ...r, path, children: undefined }, ...flattenRoutes(r.children ?? [], path)];
  });
}

const areaOf = (source: string) => source.replace(/^pages\//, "").replace(/\/routes$/, "");

export function assembleRoutes(modules: RouteModule[]): RouteTable {
  const sorted = [...modules].sort((a, b) => (areaOf(a.source) < areaOf(b.source) ? -1 : 1));
  const owners = new Map<string, string>();
  const all: PageRoute[] = [];
  const titles: PatternValue<string>[] = [];
  const needs: PatternValue<Need>[] = [];
  for (const m of sorted) {
    for (const r of flattenRoutes(m.routes)) {
      const first = owners.get(r.path);
      if (first !== undefined) {
        throw new Error(`Route claimed twice: ${r.path} (${first}, ${m.source})`);
      }
      owners.set(r.path, m.source);
      all.push(r);
    }
    for (const [pattern, value] of Object.entries(m.titles)) titles.push({ pattern, value });
    for (const [pattern, value] of Object.entries(m.needs)) needs.push({ pattern, value });
  }
  // Menu order first, then the routes no menu entry names.
  const used = new Set<string>();
  const routes: PageRoute[] = [];
  for (const leaf of menuLeaves()) {
    const r = all.find((x) => x.path === leaf.route);
    if (r && !used.has(r.path)) {
      used.add(r.path);
      routes.push(r);
    }
  }
  for (const r of all) if (!used.has(r.path)) routes.push(r);
  return { routes, titles, needs };
}
