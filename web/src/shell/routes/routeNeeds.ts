// What a path needs before it opens, and its title. Module needs come first (the first
// pattern that matches wins), then two exact paths, then the longest matching prefix that
// an area declares (its routes.ts, or the areas still to come).
import type { Need } from "../access";
import { menuLeaves } from "./menu";
import type { RouteTable } from "./routeTable";

export interface PatternValue<T> {
  pattern: string;
  value: T;
}

// A parameter segment (":id") or a wildcard ("*", "$") matches any one segment.
export function patternMatches(pattern: string, path: string): boolean {
  const p = pattern.split("/").filter(Boolean);
  const s = path.split("/").filter(Boolean);
  if (p.length !== s.length) return false;
  return p.every((seg, i) => seg.startsWith(":") || seg.startsWith("$") || seg === s[i]);
}

const NONE = undefined;

export function needOfPath(path: string, table: Pick<RouteTable, "needs" | "prefixNeeds">): Need {
  for (const { pattern, value } of table.needs) {
    if (patternMatches(pattern, path)) return value;
  }
  // Two paths need other than their prefixes would say: the settings home is open to
  // everyone, and a new product needs what adding products needs.
  if (path === "/settings") return NONE;
  if (path === "/products/new") return "products";
  let best: string | null = null;
  for (const prefix of Object.keys(table.prefixNeeds)) {
    const fits = path === prefix || path.startsWith(prefix + "/");
    if (fits && (best === null || prefix.length > best.length)) best = prefix;
  }
  return best === null ? NONE : (table.prefixNeeds[best] ?? NONE);
}

export function titleOfPath(path: string, moduleTitles: PatternValue<string>[]): string | null {
  const leaf = menuLeaves().find((l) => l.route === path);
  if (leaf) return leaf.route.startsWith("/reports/") ? `Reports / ${leaf.label}` : leaf.label;
  // A path a module names whole comes before one a parameter matches ("/invoices/queued"
  // before "/invoices/:id").
  const exact = moduleTitles.find((t) => t.pattern === path);
  if (exact) return exact.value;
  for (const { pattern, value } of moduleTitles) {
    if (patternMatches(pattern, path)) return value;
  }
  return null;
}
