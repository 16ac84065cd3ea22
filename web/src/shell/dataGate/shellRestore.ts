// The restore action the shell registers at start, on the host's file commands.
import type { DataClient } from "../../data/dataClient";
import { invoke } from "../../services/hostCommands";
import {
  BACKUP_FILE_FILTER,
  inspectBackupFile,
  keepPendingRestore,
  makeRestoreAction,
  registerRestoreAction,
} from "./restoreAction";

export function registerShellRestoreAction(client: () => DataClient): void {
  registerRestoreAction(
    makeRestoreAction({
      chooseFile: () => invoke("file_choose", { filter: BACKUP_FILE_FILTER }),
      chosenSize: (path) => invoke<number>("backup_chosen_size", { path }),
      inspect: (path) => inspectBackupFile(client(), path),
      keep: keepPendingRestore,
      startEmpty: () => client().choose("startEmpty"),
    }),
  );
}
