// The staff catalogue as the staff pages show it: the 16 permissions in catalogue order
// with the labels of the staff form, the roles with their labels and default
// permissions, and the staff view the worker answers. The worker holds the same catalogue
// and is what checks.

export interface StaffView {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  role: string;
  permissions: string[];
  active: boolean;
  hasPin: boolean;
  lockedUntil: number | null;
  memberId: string | null;
  inviteId: string | null;
  pending: boolean;
  partnerId: string | null;
}

export const PERMISSIONS: readonly [string, string][] = [
  ["sales.create", "Create invoices, estimates and sales documents"],
  ["sales.edit", "Edit issued sales documents"],
  ["sales.void", "Cancel and delete sales documents and payments"],
  ["payments.record", "Record payments"],
  ["purchases.manage", "Manage purchases and purchase orders"],
  ["expenses.manage", "Manage expenses"],
  ["clients.manage", "Add and change clients and suppliers"],
  ["products.manage", "Add and change products"],
  ["inventory.manage", "Change inventory"],
  ["reports.view", "See reports"],
  ["commission.viewAll", "See everyone's commission"],
  ["commission.manage", "Pay commission"],
  ["settings.manage", "Change settings"],
  ["staff.manage", "Manage sub users"],
  ["partners.manage", "Manage partners and their accounts"],
  ["payroll.manage", "Manage payroll: workers, attendance and pay"],
];

export const ROLE_LABELS: Record<string, string> = {
  owner: "Owner",
  manager: "Manager",
  cashier: "Cashier",
  accountant: "Accountant",
};

// The roles a staff member can be given, in the form's order.
export const STAFF_ROLES = ["manager", "cashier", "accountant"] as const;

const ROLE_DEFAULTS: Record<string, readonly string[]> = {
  manager: PERMISSIONS.map(([p]) => p).filter((p) => p !== "staff.manage"),
  cashier: ["sales.create", "payments.record", "clients.manage"],
  accountant: ["reports.view", "expenses.manage", "purchases.manage", "payments.record", "commission.viewAll"],
};

/** The role's default permissions, in catalogue order. */
export function roleDefaults(role: string): string[] {
  const defaults = ROLE_DEFAULTS[role] ?? [];
  return PERMISSIONS.map(([p]) => p).filter((p) => defaults.includes(p));
}

export type StaffStatus = { text: string; tone: "danger" | "warning" | "success" | "neutral" } | null;

/** The status the staff list shows: none for the owner. */
export function staffStatus(s: StaffView): StaffStatus {
  if (s.role === "owner") return null;
  if (!s.active) return { text: "Turned off", tone: "danger" };
  if (s.pending) return { text: "Waiting to join", tone: "warning" };
  if (s.memberId !== null) return { text: "Online", tone: "success" };
  return { text: "PIN only", tone: "neutral" };
}
