// The route table as the layout holds it, for pages that list other pages (the settings
// home shows a row once its route has a page, and only to those who may open it).
import { createContext, useContext } from "react";
import { patternMatches } from "./routeNeeds";
import type { RouteTable } from "./routeTable";

export const RouteTableContext = createContext<RouteTable | null>(null);

export function useRouteTable(): RouteTable {
  const table = useContext(RouteTableContext);
  if (!table) throw new Error("useRouteTable must be used inside the layout");
  return table;
}

// Whether a page (not a menu placeholder) is built for the path.
export function hasPage(table: RouteTable, path: string): boolean {
  return table.routes.some((r) => !r.placeholder && patternMatches(r.path, path));
}
