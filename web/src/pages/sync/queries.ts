// The sync area's operations as its pages, the title bar's status button and the setup
// screens call them, and the host commands of the integrations (the hosted API's service
// accounts, called by the host so that no token reaches the page) and of the backup made
// before joining a shop.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import { invoke } from "../../services/hostCommands";

export type { SyncStatus } from "../../data/operations.generated";

export const useSyncStatus = () => useDataQuery("syncStatus", {});
export const useStorageState = () => useDataQuery("storageState", {});

// {} a sync now whatever the timers say; {setup: true} the first setup again.
export const useSyncNow = () => useCommand("syncNow");
export const useTurnOffSync = () => useCommand("turnOffSync");
export const useJoinShop = () => useCommand("joinShop");
export const useCancelJoin = () => useCommand("cancelJoin");
export const useSyncStartFresh = () => useCommand("syncStartFresh");
export const useDataCheck = () => useCommand("dataCheck");
export const useRefetchAll = () => useCommand("refetchAll");

// The backup made before this PC takes a shop's records in place of its own.
export type BeforeJoin = { ok: true } | { ok: false; message: string };
export const backupBeforeJoin = () => invoke("backup_before_join") as Promise<BeforeJoin>;

export interface IntegrationField {
  key: string;
  label: string;
  secret: boolean;
  placeholder: string;
}

export interface Integration {
  id: string;
  name: string;
  fields: IntegrationField[];
  status: "connected" | "failed" | "none";
  hint: string | null;
  checkedAt: number | null;
}

const INTEGRATIONS = ["host", "integrations_list"] as const;

export const useIntegrations = (enabled: boolean) =>
  useQuery({
    queryKey: INTEGRATIONS,
    queryFn: async () => ((await invoke("integrations_list")) as { integrations: Integration[] }).integrations,
    enabled,
    retry: false,
  });

function useIntegrationCall<A, R>(call: (args: A) => Promise<R>) {
  const cache = useQueryClient();
  return useMutation({
    mutationFn: call,
    retry: false,
    onSettled: () => cache.invalidateQueries({ queryKey: INTEGRATIONS }),
  });
}

export const useIntegrationSave = () =>
  useIntegrationCall((a: { id: string; values: Record<string, string> }) => invoke("integration_save", a));
export const useIntegrationVerify = () =>
  useIntegrationCall(
    async (a: { id: string }) => (await invoke("integration_verify", a)) as { status: Integration["status"] },
  );
export const useIntegrationRemove = () => useIntegrationCall((a: { id: string }) => invoke("integration_remove", a));

// The end of the daily-limit window as the worker holds it once a sync has failed: the status
// read before the run cannot know of a window the run itself opened.
export async function freshLimit(
  refetch: () => Promise<{ data?: { limitReset: number | null } }>,
): Promise<number | null> {
  try {
    return (await refetch()).data?.limitReset ?? null;
  } catch {
    return null;
  }
}
