import type { RouteModule } from "../../shell/routes/routeTable";

export const staffRoutes: RouteModule = {
  source: "pages/staff/routes",
  routes: [
    { path: "/sub-users", page: () => import("./UsersPage") },
    { path: "/sub-users/new", page: () => import("./UserFormPage") },
    { path: "/sub-users/:id", page: () => import("./UserFormPage") },
    { path: "/switch-user", page: () => import("./SwitchUserPage") },
    { path: "/payroll", page: () => import("./PayrollPage") },
    { path: "/payroll/:id", page: () => import("./WorkerPage") },
    { path: "/payroll/payslip/:id", page: () => import("./PayslipPage") },
  ],
  titles: { "/sub-users/new": "Add Subuser", "/sub-users/:id": "Subuser", "/payroll/:id": "Worker", "/payroll/payslip/:id": "Payslip" },
  needs: {},
  prefixNeeds: { "/sub-users": "staff.manage", "/switch-user": "owner", "/payroll": "payroll.manage" },
};
