import { describe, expect, it } from "vitest";
import { syncGate, type SyncGateCalls } from "./restoreFlow";

const NOW = 1_800_000_000_000;
type Status = Awaited<ReturnType<SyncGateCalls["status"]>>;
const status = (over: Partial<Status> = {}): Status => ({ inShop: true, error: null, lastSync: NOW - 1_000, ...over });

// Each case: the statuses read in turn (an Error: the read fails), whether the sync now fails,
// whether the gate requires the sync, and what the gate does.
const cases: { id: string; reads: (Status | Error)[]; syncFails?: boolean; required: boolean; outcome: "pass" | "sync_first"; syncs: number }[] = [
  { id: "a shop that does not sync passes without a sync", reads: [status({ inShop: false })], required: true, outcome: "pass", syncs: 0 },
  { id: "synced now", reads: [status({ lastSync: null }), status()], required: true, outcome: "pass", syncs: 1 },
  { id: "exactly two minutes old", reads: [status(), status({ lastSync: NOW - 120_000 })], required: true, outcome: "pass", syncs: 1 },
  { id: "older than two minutes", reads: [status(), status({ lastSync: NOW - 120_001 })], required: true, outcome: "sync_first", syncs: 1 },
  { id: "never synced", reads: [status({ lastSync: null }), status({ lastSync: null })], required: true, outcome: "sync_first", syncs: 1 },
  { id: "the sync failed", reads: [status(), status({ error: "offline" })], syncFails: true, required: true, outcome: "sync_first", syncs: 1 },
  { id: "the status cannot be read", reads: [new Error("worker")], required: true, outcome: "sync_first", syncs: 0 },
  { id: "the second read fails", reads: [status(), new Error("worker")], required: true, outcome: "sync_first", syncs: 1 },
  { id: "not required: a failing sync does not stop it", reads: [status(), status({ error: "offline" })], syncFails: true, required: false, outcome: "pass", syncs: 1 },
  { id: "not required: an unreadable status passes", reads: [new Error("worker")], required: false, outcome: "pass", syncs: 0 },
];

describe("the sync gate before a restore or a clear", () => {
  it.each(cases)("$id", async (c) => {
    const reads = [...c.reads];
    let syncs = 0;
    const calls: SyncGateCalls = {
      status: async () => {
        const next = reads.shift();
        if (next === undefined) throw new Error("read more often than the case expects");
        if (next instanceof Error) throw next;
        return next;
      },
      syncNow: async () => {
        syncs += 1;
        if (c.syncFails) throw new Error("offline");
        return { kind: "synced" };
      },
    };
    const done = syncGate(calls, c.required, () => NOW);
    if (c.outcome === "pass") await expect(done).resolves.toBeUndefined();
    else await expect(done).rejects.toMatchObject({ code: "backup.sync_first" });
    expect(syncs).toBe(c.syncs);
  });
});
