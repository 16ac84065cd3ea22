import type { RouteModule } from "../../shell/routes/routeTable";

export const picturesRoutes: RouteModule = {
  source: "pages/pictures/routes",
  routes: [{ path: "/settings/images", page: () => import("./ImagesPage") }],
  titles: { "/settings/images": "Manage Images" },
  needs: {},
  prefixNeeds: { "/settings/images": "settings.manage" },
};

// The page's entry on the settings home.
export const picturesSettingsEntry = {
  label: "Manage Images",
  hint: "Easily manage all your images in one place to free up space and stay organized.",
  route: "/settings/images",
} as const;
