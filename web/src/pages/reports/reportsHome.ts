// The report list's rules: which entries it shows, in which groups, and the search.
import { menuLeaves } from "../../shell/routes/menu";
import { REPORT_GROUPS, reportByRoute, type ReportGroup } from "./reportCatalogue";

export interface HomeEntry {
  label: string;
  route: string;
}

export interface HomeGroup {
  group: ReportGroup;
  entries: HomeEntry[];
}

/**
 * The menu's report entries, then every titled route under /reports/ that the menu lacks
 * (its title without "Reports / "), kept when `mayOpen` lets the user open it; placed in
 * the catalogue's groups (the profit-and-loss chooser in profitLoss, a route without an
 * entry in other), the groups in catalogue order, empty ones left out.
 */
export function homeGroups(titled: { path: string; title: string }[], mayOpen: (route: string) => boolean): HomeGroup[] {
  const entries: HomeEntry[] = [];
  const seen = new Set<string>();
  for (const leaf of menuLeaves()) {
    if (!leaf.route.startsWith("/reports/") || seen.has(leaf.route)) continue;
    seen.add(leaf.route);
    entries.push({ label: leaf.label, route: leaf.route });
  }
  for (const { path, title } of titled) {
    if (!path.startsWith("/reports/") || path.includes(":") || seen.has(path)) continue;
    seen.add(path);
    entries.push({ label: title.replace(/^Reports \/ /, ""), route: path });
  }
  const groupOf = (route: string): ReportGroup =>
    route === "/reports/profit-loss" ? "profitLoss" : (reportByRoute(route)?.group ?? "other");
  return REPORT_GROUPS.map(({ key }) => ({
    group: key,
    entries: entries.filter((e) => groupOf(e.route) === key && mayOpen(e.route)),
  })).filter((g) => g.entries.length > 0);
}

/** Every whitespace-separated word of the search in the lower-cased label. */
export function matchesSearch(label: string, search: string): boolean {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  const text = label.toLowerCase();
  return words.every((w) => text.includes(w));
}
