// The route modules of the page areas, and the areas still to come. A page area joins the
// table here when its pages are built, and leaves pages/areasToCome.ts.
import type { RouteModule } from "./routes/routeTable";
import { documentsRoutes } from "../pages/documents/routes";
import { expensesRoutes } from "../pages/expenses/routes";
import { homeRoutes } from "../pages/home/routes";
import { inventoryRoutes } from "../pages/inventory/routes";
import { labelsRoutes } from "../pages/labels/routes";
import { partiesRoutes } from "../pages/parties/routes";
import { partnersRoutes } from "../pages/partners/routes";
import { productsRoutes } from "../pages/products/routes";
import { paymentsRoutes } from "../pages/payments/routes";
import { picturesRoutes } from "../pages/pictures/routes";
import { posRoutes } from "../pages/pos/routes";
import { returnsRoutes } from "../pages/returns/routes";
import { recurringRoutes } from "../pages/recurring/routes";
import { repairsRoutes } from "../pages/repairs/routes";
import { lotsRoutes } from "../pages/products/lots/routes";
import { settingsRoutes } from "../pages/settings/routes";
import { staffRoutes } from "../pages/staff/routes";
import { syncRoutes } from "../pages/sync/routes";
import { commissionRoutes } from "../pages/staff/commission/routes";
import { warrantyRoutes } from "../pages/warranty/routes";
import { buildsRoutes } from "../pages/builds/routes";
import { cctvRoutes } from "../pages/cctv/routes";
import { accountRoutes } from "../pages/account/routes";
import { reportsRoutes } from "../pages/reports/routes";

export { AREAS_TO_COME } from "../pages/areasToCome";

export const ROUTE_MODULES: RouteModule[] = [homeRoutes, settingsRoutes, staffRoutes, picturesRoutes, paymentsRoutes, inventoryRoutes, labelsRoutes, documentsRoutes, partiesRoutes, partnersRoutes, posRoutes, productsRoutes, lotsRoutes, returnsRoutes, recurringRoutes, commissionRoutes, expensesRoutes, warrantyRoutes, buildsRoutes, repairsRoutes, cctvRoutes, accountRoutes, syncRoutes, reportsRoutes];
