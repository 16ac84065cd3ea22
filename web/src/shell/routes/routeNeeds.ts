// What a path needs before it opens, and its title. Module needs come first (the first
// pattern that matches wins), then two exact paths, then the longest matching prefix of
// the fallback table.
import type { Need } from "../access";
import { menuLeaves } from "./menu";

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

// Prefix → need, used when no module pattern matches.
export const routePermissions: Record<string, Need | null> = {
  "/switch-user": "owner",
  "/sub-users": "staff.manage",
  "/settings": "settings.manage",
  "/settings/about": null,
  "/settings/language": null,
  "/settings/printer": null,
  "/settings/pin": null,
  "/settings/reminders": null,
  "/settings/data-check": null,
  "/settings/clear-data": null,
  "/settings/backup": "owner",
  "/settings/sync": "owner",
  "/settings/integrations": "owner",
  "/settings/export": "owner",
  "/settings/batch-upload": "owner",
  "/settings/batch-review": "owner",
  "/settings/dev-screens": "owner",
  "/reports": "reports.view",
  "/inventory": "inventory.manage",
  "/purchases": "purchases.manage",
  "/purchase-orders": "purchases.manage",
  "/purchase-returns": "purchases.manage",
  "/expenses": "expenses.manage",
  "/partners": "partners.manage",
  "/payroll": "payroll.manage",
  "/repairs": "sales.create",
  "/cctv": "sales.create",
};

export function needOfPath(path: string, moduleNeeds: PatternValue<Need>[]): Need {
  for (const { pattern, value } of moduleNeeds) {
    if (patternMatches(pattern, path)) return value;
  }
  if (path === "/settings") return NONE;
  if (path === "/products/new") return "products";
  let best: string | null = null;
  for (const prefix of Object.keys(routePermissions)) {
    const fits = path === prefix || path.startsWith(prefix + "/");
    if (fits && (best === null || prefix.length > best.length)) best = prefix;
  }
  return best === null ? NONE : (routePermissions[best] ?? NONE);
}

export function titleOfPath(path: string, moduleTitles: PatternValue<string>[]): string | null {
  const leaf = menuLeaves().find((l) => l.route === path);
  if (leaf) return leaf.route.startsWith("/reports/") ? `Reports / ${leaf.label}` : leaf.label;
  for (const { pattern, value } of moduleTitles) {
    if (patternMatches(pattern, path)) return value;
  }
  return null;
}
