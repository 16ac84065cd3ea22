import type { RouteModule } from "../../shell/routes/routeTable";

// Everyone may open the product list and a product read-only; adding and editing need what
// managing products needs (the right, or a staff member linked to a partner, whose own
// products the worker lets them change).
const productPage = () => import("./ProductPage");

export const productsRoutes: RouteModule = {
  source: "pages/products/routes",
  routes: [
    { path: "/products", page: () => import("./ProductsPage") },
    { path: "/products/new", page: productPage },
    { path: "/products/:id", page: productPage },
    { path: "/products/:id/edit", page: productPage },
    { path: "/products/:id/serials", page: productPage },
    { path: "/products/:id/batches", page: productPage },
    { path: "/products/:id/variants", page: productPage },
  ],
  titles: { "/products/new": "New Product", "/products/:id": "Product", "/products/:id/edit": "Product", "/products/:id/serials": "Product", "/products/:id/batches": "Product", "/products/:id/variants": "Product" },
  needs: { "/products/:id/edit": "products" },
  prefixNeeds: {},
};
