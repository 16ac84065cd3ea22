// The staff catalogue as the staff pages show it, read from permissions.json, the file the
// worker reads too: the 16 permissions in catalogue order with the labels of the staff
// form, the roles with their labels and default permissions. The worker is what checks.
import catalogue from "./permissions.json";
import type { StaffView } from "./queries";

// [name, label] in catalogue order.
export const PERMISSIONS: readonly (readonly [string, string])[] = catalogue.permissions.map(
  (p) => [p.name, p.label] as const,
);

export const ROLE_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  catalogue.roles.map((r) => [r.name, r.label]),
);

// The roles a staff member can be given, in the form's order.
export const STAFF_ROLES: readonly string[] = catalogue.roles.filter((r) => r.assignable).map((r) => r.name);

/** The role's default permissions, in catalogue order; an unknown role has none. */
export function roleDefaults(role: string): string[] {
  const defaults = catalogue.roles.find((r) => r.name === role)?.defaults ?? [];
  const takes = (p: string) => (Array.isArray(defaults) ? defaults.includes(p) : defaults === "all");
  return PERMISSIONS.map(([p]) => p).filter(takes);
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
