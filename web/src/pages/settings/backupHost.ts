// The host's backup commands as the clear-data and restore pages use them: the backup
// folder of this PC, the safety copy into its "Before restore" folder, the listing of a
// backup folder, picking a backup file, the backups of a chosen USB drive, writing a restored
// picture and showing a backup file in the file manager. A host failure whose text is a message key becomes that domain error.
import { DomainError } from "../../data/domainError";
import { HostCommandError, invoke, invokeRaw, type UndeclaredHostCommand } from "../../services/hostCommands";
import { usbHost, type UsbDescriptor } from "../../services/usbDrives";
import { BACKUP_FILE_FILTER, backupFileName, LARGEST_BACKUP_BYTES } from "../../shell/dataGate/restoreAction";

function call<T>(command: UndeclaredHostCommand, args: Record<string, unknown> = {}): Promise<T> {
  return domainErrors(() => invoke<T>(command, args));
}

async function domainErrors<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof HostCommandError && /^[a-z_]+\.[a-z_]+$/.test(e.text)) throw new DomainError(e.text, e.text);
    throw e;
  }
}

// A listed backup of a folder (backup_list).
export interface BackupEntry {
  name: string;
  path: string;
  size: number;
  time: number;
  verified: boolean;
  damaged: boolean;
  migration: number | null;
}

export interface SafetyCopy {
  path: string;
  name: string;
  madeAt: number | null;
}

// The backup settings of this PC as far as these pages need them: the chosen folder (null
// for the default one) and the chosen USB drives. Anything unreadable reads as none.
export interface BackupSettings {
  folder: string | null;
  usb: UsbDescriptor[];
}

export function backupSettingsOf(shopSettings: Record<string, unknown> | undefined): BackupSettings {
  const none: BackupSettings = { folder: null, usb: [] };
  const text = shopSettings?.desktopBackup;
  if (typeof text !== "string" || text === "") return none;
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return none;
    const s = stored as Record<string, unknown>;
    const folder = typeof s.folder === "string" && s.folder.trim() !== "" ? s.folder : null;
    const usb = Array.isArray(s.usb)
      ? (s.usb.filter((d) => typeof d === "object" && d !== null && typeof d.serial === "string") as UsbDescriptor[])
      : [];
    return { folder, usb: usb.slice(0, 3) };
  } catch {
    return none;
  }
}

export const backupHost = {
  // The folder of the local backups: the chosen one, else the default one.
  folder: async (settings: BackupSettings): Promise<string> =>
    settings.folder ?? (await call<{ path: string }>("backup_folder_default")).path,
  list: (folder: string) => call<BackupEntry[]>("backup_list", { folder, deep: true }),
  // The checked safety copy before a clear (accepted by the worker) or a restore.
  safetyCopy: (folder: string, clear: boolean) => call<SafetyCopy>("backup_safety_copy", { folder, clear }),
  pruneSafetyCopies: (folder: string) => call<null>("backup_safety_prune", { folder }),
  // A backup file picked in the file dialog: its path and name, or null when cancelled.
  // A file above 2 GiB is refused before anything reads it.
  chooseFile: async (): Promise<{ path: string; name: string } | null> => {
    const path = await domainErrors(() => invoke("file_choose", { filter: BACKUP_FILE_FILTER }));
    if (path === null) return null;
    let size: number;
    try {
      size = await call<number>("backup_chosen_size", { path });
    } catch {
      throw new DomainError("file.read_failed");
    }
    if (size > LARGEST_BACKUP_BYTES) throw new DomainError("file.too_large");
    return { path, name: backupFileName(path) };
  },
  usbList: async (descriptor: UsbDescriptor) => (await usbHost.list(descriptor)) as BackupEntry[],
  // A backup on a chosen drive, handed to the restore by its path: the host checks the drive
  // and the file and lets the worker read it, so its bytes never come to the page.
  usbBackupPath: (descriptor: UsbDescriptor, name: string) => call<string>("usb_choose_backup", { descriptor, name }),
  reveal: (path: string) => call<null>("backup_reveal", { path }),
  writePicture: (name: string, bytes: Uint8Array) =>
    invokeRaw("image_write", new Uint8Array(bytes), { "x-name": name }),
};
