// The go-to palette's entries and their ranking for a typed text.
import type { LucideIcon } from "lucide-react";
import { REPORTS_ICON, visibleMenu, menuLeaves, type MenuFilter } from "./routes/menu";

export interface PaletteEntry {
  route: string;
  label: string;
  icon: LucideIcon;
}

// The menu's leaves as the sidebar shows them; then "Reports" once the reports home has its
// page; then the report pages the menu does not name, by their titles.
export function paletteEntries(
  filter: MenuFilter,
  hasRoute: (path: string) => boolean,
  reportPages: { path: string; title: string }[],
): PaletteEntry[] {
  const entries: PaletteEntry[] = menuLeaves(visibleMenu(filter)).map(({ route, label, icon }) => ({
    route,
    label,
    icon,
  }));
  const seen = new Set(entries.map((e) => e.route));
  if (hasRoute("/reports") && !seen.has("/reports")) {
    entries.push({ route: "/reports", label: "Reports", icon: REPORTS_ICON });
    seen.add("/reports");
  }
  for (const page of reportPages) {
    if (!page.path.startsWith("/reports/") || /[:*$]/.test(page.path) || seen.has(page.path)) continue;
    seen.add(page.path);
    entries.push({ route: page.path, label: page.title, icon: REPORTS_ICON });
  }
  return entries;
}

export function paletteScore(label: string, typed: string): number {
  const text = typed.trim().toLowerCase();
  const l = label.toLowerCase();
  if (text === "") return 1;
  if (l === text) return 4;
  if (l.startsWith(text)) return 3;
  if (l.split(/\s+/).some((w) => w.startsWith(text))) return 2;
  return l.includes(text) ? 1 : 0;
}

/** Entries with a score above 0, best first; equal scores keep their order. */
export function rankPalette<T extends { label: string }>(entries: T[], typed: string): T[] {
  return entries
    .map((entry, index) => ({ entry, index, score: paletteScore(entry.label, typed) }))
    .filter((x) => x.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((x) => x.entry);
}
