// The restore action the shell registers at start, on the host's file commands.
import { DomainError } from "../../data/domainError";
import type { DataClient } from "../../data/dataClient";
import { invoke } from "../../services/hostCommands";
import { BACKUP_FILE_FILTER, keepPendingRestore, makeRestoreAction, registerRestoreAction } from "./restoreAction";

export function registerShellRestoreAction(client: () => DataClient): void {
  registerRestoreAction(
    makeRestoreAction({
      chooseFile: () => invoke<string | null>("file_choose", { filter: BACKUP_FILE_FILTER }),
      chosenSize: (path) => invoke<number>("backup_chosen_size", { path }),
      readFile: (path) => invoke<Uint8Array>("file_read", { path }),
      // The worker inspects backups only once a database is open; until it can inspect one
      // beforehand, the file is refused here rather than leaving the shop empty on a guess.
      inspect: () =>
        Promise.reject(new DomainError("registry.unknown", "The backup cannot be checked before the data is open")),
      keep: keepPendingRestore,
      startEmpty: () => client().choose("startEmpty"),
    }),
  );
}
