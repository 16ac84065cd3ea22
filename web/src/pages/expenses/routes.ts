import type { RouteModule } from "../../shell/routes/routeTable";

// Every expense page needs the right to manage expenses; the worker refuses its operations
// without it too.
export const expensesRoutes: RouteModule = {
  source: "pages/expenses/routes",
  routes: [
    { path: "/expenses", page: () => import("./ExpensesPage") },
    { path: "/expenses/new", page: () => import("./ExpenseFormPage") },
    { path: "/expenses/partners", page: () => import("./ExpensePartnersPage") },
    { path: "/expenses/partners/:id", page: () => import("./ExpensePartnerPage") },
    { path: "/expenses/:id", page: () => import("./ExpenseDetailPage") },
    { path: "/expenses/:id/edit", page: () => import("./ExpenseFormPage") },
  ],
  titles: {
    "/expenses/new": "New Expense",
    "/expenses/:id/edit": "Edit Expense",
    "/expenses/:id": "Expense",
    "/expenses/partners": "Expense Partners",
    "/expenses/partners/:id": "Expense Partner",
  },
  needs: {},
  prefixNeeds: { "/expenses": "expenses.manage" },
};
