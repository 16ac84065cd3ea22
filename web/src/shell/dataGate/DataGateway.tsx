// The data provider's gate: the pages render only once the database is open and the shop's
// settings and organization are in the query cache; until then the data gate shows the
// phase. While the database is open, the close task "Safety copy" is registered, and the
// notices of the data layer (a restore from a safety copy, a failed safety copy) reach the
// notices bar.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState, type ReactNode } from "react";
import type { DataClient } from "../../data/dataClient";
import type { PhaseRecord } from "../../data/dataClientMessages";
import { useDataClient } from "../../data/queryCacheHooks";
import { closeTasks as pageCloseTasks, type CloseTasks } from "../closeTasks";
import { clearNotice, MIRROR_FAILED_TEXT, showNotice } from "../notices";
import { appOrganizationQuery, appSettingsQuery, takeSafetyCopy } from "../queries";
import { DataGate } from "./DataGate";
import { RECOVERED_NOTICE_ID, recoveredText } from "./recoveredNotice";

export const SAFETY_COPY_TASK = "Safety copy";

// Asked once in the life of the page.
let storageKeepAsked = false;

function keepStorage() {
  if (storageKeepAsked) return;
  storageKeepAsked = true;
  try {
    void navigator.storage?.persist?.().catch(() => undefined);
  } catch {
    // A web view without the storage manager keeps what it keeps.
  }
}

function usePhase(client: DataClient): PhaseRecord {
  const [phase, setPhase] = useState<PhaseRecord>(client.state);
  useEffect(() => {
    setPhase(client.state);
    return client.onState(setPhase);
  }, [client]);
  return phase;
}

export function DataGateway({
  children,
  closeTasks = pageCloseTasks,
  frame = (gate) => gate,
}: {
  children: ReactNode;
  closeTasks?: CloseTasks;
  // Draws the gate inside the window's frame (the title bar above it).
  frame?: (gate: ReactNode) => ReactNode;
}) {
  const client = useDataClient();
  const cache = useQueryClient();
  const phase = usePhase(client);
  const [settingsRead, setSettingsRead] = useState(false);

  // The worker's own notices, for as long as the provider lives.
  useEffect(
    () =>
      client.onNotice((message) => {
        const notice = message.notice as { id?: unknown; raised?: unknown } | undefined;
        if (notice?.id !== "mirror-failed") return;
        if (notice.raised === true) showNotice({ id: "mirror-failed", tone: "warn", text: MIRROR_FAILED_TEXT });
        else clearNotice("mirror-failed");
      }),
    [client],
  );

  const open = phase.phase === "open";
  const recoveredFrom = phase.phase === "open" ? phase.recoveredFrom : null;
  useEffect(() => {
    if (!open) return;
    let current = true;
    void Promise.allSettled([
      cache.fetchQuery(appSettingsQuery(client)),
      cache.fetchQuery(appOrganizationQuery(client)),
    ]).then((results) => {
      for (const r of results) if (r.status === "rejected") console.error("The settings could not be read", r.reason);
      if (current) setSettingsRead(true);
    });
    keepStorage();
    const unregister = closeTasks.register(SAFETY_COPY_TASK, () => takeSafetyCopy(client));
    if (recoveredFrom !== null) {
      showNotice({ id: RECOVERED_NOTICE_ID, tone: "warn", text: recoveredText(recoveredFrom) });
    }
    return () => {
      current = false;
      setSettingsRead(false);
      unregister();
    };
  }, [open, recoveredFrom, client, cache, closeTasks]);

  if (phase.phase !== "open") return <>{frame(<DataGate phase={phase} client={client} />)}</>;
  if (!settingsRead) return null;
  return <>{children}</>;
}
