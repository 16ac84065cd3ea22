// The staff area's operations as the pages and the shell call them, with what each takes
// and answers. The names come from the generated operation list; no page names one itself.
import type { DataClient } from "../../data/dataClient";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import type { StaffSession } from "../../shell/access";

// A staff member as the worker answers them.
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

// One staff member (none for a new one) and the active partners the form can link.
export interface StaffForm {
  member: StaffView | null;
  partners: { id: string; name: string }[];
}

// What the staff form sends for a person, new or changed.
export interface StaffDetails {
  name: string;
  phone: string;
  email: string;
  role: string;
  permissions: string[];
  partnerId: string | null;
}

// A person who can switch in on this PC.
export interface SwitchEntry {
  id: string;
  name: string;
  role: string;
}

export const useStaffList = () => useDataQuery<StaffView[]>("staffList", {});

export const useStaffForm = (id: string | null) => useDataQuery<StaffForm>("staffForm", { id });

export const useStaffSwitchList = () => useDataQuery<SwitchEntry[]>("staffSwitchList", {});

export const useStaffCreate = () => useCommand<StaffView, StaffDetails & { pin: string }>("staffCreate");

export const useStaffUpdate = () => useCommand<StaffView, { id: string; patch: StaffDetails }>("staffUpdate");

// No id: the owner's PIN.
export const useStaffSetPin = () => useCommand<StaffView, { id: string | null; pin: string }>("staffSetPin");

export const useStaffSetActive = () => useCommand<StaffView, { id: string; active: boolean }>("staffSetActive");

// `online`: the person is also a member of the shop's team.
export const useStaffRemove = () => useCommand<null, { id: string; online: boolean }>("staffRemove");

export const useStaffSwitch = () => useCommand<{ id: string }, { id: string; pin: string }>("staffSwitch");

// Closes the session; the worker forgets this PC's last user.
export const useStaffLock = () => useCommand<null, void>("staffLock");

// The shell's session calls, made by the session provider outside any page: the worker
// takes this PC's facts (account, remembered user) from the host as the session starts.
export const startStaffSession = (client: DataClient) => client.command<unknown>("staffStart", {});

export const readStaffSession = (client: DataClient) => client.query<StaffSession>("staffSession", {});

// Hands the till back: the session closes and the switch-user screen asks who comes next.
export const lockStaffSession = (client: DataClient) => client.command<null>("staffLock", {});
