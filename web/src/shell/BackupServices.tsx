// The shell's side of the backup services, mounted while the data is open: starts the host's
// backup services and publishes them to the pages (and stops them when the data client goes), registers the close task "Backup", tells
// the host of the page's activity (focus, pointer presses, keys; the host checks at most once
// a minute whether the day's backup is due) and shows the host's backup notices in the
// notices bar with the action "Open Backup".
import { useEffect } from "react";
import { backupHost, hostBackupServices, publishBackupServices, type BackupNotice } from "../services/backupServices";
import { listen } from "../services/hostEvents";
import { messageText } from "../strings/messages";
import { closeTasks as pageCloseTasks, type CloseTasks } from "./closeTasks";
import { clearNotice, showNotice } from "./notices";
import { toasts } from "./toasts";

export const BACKUP_TASK = "Backup";
export const BACKUP_PAGE = "/settings/backup";
// How long a failed close backup stays in view before the window goes.
export const CLOSE_FAILURE_SHOWN_MS = 4_000;

const ACTIVITY_EVENTS = ["focus", "pointerdown", "keydown"] as const;
// At most one activity sent to the host a second.
const ACTIVITY_GAP_MS = 1000;

// The close task: never fails, so the window always goes; a failed backup is shown first.
export async function closeBackup(wait = (ms: number) => new Promise((r) => setTimeout(r, ms))): Promise<void> {
  let outcome;
  try {
    outcome = await backupHost.closeTask();
  } catch {
    return;
  }
  if (outcome.status !== "failed") return;
  toasts.error(`The backup did not save. ${messageText(outcome.error)}`);
  await wait(CLOSE_FAILURE_SHOWN_MS);
}

export function BackupServices({
  openPage,
  closeTasks = pageCloseTasks,
}: {
  openPage: (path: string) => void;
  closeTasks?: CloseTasks;
}) {
  useEffect(() => {
    let live = true;
    const stops: (() => void)[] = [];
    void listen("backup-notice", (payload) => {
      const n = payload as BackupNotice;
      if (typeof n?.id !== "string") return;
      if (!n.raised) return clearNotice(n.id);
      showNotice({
        id: n.id,
        tone: n.tone,
        text: n.text,
        action: { label: "Open Backup", run: () => openPage(BACKUP_PAGE) },
      });
    })
      .then((stop) => (live ? stops.push(stop) : stop()))
      .catch((e: unknown) => console.error("The backup notices could not be followed", e))
      .then(() => (live ? backupHost.start() : undefined))
      .then(
        () => live && publishBackupServices(hostBackupServices),
        (e: unknown) => console.error("The backup services could not start", e),
      );
    // The host checks for the day's backup at most once a minute; a burst of keys (a
    // scanner sends one per character) needs to reach it only once.
    let lastSent = Number.NEGATIVE_INFINITY;
    const activity = () => {
      const now = performance.now();
      if (now - lastSent < ACTIVITY_GAP_MS) return;
      lastSent = now;
      void backupHost.activity().catch(() => undefined);
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, activity, true);
    const unregister = closeTasks.register(BACKUP_TASK, () => closeBackup());
    return () => {
      live = false;
      for (const stop of stops) stop();
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, activity, true);
      unregister();
      publishBackupServices(null);
      void backupHost.stop().catch(() => undefined);
    };
  }, [openPage, closeTasks]);
  return null;
}
