import type { PageRoute, RouteModule } from "../../shell/routes/routeTable";
import { PARTY_KINDS, type PartyKind } from "./partyKinds";

const KINDS: PartyKind[] = ["client", "supplier"];

// Every user may open the party pages; the write actions show only with the right to
// manage clients, and the worker refuses them without it.
const kindRoutes = (kind: PartyKind): PageRoute[] => {
  const base = PARTY_KINDS[kind].base;
  return [
    { path: base, page: () => import("./PartyListPage").then((m) => ({ default: m.PARTY_LIST_PAGES[kind] })) },
    { path: `${base}/new`, page: () => import("./PartyFormPage").then((m) => ({ default: m.PARTY_FORM_PAGES[kind] })) },
    { path: `${base}/:id/edit`, page: () => import("./PartyFormPage").then((m) => ({ default: m.PARTY_FORM_PAGES[kind] })) },
    { path: `${base}/:id/hub`, page: () => import("./PartyPage").then((m) => ({ default: m.PARTY_PAGES[kind].overview })) },
    { path: `${base}/:id`, page: () => import("./PartyPage").then((m) => ({ default: m.PARTY_PAGES[kind].statement })) },
    { path: `${base}/:id/insight`, page: () => import("./PartyPage").then((m) => ({ default: m.PARTY_PAGES[kind].insight })) },
  ];
};

export const partiesRoutes: RouteModule = {
  source: "pages/parties/routes",
  routes: KINDS.flatMap(kindRoutes),
  titles: Object.fromEntries(
    KINDS.flatMap((kind) => {
      const k = PARTY_KINDS[kind];
      return [
        [`${k.base}/new`, k.formTitle],
        [`${k.base}/:id/edit`, k.formTitle],
        [`${k.base}/:id/hub`, k.noun],
        [`${k.base}/:id`, k.noun],
        [`${k.base}/:id/insight`, k.noun],
      ];
    }),
  ),
  needs: {},
  prefixNeeds: {},
};
