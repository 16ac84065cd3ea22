// The staff area's operations as the pages and the shell call them, with what each takes
// and answers. The names come from the generated operation list; no page names one itself.
import type { DataClient } from "../../data/dataClient";
import type { StaffView } from "../../data/operations.generated";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";

// A staff member as the worker answers them; one staff member (none for a new one) and the
// active partners the form can link; a person who can switch in on this PC.
export type { StaffForm, StaffView, SwitchEntry } from "../../data/operations.generated";

// What the staff form sends for a person, new or changed.
export interface StaffDetails {
  name: string;
  phone: string;
  email: string;
  role: string;
  permissions: string[];
  partnerId: string | null;
}

export const useStaffList = () => useDataQuery("staffList", {});

export const useStaffForm = (id: string | null) => useDataQuery("staffForm", { id });

export const useStaffSwitchList = () => useDataQuery("staffSwitchList", {});

export const useStaffCreate = () => useCommand("staffCreate");

export const useStaffUpdate = () =>
  useCommand<StaffView, { id: string; patch: StaffDetails }>("staffUpdate");

// No id: the owner's PIN.
export const useStaffSetPin = () => useCommand("staffSetPin");

export const useStaffSetActive = () => useCommand("staffSetActive");

// `online`: the person is also a member of the shop's team.
export const useStaffRemove = () => useCommand("staffRemove");

export const useStaffSwitch = () => useCommand("staffSwitch");

// Closes the session; the worker forgets this PC's last user.
export const useStaffLock = () => useCommand("staffLock");

// The shell's session calls, made by the session provider outside any page: the worker
// takes this PC's facts (account, remembered user) from the host as the session starts.
export const startStaffSession = (client: DataClient) => client.command("staffStart", {});

export const readStaffSession = (client: DataClient) => client.query("staffSession", {});

// Hands the till back: the session closes and the switch-user screen asks who comes next.
export const lockStaffSession = (client: DataClient) => client.command("staffLock", {});
