import { describe, expect, it } from "vitest";
import {
  approvalStart,
  asksMarkDelivered,
  deviceText,
  formProblem,
  formStart,
  inputOf,
  listTabs,
  statusChoices,
} from "./repairRules";

describe("repair rules", () => {
  it("offers every other status, and from Delivered only Ready to a user who may void", () => {
    const cases = [
      { from: "received", canVoid: false, expected: ["checking", "waiting_approval", "in_progress", "ready", "delivered", "returned"] },
      { from: "ready", canVoid: false, expected: ["received", "checking", "waiting_approval", "in_progress", "delivered", "returned"] },
      { from: "delivered", canVoid: true, expected: ["ready"] },
      { from: "delivered", canVoid: false, expected: [] },
    ] as const;
    for (const c of cases) expect(statusChoices(c.from, c.canVoid), `${c.from} ${c.canVoid}`).toEqual(c.expected);
  });

  it("starts the approved amount from what is stored, else a positive estimate", () => {
    const cases = [
      { job: { approvedAmount: 0, estimate: 5000 }, expected: 0 },
      { job: { approvedAmount: 300, estimate: 5000 }, expected: 300 },
      { job: { approvedAmount: null, estimate: 5000 }, expected: 5000 },
      { job: { approvedAmount: null, estimate: 0 }, expected: null },
    ];
    for (const c of cases) expect(approvalStart(c.job)).toBe(c.expected);
  });

  it("writes the device from its type, its own name for another device, brand and model", () => {
    const cases = [
      { job: { deviceType: "laptop", deviceOther: null, brand: "Dell", model: "XPS" }, expected: "Laptop Dell XPS" },
      { job: { deviceType: "all_in_one", deviceOther: null, brand: null, model: " " }, expected: "All-in-One" },
      { job: { deviceType: "other", deviceOther: "Game console", brand: "Sony", model: null }, expected: "Game console Sony" },
      { job: { deviceType: "other", deviceOther: null, brand: null, model: null }, expected: "Other" },
    ] as const;
    for (const c of cases) expect(deviceText(c.job)).toBe(c.expected);
  });

  it("refuses a form without a customer or with a negative advance, and sends the technician always", () => {
    const base = formStart(null, "ravi", "2026-01-01");
    expect(formProblem(base, true)?.field).toBe("party");
    const filled = { ...base, partyId: "alice", deviceType: "laptop" as const, deviceOther: "kept out", brand: "  HP " };
    expect(formProblem(filled, true)).toBeNull();
    expect(formProblem({ ...filled, advance: -1 }, true)?.field).toBe("advance");
    expect(formProblem({ ...filled, photos: Array.from({ length: 21 }, (_, i) => `p${i}`) }, true)?.field).toBe("photos");
    const input = inputOf(filled);
    expect(input.technicianId).toBe("ravi");
    expect(input.deviceOther).toBeNull();
    expect(input.brand).toBe("HP");
    expect(input.faults).toBeNull();
    expect(inputOf({ ...filled, technicianId: "" }).technicianId).toBeNull();
  });

  it("lists Open and All before the statuses, with their counts", () => {
    const tabs = listTabs({ open: 2, all: 3, received: 2, delivered: 1 });
    expect(tabs.slice(0, 3).map((t) => `${t.label} ${t.count}`)).toEqual(["Open 2", "All 3", "Received 2"]);
    expect(tabs).toHaveLength(9);
  });

  it("asks Mark as Delivered only for an undelivered job's invoice saved by a user who may create sales", () => {
    const cases = [
      { repairJob: { delivered: false }, issuedOrUpdated: true, canCreateSales: true, expected: true },
      { repairJob: { delivered: true }, issuedOrUpdated: true, canCreateSales: true, expected: false },
      { repairJob: { delivered: false }, issuedOrUpdated: false, canCreateSales: true, expected: false },
      { repairJob: { delivered: false }, issuedOrUpdated: true, canCreateSales: false, expected: false },
      { repairJob: null, issuedOrUpdated: true, canCreateSales: true, expected: false },
    ];
    for (const c of cases) expect(asksMarkDelivered(c)).toBe(c.expected);
  });
});
