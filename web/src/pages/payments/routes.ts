import type { RouteModule } from "../../shell/routes/routeTable";

export const paymentsRoutes: RouteModule = {
  source: "pages/payments/routes",
  routes: [
    { path: "/payments", page: () => import("./PaymentsPage") },
    { path: "/payments/new", page: () => import("./NewPaymentPage") },
    { path: "/payments/new/:partyId", page: () => import("./PaymentFormPage") },
    { path: "/payments/:key", page: () => import("./PaymentFormPage") },
    { path: "/credit-notes", page: () => import("./CreditNotesPage") },
    { path: "/credit-notes/:id/adjust", page: () => import("./CreditAdjustPage") },
  ],
  titles: { "/payments/new/:partyId": "New Payment", "/payments/:key": "Payment", "/credit-notes/:id/adjust": "Adjust Credit Note" },
  needs: {
    "/payments/new": "payments.record",
    "/payments/new/:partyId": "payments.record",
    "/payments/:key": "payments.record",
    "/credit-notes/:id/adjust": "payments.record",
  },
  prefixNeeds: {},
};
