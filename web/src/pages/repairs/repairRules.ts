// The repair pages' rules as pure functions: the names of statuses and devices, the moves the
// status dialog offers, the approved amount it starts with, the list's tabs, the form's checks
// before it saves, and when a saved invoice asks "Mark as Delivered?".
import type { RepairInput, RepairRecord, RepairStatus } from "./queries";

export const STATUSES: RepairStatus[] = [
  "received",
  "checking",
  "waiting_approval",
  "in_progress",
  "ready",
  "delivered",
  "returned",
];

export const STATUS_LABELS: Record<RepairStatus, string> = {
  received: "Received",
  checking: "Checking",
  waiting_approval: "Waiting for Approval",
  in_progress: "Repair in Progress",
  ready: "Ready for Collection",
  delivered: "Delivered",
  returned: "Returned without repair",
};

export type Tone = "success" | "warning" | "danger" | "neutral" | "pending";
export const STATUS_TONES: Record<RepairStatus, Tone> = {
  received: "neutral",
  checking: "pending",
  waiting_approval: "warning",
  in_progress: "pending",
  ready: "success",
  delivered: "success",
  returned: "danger",
};

export const DEVICE_TYPES: { value: RepairInput["deviceType"]; label: string }[] = [
  { value: "laptop", label: "Laptop" },
  { value: "desktop", label: "Desktop" },
  { value: "all_in_one", label: "All-in-One" },
  { value: "printer", label: "Printer" },
  { value: "monitor", label: "Monitor" },
  { value: "phone", label: "Phone" },
  { value: "other", label: "Other" },
];

export const ACCESSORIES: { value: string; label: string }[] = [
  { value: "charger", label: "Charger" },
  { value: "bag", label: "Bag" },
  { value: "power_cable", label: "Power Cable" },
  { value: "battery", label: "Battery" },
  { value: "mouse", label: "Mouse" },
  { value: "storage", label: "Storage" },
];

export const MOST_PHOTOS = 20;
export const LONG_TEXT = 2000;
export const NOTE_MAX = 500;

export const isOpen = (status: RepairStatus) => status !== "delivered" && status !== "returned";

/** The statuses a job may move to: any other one, but from Delivered only back to Ready, and only for a user who may void sales. */
export function statusChoices(current: RepairStatus, canVoid: boolean): RepairStatus[] {
  if (current === "delivered") return canVoid ? ["ready"] : [];
  return STATUSES.filter((s) => s !== current);
}

/** The status dialog asks for the approved amount only for these two. */
export const asksApproval = (status: RepairStatus) => status === "waiting_approval" || status === "in_progress";

/** The approved amount the dialog starts with: the stored one, else the estimate when above 0. */
export function approvalStart(job: Pick<RepairRecord, "approvedAmount" | "estimate">): number | null {
  if (job.approvedAmount !== null) return job.approvedAmount;
  return job.estimate > 0 ? job.estimate : null;
}

export type ListTab = "open" | "all" | RepairStatus;
export function listTabs(counts: Record<string, number> | undefined): { tab: ListTab; label: string; count: number }[] {
  const of = (key: string) => counts?.[key] ?? 0;
  return [
    { tab: "open", label: "Open", count: of("open") },
    { tab: "all", label: "All", count: of("all") },
    ...STATUSES.map((s) => ({ tab: s, label: STATUS_LABELS[s], count: of(s) })),
  ];
}

/** The device as one line: the type's name (or the typed name of another device), brand and model. */
export function deviceText(job: Pick<RepairRecord, "deviceType" | "deviceOther" | "brand" | "model">): string {
  const type =
    job.deviceType === "other"
      ? (job.deviceOther ?? "Other")
      : (DEVICE_TYPES.find((d) => d.value === job.deviceType)?.label ?? job.deviceType);
  return [type, job.brand, job.model].filter((p) => p && p.trim() !== "").join(" ");
}

export interface RepairFormState {
  partyId: string | null;
  receivedOn: string | null;
  deviceType: RepairInput["deviceType"];
  deviceOther: string;
  brand: string;
  model: string;
  serial: string;
  accessories: string[];
  accessoriesOther: string;
  condition: string;
  faults: string;
  workToDo: string;
  instructions: string;
  technicianId: string;
  estimate: number | null;
  photos: string[];
  advance: number | null;
  methodId: string;
}

export function formStart(job: RepairRecord | null, defaultTechnicianId: string | null, today: string): RepairFormState {
  return {
    partyId: job?.partyId ?? null,
    receivedOn: job?.receivedOn ?? today,
    deviceType: job?.deviceType ?? "laptop",
    deviceOther: job?.deviceOther ?? "",
    brand: job?.brand ?? "",
    model: job?.model ?? "",
    serial: job?.serial ?? "",
    accessories: job?.accessories ?? [],
    accessoriesOther: job?.accessoriesOther ?? "",
    condition: job?.condition ?? "",
    faults: job?.faults ?? "",
    workToDo: job?.workToDo ?? "",
    instructions: job?.instructions ?? "",
    technicianId: job ? (job.technicianId ?? "") : (defaultTechnicianId ?? ""),
    estimate: job?.estimate ?? null,
    photos: job?.photos ?? [],
    advance: null,
    methodId: "",
  };
}

export type FormField = "party" | "receivedOn" | "estimate" | "photos" | "advance";
/** What the form refuses before it saves, with the field that shows it. */
export function formProblem(s: RepairFormState, isNew: boolean): { field: FormField; text: string } | null {
  if (!s.partyId) return { field: "party", text: "Choose a customer for the repair job." };
  if (!s.receivedOn) return { field: "receivedOn", text: "Enter the date the device came in." };
  if (s.estimate !== null && s.estimate < 0) return { field: "estimate", text: "The estimate must be 0 or more." };
  if (s.photos.length > MOST_PHOTOS) return { field: "photos", text: "This repair job has the most photos it can hold." };
  if (isNew && s.advance !== null && s.advance !== 0 && s.advance < 0) {
    return { field: "advance", text: "Enter an advance above 0." };
  }
  return null;
}

const textOrNull = (t: string) => (t.trim() === "" ? null : t.trim());

/** The form as the worker takes it; the technician always named (an empty choice is none). */
export function inputOf(s: RepairFormState): RepairInput {
  return {
    partyId: s.partyId ?? "",
    receivedOn: s.receivedOn,
    deviceType: s.deviceType,
    deviceOther: s.deviceType === "other" ? textOrNull(s.deviceOther) : null,
    brand: textOrNull(s.brand),
    model: textOrNull(s.model),
    serial: textOrNull(s.serial),
    accessories: s.accessories,
    accessoriesOther: textOrNull(s.accessoriesOther),
    condition: textOrNull(s.condition),
    faults: textOrNull(s.faults),
    workToDo: textOrNull(s.workToDo),
    instructions: textOrNull(s.instructions),
    technicianId: s.technicianId === "" ? null : s.technicianId,
    estimate: s.estimate ?? 0,
    photos: s.photos,
  };
}

/** After a save of an invoice: ask "Mark as Delivered?" when it belongs to an undelivered job, the save issued or updated it, and the user may create sales. */
export function asksMarkDelivered(p: {
  repairJob: { delivered: boolean } | null | undefined;
  issuedOrUpdated: boolean;
  canCreateSales: boolean;
}): boolean {
  return !!p.repairJob && !p.repairJob.delivered && p.issuedOrUpdated && p.canCreateSales;
}
