import type { RouteModule } from "../../shell/routes/routeTable";

// The account page is open to everyone on this PC: the application works without an account
// (sales and everything else run offline), so signing in is never asked for at start. The
// sign-in, waiting and choose screens open from here (and from the sync page) while the
// account is not in a shop; once it is, this is the profile.
export const accountRoutes: RouteModule = {
  source: "pages/account/routes",
  routes: [{ path: "/account", page: () => import("./AccountPage") }],
  titles: { "/account": "Profile" },
  needs: {},
  prefixNeeds: { "/account": null },
};
