// The restore action the shell registers at start, on the host's file commands.
import type { DataClient } from "../../data/dataClient";
import { invoke } from "../../services/hostCommands";
import {
  BACKUP_FILE_FILTER,
  inspectBackupBytes,
  keepPendingRestore,
  makeRestoreAction,
  registerRestoreAction,
} from "./restoreAction";

export function registerShellRestoreAction(client: () => DataClient): void {
  registerRestoreAction(
    makeRestoreAction({
      chooseFile: () => invoke<string | null>("file_choose", { filter: BACKUP_FILE_FILTER }),
      chosenSize: (path) => invoke<number>("backup_chosen_size", { path }),
      readFile: (path) => invoke<Uint8Array>("file_read", { path }),
      inspect: (bytes) => inspectBackupBytes(client(), bytes),
      keep: keepPendingRestore,
      startEmpty: () => client().choose("startEmpty"),
    }),
  );
}
