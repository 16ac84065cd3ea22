// The route modules of the page areas. A page area joins the table here when its pages
// are built.
import type { RouteModule } from "./routes/routeTable";
import { homeRoutes } from "../pages/home/routes";
import { picturesRoutes } from "../pages/pictures/routes";
import { settingsRoutes } from "../pages/settings/routes";
import { staffRoutes } from "../pages/staff/routes";

export const ROUTE_MODULES: RouteModule[] = [homeRoutes, settingsRoutes, staffRoutes, picturesRoutes];
