// The access object: what the current staff member may open and do, made from the staff
// session. Pages use it only to hide what the user cannot use; the worker checks every
// permission again and is what refuses.

export interface StaffUser {
  id: string;
  name?: string;
  role: string;
  permissions: string[];
}

export interface StaffSession {
  mode: boolean;
  ownPc: boolean;
  active: StaffUser | null;
  linkedPartnerId: string | null;
}

// Until staff accounts exist in the shop, staff mode is off and nothing is refused.
export const STAFF_MODE_OFF: StaffSession = {
  mode: false,
  ownPc: false,
  active: null,
  linkedPartnerId: null,
};

// A need: undefined (any user), a permission name, "owner", or "products".
export type Need = string | undefined;

export interface Access {
  owner: boolean;
  can(permission: string): boolean;
  allows(need: Need): boolean;
}

function grants(user: StaffUser, permission: string): boolean {
  return user.role === "owner" || user.permissions.includes(permission);
}

export function makeAccess(session: StaffSession, ownPcByAccount = false): Access {
  const ownPc = session.ownPc || ownPcByAccount;
  const active = session.active;
  const can = (permission: string): boolean => {
    if (ownPc) {
      return active !== null && permission !== "staff.manage" && grants(active, permission);
    }
    return !session.mode || (active !== null && grants(active, permission));
  };
  const owner = !ownPc && (!session.mode || active?.role === "owner");
  return {
    owner,
    can,
    allows(need) {
      if (need === undefined) return true;
      if (need === "owner") return owner;
      if (need === "products") return can("products.manage") || session.linkedPartnerId !== null;
      return can(need);
    },
  };
}
