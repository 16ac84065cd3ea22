// The backup services as the pages reach them. The scheduler, the pipeline, the state and
// the copies to drives run in the host; here are the calls to them, the state as the host
// holds it (followed through the "backup-state" event), the folder, list and start-at-login
// calls of the backup page, and the one published set of services: the shell publishes it
// once the host's backup services have started, and a page that finds none shows that
// backup is starting.
import { useEffect, useState } from "react";
import { DomainError } from "../data/domainError";
import { invoke } from "./hostCommands";
import { listen } from "./hostEvents";
import { usbFailure } from "./usbDrives";

export type BackupRecord = {
  lastOkAt: number | null;
  lastName: string | null;
  lastTryAt: number | null;
  lastError: string | null;
};

export type BackupState = {
  local: BackupRecord & { dataSha: string | null };
  drive: BackupRecord;
  usb: Record<string, BackupRecord>;
  diskLowAt: number | null;
  reportedAt: Record<string, number>;
};

const EMPTY_RECORD: BackupRecord = { lastOkAt: null, lastName: null, lastTryAt: null, lastError: null };

export const STARTING_STATE: BackupState = {
  local: { ...EMPTY_RECORD, dataSha: null },
  drive: EMPTY_RECORD,
  usb: {},
  diskLowAt: null,
  reportedAt: {},
};

export type TargetOutcome = { status: "saved" | "skipped" } | { status: "failed"; error: string };

export type BackupNowOutcomes = {
  local: TargetOutcome;
  usb: Record<string, TargetOutcome>;
  drive: TargetOutcome;
};

export type FolderChoice = { path: string; onOneDrive: boolean };

// One row of a folder's backups.
export type BackupEntry = {
  name: string;
  path: string;
  size: number;
  time: number;
  verified: boolean;
  damaged: boolean;
  migration: number | null;
};

export type BackupNotice = { id: string; tone: "danger" | "warn"; text: string; raised: boolean };

// A host failure that is a message key keeps it; any other becomes "backup.write_failed".
async function call<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    throw usbFailure(e);
  }
}

export const backupHost = {
  start: () => call(() => invoke<null>("backup_start")),
  stop: () => call(() => invoke<null>("backup_stop")),
  activity: () => call(() => invoke<null>("backup_activity")),
  backupNow: () => call(() => invoke<BackupNowOutcomes>("backup_now")),
  closeTask: () => call(() => invoke<TargetOutcome>("backup_close_task")),
  state: () => call(() => invoke<BackupState>("backup_state")),
};

// The services offered to the backup page.
export type BackupServices = {
  backupNow: () => Promise<BackupNowOutcomes>;
  // The folder of the settings, or the default folder; with whether it uploads to OneDrive.
  folder: (settings: { folder: string | null }) => Promise<FolderChoice>;
  // The folder dialog, then the picked folder trusted; null when cancelled.
  chooseFolder: () => Promise<FolderChoice | null>;
  freeSpace: (folder: string) => Promise<{ free: number; total: number }>;
  revealFolder: (path: string) => Promise<void>;
  listLocal: (folder: string) => Promise<BackupEntry[]>;
  deleteLocal: (path: string) => Promise<void>;
  autostart: { get: () => Promise<boolean>; set: (on: boolean) => Promise<void> };
};

export const hostBackupServices: BackupServices = {
  backupNow: backupHost.backupNow,
  async folder(settings) {
    if (settings.folder === null) return call(() => invoke<FolderChoice>("backup_folder_default"));
    const path = settings.folder;
    try {
      const trusted = await invoke<FolderChoice>("backup_folder_trust", { path });
      return { path, onOneDrive: trusted.onOneDrive };
    } catch {
      return { path, onOneDrive: false };
    }
  },
  async chooseFolder() {
    const picked = await call(() => invoke("folder_choose"));
    if (picked === null) return null;
    return call(() => invoke<FolderChoice>("backup_folder_trust", { path: picked }));
  },
  freeSpace: (folder) => call(() => invoke<{ free: number; total: number }>("disk_free", { folder })),
  revealFolder: async (path) => {
    await call(() => invoke("backup_reveal", { path }));
  },
  listLocal: (folder) => call(() => invoke<BackupEntry[]>("backup_list", { folder, deep: true })),
  deleteLocal: async (path) => {
    await call(() => invoke("backup_delete", { path }));
  },
  autostart: {
    async get() {
      try {
        return await invoke<boolean>("plugin:autostart|is_enabled");
      } catch {
        return false;
      }
    },
    async set(on) {
      try {
        await invoke(on ? "plugin:autostart|enable" : "plugin:autostart|disable");
      } catch (e) {
        const failure = usbFailure(e);
        throw failure.code === "backup.autostart_unavailable" ? failure : new DomainError("backup.autostart_failed");
      }
    },
  },
};

// --- the published services

let published: BackupServices | null = null;
const listeners = new Set<(services: BackupServices | null) => void>();

export function publishBackupServices(services: BackupServices | null): void {
  published = services;
  for (const listener of [...listeners]) listener(services);
}

export function useBackupServices(): BackupServices | null {
  const [services, setServices] = useState(published);
  useEffect(() => {
    setServices(published);
    listeners.add(setServices);
    return () => void listeners.delete(setServices);
  }, []);
  return services;
}

// The backup state as the host holds it, followed while the component lives; the starting
// state until the host answers.
export function useBackupState(): BackupState {
  const [state, setState] = useState<BackupState>(STARTING_STATE);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    void listen("backup-state", (payload) => {
      if (live) setState(payload as BackupState);
    }).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => undefined,
    );
    backupHost.state().then(
      (s) => live && setState(s),
      () => undefined,
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return state;
}
