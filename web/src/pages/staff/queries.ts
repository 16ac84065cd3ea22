// The staff area's operations as the pages and the shell call them, with what each takes
// and answers. The names come from the generated operation list; no page names one itself.
import type { DataClient } from "../../data/dataClient";
import type { StaffView } from "../../data/operations.generated";
import type { ArgsOf } from "../../data/operations";
import { useMemo } from "react";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import type { PayslipPaper } from "./payrollRules";

// A staff member as the worker answers them; one staff member (none for a new one) and the
// active partners the form can link; a person who can switch in on this PC.
export type { StaffForm, StaffView, SwitchEntry } from "../../data/operations.generated";

// What the staff form sends for a person, new or changed (the PIN goes its own way).
export type StaffDetails = Omit<ArgsOf<"staffCreate">, "pin" | "inviteId">;

export const useStaffList = () => useDataQuery("staffList", {});

export const useStaffForm = (id: string | null) => useDataQuery("staffForm", { id });

export const useStaffSwitchList = () => useDataQuery("staffSwitchList", {});

export const useStaffCreate = () => useCommand("staffCreate");

export const useStaffUpdate = () => useCommand("staffUpdate");

// No id: the owner's PIN.
export const useStaffSetPin = () => useCommand("staffSetPin");

export const useStaffSetActive = () => useCommand("staffSetActive");

// `online`: the person is also a member of the shop's team.
export const useStaffRemove = () => useCommand("staffRemove");

export const useStaffSwitch = () => useCommand("staffSwitch");

// The team's open invitation of a pending person (null: none any more).
export const useStaffSetInvite = () => useCommand("staffSetInvite");

// Links the staff rows to the team members who accepted their invitations.
export const useStaffLinkAccepted = () => useCommand("staffLinkAccepted");

// Closes the session; the worker forgets this PC's last user.
export const useStaffLock = () => useCommand("staffLock");

// The shell's session calls, made by the session provider outside any page: the worker
// takes this PC's facts (account, remembered user) from the host as the session starts.
export const startStaffSession = (client: DataClient) => client.command("staffStart", {});

export const readStaffSession = (client: DataClient) => client.query("staffSession", {});

// Hands the till back: the session closes and the switch-user screen asks who comes next.
export const lockStaffSession = (client: DataClient) => client.command("staffLock", {});

// Payroll: workers, their attendance, pay items, the shop's off days and the pay.
export type {
  Pay,
  PayItem,
  PayPeriod,
  PayRow,
  PayRun,
  PayrollDayRow,
  Worker,
  WorkerInput,
  WorkerPage,
} from "../../data/operations.generated";

export const usePayrollDay = (on: string) => useDataQuery("payrollDay", { on });
export const usePayrollWorkers = () => useDataQuery("payrollWorkers", {});
export const usePayrollWorker = (id: string) => useDataQuery("payrollWorker", { id });
export const usePayrollWorkerForm = (id: string | null, enabled: boolean) =>
  useDataQuery("payrollWorkerForm", { id }, { enabled });
export const usePayrollPay = (on: string, back: number) => useDataQuery("payrollPay", { on, back });
export const usePayrollPreview = (workerId: string, period: { from: string; to: string }, enabled: boolean) =>
  useDataQuery("payrollPreview", { workerId, period }, { enabled });

export const usePayrollMark = () => useCommand("payrollMark");
export const useWorkerSave = () => useCommand("workerSave");
export const useWorkerArchive = () => useCommand("workerArchive");
export const useWorkerRestore = () => useCommand("workerRestore");
export const usePayItemAdd = () => useCommand("payItemAdd");
export const usePayItemVoid = () => useCommand("payItemVoid");
export const usePayrollDaysSave = () => useCommand("payrollDaysSave");
export const usePayrollPayWorker = () => useCommand("payrollPayWorker");
export const usePayRunVoid = () => useCommand("payRunVoid");

// The payslip as a page or a roll page, and the reads its print and save make when pressed.
export const usePayslip = (id: string, paper: PayslipPaper) => useDataQuery("payslip", { id, paper });
export function usePayslipReads() {
  const client = useDataClient();
  return useMemo(
    () => ({
      page: (id: string, paper: PayslipPaper) => client.query("payslip", { id, paper }),
      blocks: (id: string, roll: 58 | 80) => client.query("payslipBlocks", { id, roll }),
      printers: () => client.query("desktopPrinters", {}),
    }),
    [client],
  );
}
