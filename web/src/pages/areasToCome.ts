// The areas still to come: their pages are not built yet (their menu entries open a
// placeholder), but the gate already holds their paths to what they will need, so someone
// who could not open such a page sees "no access" rather than the placeholder. When an
// area's pages land, its lines move into the `needs` and `prefixNeeds` of its own
// pages/<area>/routes.ts and its entry here goes; a prefix claimed in both places stops the
// start.
import type { AreaToCome } from "../shell/routes/routeTable";

export const AREAS_TO_COME: AreaToCome[] = [
  {
    // The settings pages not built yet; each moves to the routes.ts of the area that
    // builds it. Those marked null are open to everyone, the rest to the owner only.
    area: "settings",
    prefixNeeds: {
      "/settings/reminders": null,
      "/settings/export": "owner",
      "/settings/batch-upload": "owner",
      "/settings/batch-review": "owner",
      "/settings/dev-screens": "owner",
    },
  },
  {
    area: "data",
    needs: { "/settings/product-import": "owner", "/settings/old-pos-import": "owner" },
    prefixNeeds: {},
  },
];
