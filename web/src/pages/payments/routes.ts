import type { RouteModule } from "../../shell/routes/routeTable";

export const paymentsRoutes: RouteModule = {
  source: "pages/payments/routes",
  routes: [
    { path: "/payments", page: () => import("./PaymentsPage") },
    { path: "/payments/new", page: () => import("./NewPaymentPage") },
    { path: "/payments/new/:partyId", page: () => import("./PaymentFormPage") },
    { path: "/payments/:key", page: () => import("./PaymentFormPage") },
  ],
  titles: { "/payments/new/:partyId": "New Payment", "/payments/:key": "Payment" },
  needs: {
    "/payments/new": "payments.record",
    "/payments/new/:partyId": "payments.record",
    "/payments/:key": "payments.record",
  },
  prefixNeeds: {},
};
