import type { RouteModule } from "../../shell/routes/routeTable";

export const recurringRoutes: RouteModule = {
  source: "pages/recurring/routes",
  routes: [
    { path: "/invoices/recurring", page: () => import("./RecurringListPage") },
    { path: "/invoices/recurring/new", page: () => import("./TemplateFormPage") },
    { path: "/invoices/recurring/:id/edit", page: () => import("./TemplateFormPage") },
    { path: "/invoices/recurring/:id/schedule", page: () => import("./SchedulePage") },
    { path: "/invoices/queued", page: () => import("./QueuedPage") },
  ],
  titles: {
    "/invoices/recurring": "Recurring Invoice Template",
    "/invoices/recurring/new": "Recurring Invoice Form",
    "/invoices/recurring/:id/edit": "Recurring Invoice Form",
    "/invoices/recurring/:id/schedule": "Recurring Invoice Setting",
    "/invoices/queued": "Queued Recurring Invoices",
  },
  needs: {
    "/invoices/recurring/new": "sales.create",
    "/invoices/recurring/:id/edit": "sales.create",
    "/invoices/recurring/:id/schedule": "sales.create",
  },
  prefixNeeds: {},
};
