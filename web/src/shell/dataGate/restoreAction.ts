// The gate's "Restore from a backup file": the user picks a backup file, the file is checked
// in full, and only then is an empty database asked for; the restore page, opened with the
// kept file (PendingRestore), fills it. The page holds only the file's path and name: the host reads the file for
// the worker (up to 2 GiB), so no backup crosses the page. A file that fails any check
// leaves the data as it is and says why in the notice `backup-start-restore`.
import { DomainError } from "../../data/domainError";
import { errorText, messageText } from "../../strings/messages";
import { showNotice } from "../notices";
import { verifyBackup, type Commands } from "../queries";

export const RESTORE_NOTICE_ID = "backup-start-restore";
export const LARGEST_BACKUP_BYTES = 2_147_483_648;
export const BACKUP_FILE_FILTER = { name: "VORN POS backup", extensions: ["vbk"] };

export interface PendingRestore {
  path: string;
  name: string;
}

export interface RestoreSteps {
  chooseFile(): Promise<string | null>;
  chosenSize(path: string): Promise<number>;
  // The full inspection of the picked file; throws the refusal (a domain error).
  inspect(path: string): Promise<void>;
  keep(restore: PendingRestore): void;
  startEmpty(): void;
}

// The file's name: what follows the last separator ("/" on this system; a backslash as
// well), else the whole path.
export function backupFileName(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at < 0 ? path : path.slice(at + 1);
}

// The full inspection through the worker, which runs it even while no database is open and
// has the host read the picked file. A file the host could not read is "file.read_failed";
// a refusal becomes the domain error the notice shows: the inspection's own key, or
// "backup.corrupt" when the file could not be read through or the fault has no key.
export async function inspectBackupFile(client: Commands, path: string): Promise<void> {
  let check;
  try {
    check = await verifyBackup(client, path);
  } catch {
    throw new DomainError("file.read_failed", messageText("file.read_failed"));
  }
  if (check.ok === true) return;
  const code =
    check.reason === "inspect" && typeof check.code === "string" && check.code.startsWith("backup.")
      ? check.code
      : "backup.corrupt";
  throw new DomainError(code, messageText(code));
}

function refuse(text: string) {
  showNotice({ id: RESTORE_NOTICE_ID, tone: "danger", text });
}

export function makeRestoreAction(steps: RestoreSteps): () => Promise<void> {
  return async () => {
    const path = await steps.chooseFile();
    if (path === null) return;
    try {
      if ((await steps.chosenSize(path)) > LARGEST_BACKUP_BYTES) return refuse(messageText("file.too_large"));
    } catch {
      return refuse(messageText("file.read_failed"));
    }
    // The whole file is inspected before anything is set aside: a damaged or foreign file
    // must never leave the shop empty.
    try {
      await steps.inspect(path);
    } catch (e) {
      return refuse(errorText(e));
    }
    steps.keep({ path, name: backupFileName(path) });
    steps.startEmpty();
  };
}

// The one restore action of the gate; registering replaces the one before.
let registered: (() => Promise<void>) | null = null;
const listeners = new Set<() => void>();

export function registerRestoreAction(action: (() => Promise<void>) | null): void {
  registered = action;
  for (const listener of [...listeners]) listener();
}

export function restoreAction(): (() => Promise<void>) | null {
  return registered;
}

export function subscribeRestoreAction(listener: () => void): () => void {
  const entry = () => listener();
  listeners.add(entry);
  return () => listeners.delete(entry);
}

// The chosen file waiting for the empty database; the restore page takes it once.
let pending: PendingRestore | null = null;

export function keepPendingRestore(restore: PendingRestore): void {
  pending = restore;
}

export function takePendingRestore(): PendingRestore | null {
  const taken = pending;
  pending = null;
  return taken;
}
