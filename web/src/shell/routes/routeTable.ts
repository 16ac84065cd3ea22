// Assembles the route table from the route modules of the page areas: one list of routes
// in menu order, with a placeholder for each menu entry whose area has no page yet; the
// titles and needs of every module and of the areas still to come; and a start failure
// when two modules claim one path or one prefix.
import type { ComponentType } from "react";
import type { Need } from "../access";
import { menuLeaves, type MenuLeaf } from "./menu";
import type { PatternValue } from "./routeNeeds";

export interface PageRoute {
  // A pattern whose segments may be parameters (":id"); "/" is the index route.
  path: string;
  // Loaded on first use.
  page: () => Promise<{ default: ComponentType }>;
  // Runs before the page draws, with the address's parameters and query text.
  loader?: (at: { params: Record<string, string>; searchStr: string }) => Promise<unknown>;
  children?: PageRoute[];
  // A menu entry whose page is not built yet: the route shows only its icon and label.
  placeholder?: Pick<MenuLeaf, "label" | "icon">;
}

// What the paths under a prefix need: the prefix itself and every path below it, unless a
// longer prefix says otherwise; null for nothing.
export type PrefixNeeds = Record<string, Need | null>;

export interface RouteModule {
  // The module's source name, "pages/<area>/routes".
  source: string;
  routes: PageRoute[];
  titles: Record<string, string>;
  // Needs of single paths by pattern (":id" for any one segment); they come before prefixes.
  needs: Record<string, Need>;
  prefixNeeds: PrefixNeeds;
}

// An area whose pages are not built yet: its paths have no page, but the gate already
// holds them to what they will need.
export interface AreaToCome {
  area: string;
  // Needs of single paths by pattern, as the area's module will declare them.
  needs?: Record<string, Need>;
  prefixNeeds: PrefixNeeds;
}

export interface RouteTable {
  routes: PageRoute[];
  titles: PatternValue<string>[];
  needs: PatternValue<Need>[];
  prefixNeeds: PrefixNeeds;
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

// A placeholder has nothing to load: the router draws it from the entry itself.
const noPage = () => Promise.resolve({ default: () => null });

const areaOf = (source: string) => source.replace(/^pages\//, "").replace(/\/routes$/, "");

export function assembleRoutes(modules: RouteModule[], toCome: AreaToCome[] = []): RouteTable {
  const sorted = [...modules].sort((a, b) => (areaOf(a.source) < areaOf(b.source) ? -1 : 1));
  const owners = new Map<string, string>();
  const all: PageRoute[] = [];
  const titles: PatternValue<string>[] = [];
  const needs: PatternValue<Need>[] = [];
  const prefixNeeds: PrefixNeeds = {};
  const prefixOwners = new Map<string, string>();
  const claimPrefixes = (owner: string, claimed: PrefixNeeds) => {
    for (const [prefix, need] of Object.entries(claimed)) {
      const first = prefixOwners.get(prefix);
      if (first !== undefined) throw new Error(`Prefix claimed twice: ${prefix} (${first}, ${owner})`);
      prefixOwners.set(prefix, owner);
      prefixNeeds[prefix] = need;
    }
  };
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
    claimPrefixes(m.source, m.prefixNeeds);
  }
  for (const area of toCome) {
    for (const [pattern, value] of Object.entries(area.needs ?? {})) needs.push({ pattern, value });
    claimPrefixes(`${area.area}, still to come`, area.prefixNeeds);
  }
  // Menu order first (the whole menu, whatever the shop switches on), a placeholder where
  // no module has the entry's page; then the routes no menu entry names.
  const used = new Set<string>();
  const routes: PageRoute[] = [];
  for (const leaf of menuLeaves()) {
    if (used.has(leaf.route)) continue;
    used.add(leaf.route);
    const r = all.find((x) => x.path === leaf.route);
    routes.push(r ?? { path: leaf.route, page: noPage, placeholder: { label: leaf.label, icon: leaf.icon } });
  }
  for (const r of all) if (!used.has(r.path)) routes.push(r);
  return { routes, titles, needs, prefixNeeds };
}
