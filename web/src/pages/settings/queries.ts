// The settings area's operations as its pages call them, with what each takes and answers.
// The names come from the generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import type { UsbDescriptor } from "../../services/usbDrives";

// This PC's backup settings, as the worker reads them.
export interface BackupConfig {
  folder: string | null;
  driveOn: boolean;
  driveEvery: 3 | 7;
  driveEmail: string | null;
  driveFolderIds: { top: string | null; pc: string | null };
  usb: UsbDescriptor[];
}

export const useBackupConfig = () => useDataQuery<BackupConfig>("backupConfig", {});
// Answers the settings as stored.
export const useSaveBackupConfig = () => useCommand<BackupConfig, BackupConfig>("saveBackupConfig");
