// The recurring area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import { useEffect } from "react";
import { todayIso } from "../../data/dates";
import type { DataClient } from "../../data/dataClient";
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";

export type { QueuedRun, RecurringRow, Schedule } from "../../data/operations.generated";
export type TemplateView = import("../../data/operations.generated").EditorLoad;

export const useRecurringList = (status: "active" | "stopped") => useDataQuery("recurringList", { status });
export const useRecurringQueued = () => useDataQuery("recurringQueued", {});
export const useRecurringCounts = () => useDataQuery("recurringCounts", {});
export const useRecurringSchedule = (id: string | null) =>
  useDataQuery("recurringSchedule", { id: id ?? "" }, { enabled: id !== null && id !== "" });
export const useRecurringLoad = (id: string | null) => useDataQuery("recurringLoad", { id });

export const useSaveTemplate = () => useCommand("recurringSaveTemplate");
export const useSaveSchedule = () => useCommand("recurringSaveSchedule");
export const useSetStatus = () => useCommand("recurringSetStatus");
export const useDeleteTemplate = () => useCommand("recurringDelete");
export const useGenerateRun = () => useCommand("recurringGenerate");
export const useSkipRun = () => useCommand("recurringSkip");
export const useAcknowledge = () => useCommand("recurringAcknowledge");
export const useExtend = () => useCommand("recurringExtend");
export type ExtendArgs = ArgsOf<"recurringExtend">;

// The day each shop's client last queued its due runs; a failed try is not kept, so the next
// occasion tries again.
const queuedOn = new WeakMap<DataClient, string>();
const EVERYTHING_CHANGED = ["recurring", "organization", "numbering"];

async function queueDue(client: DataClient, force: boolean): Promise<void> {
  const today = todayIso();
  if (!force && queuedOn.get(client) === today) return;
  queuedOn.set(client, today);
  try {
    await client.command("recurringQueueDue", {});
  } catch {
    queuedOn.delete(client);
  }
}

/**
 * Queues the due runs once a day while a recurring page shows, and again when the whole
 * shop changed at once (a restore or an import announces every topic together).
 */
export function useQueueDueDaily(enabled: boolean) {
  const client = useDataClient();
  useEffect(() => {
    if (!enabled) return;
    void queueDue(client, false);
    return client.onChanged((topics) => {
      if (EVERYTHING_CHANGED.every((t) => topics.includes(t))) void queueDue(client, true);
    });
  }, [client, enabled]);
}
