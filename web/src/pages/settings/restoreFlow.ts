// Restoring from a backup, as the restore page runs it: the whole restore (only on a PC whose
// shop does not sync) and the restore of picked records, each behind a safety copy in the
// "Before restore" folder, with the pictures of the backup written back into the picture
// store. Each run reports its steps as they start and answers the outcome the page shows.
// The backup travels by its path: its bytes, and on a whole restore its pictures, stay in
// the host and the worker.
import type { DataClient } from "../../data/dataClient";
import { DomainError } from "../../data/domainError";
import {
  backupPictureBatch,
  backupPictureNamesQuery,
  backupShopQuery,
  detachBackup,
  forceSafetyCopy,
  importBackupFrom,
  restorePicked,
  type BackupSource,
  type KindCount,
  type Picks,
} from "../../shell/queries";
import { messageText, unexpectedText } from "../../strings/messages";

export type RestoreStep = "syncing" | "safety" | "mirror" | "restoring" | "pictures" | "done";

export const RESTORE_STEP_TEXTS: Record<RestoreStep, string> = {
  syncing: "Syncing",
  safety: "Saving a safety copy",
  mirror: "Checking the safety copy",
  restoring: "Restoring",
  pictures: "Restoring pictures",
  done: "Done",
};

export interface RestoreOutcome {
  added: KindCount[];
  replaced: KindCount[];
  skipped: KindCount[];
  queued: number;
  pictures: { saved: number; failed: number };
  safetyCopy: string;
}

// The shop's sync as the gates before a restore or a clear see it.
export interface SyncGateCalls {
  status(): Promise<{ inShop: boolean; error: string | null; lastSync: number | null }>;
  syncNow(): Promise<unknown>;
}

// What a restore needs besides the worker: the host's safety copy and pictures, whether the
// shop syncs, and its sync for the gate.
export interface RestoreHost {
  syncs: boolean;
  sync: SyncGateCalls;
  safetyCopy(): Promise<{ path: string }>;
  prune(): Promise<unknown>;
  writePicture(name: string, bytes: Uint8Array): Promise<unknown>;
}

const PICTURE_BATCH = 50;

// The texts of the restore's failures; a key of the backup texts of the catalogue shows
// its text there, any other key a general line.
const RESTORE_TEXTS: Record<string, string> = {
  "permission.denied": "Only the owner can restore from a backup.",
  "backup.safety_copy_failed": "A safety copy of your data could not be made, so nothing was changed.",
};
const OTHER_FAILURE = "The backup could not be done.";

export function restoreFailureText(failure: unknown): string {
  const code =
    typeof failure === "object" && failure !== null && "code" in failure && typeof failure.code === "string"
      ? failure.code
      : "backup.restore_failed";
  if (Object.hasOwn(RESTORE_TEXTS, code)) return RESTORE_TEXTS[code];
  const text = messageText(code);
  const known = /^(backup|restore|file)\./.test(code) && text !== unexpectedText;
  return known ? text : OTHER_FAILURE;
}

// How old the last sync may be when a gate that requires it lets a restore or a clear go on.
export const SYNC_FRESH_MS = 120_000;

// The sync gate: a shop that syncs syncs now, so other devices' newer work is here first.
// `required`: the sync must then have succeeded within the last two minutes, else
// "backup.sync_first"; otherwise a sync that cannot run does not stop anything.
export async function syncGate(calls: SyncGateCalls, required: boolean, nowMs: () => number): Promise<void> {
  let status: Awaited<ReturnType<SyncGateCalls["status"]>>;
  try {
    status = await calls.status();
  } catch {
    if (required) throw new DomainError("backup.sync_first");
    return;
  }
  if (!status.inShop) return;
  try {
    await calls.syncNow();
  } catch {
    // The sync's failure shows in the status read next.
  }
  if (!required) return;
  let after: typeof status;
  try {
    after = await calls.status();
  } catch {
    throw new DomainError("backup.sync_first");
  }
  const age = after.lastSync === null ? NaN : nowMs() - after.lastSync;
  if (after.error !== null || !(age <= SYNC_FRESH_MS)) throw new DomainError("backup.sync_first");
}

async function safetyCopy(host: RestoreHost): Promise<string> {
  try {
    return (await host.safetyCopy()).path;
  } catch (e) {
    if (e instanceof DomainError && e.code === "permission.denied") throw e;
    throw new DomainError("backup.safety_copy_failed");
  }
}

// The attached backup's pictures in use here, 50 at a time: each batch is written into the
// picture store before the next is read, so the page never holds more than one batch. A
// failed batch counts its names as failed and the next goes on; a failure to list them ends
// the step with nothing counted.
export async function restoreUsedPictures(client: DataClient, host: RestoreHost): Promise<{ saved: number; failed: number }> {
  const counts = { saved: 0, failed: 0 };
  let names: string[];
  try {
    names = await backupPictureNamesQuery(client, "used");
  } catch {
    return counts;
  }
  for (let at = 0; at < names.length; at += PICTURE_BATCH) {
    const batch = names.slice(at, at + PICTURE_BATCH);
    let pictures: { name: string; bytes: Uint8Array }[];
    try {
      pictures = await backupPictureBatch(client, batch);
    } catch {
      counts.failed += batch.length;
      continue;
    }
    for (const picture of pictures) {
      try {
        await host.writePicture(picture.name, picture.bytes);
        counts.saved += 1;
      } catch {
        counts.failed += 1;
      }
    }
  }
  return counts;
}

// The whole restore: the attached backup (from `source`) replaces the data in use. The
// worker writes the backup's pictures into the picture store itself, once the import has
// passed its checks, so a refused import leaves the picture store as it was and no picture
// passes through the page.
export async function restoreWhole(
  client: DataClient,
  host: RestoreHost,
  source: BackupSource,
  progress: (step: RestoreStep) => void,
): Promise<RestoreOutcome> {
  if (host.syncs) throw new DomainError("backup.synced_shop");
  // The page has the backup attached already (it is what the summary showed).
  let ids: { backup: string | null; now: string | null } = { backup: null, now: null };
  try {
    ids = await backupShopQuery(client);
  } catch {
    // Both unknown: the restore goes on.
  }
  if (ids.backup !== null && ids.now !== null && ids.backup !== ids.now) {
    await detachBackup(client).catch(() => undefined);
    throw new DomainError("backup.other_shop");
  }
  progress("safety");
  const copy = await safetyCopy(host);
  progress("restoring");
  const imported = await importBackupFrom(client, source);
  const pictures = imported.pictures ?? { saved: 0, failed: 0 };
  await host.prune().catch(() => undefined);
  progress("done");
  return { added: [], replaced: [], skipped: [], queued: 0, pictures, safetyCopy: copy };
}

// The restore of picked records from the attached backup.
export async function restoreSelected(
  client: DataClient,
  host: RestoreHost,
  picks: Picks,
  choices: Record<string, string>,
  progress: (step: RestoreStep) => void,
): Promise<RestoreOutcome> {
  progress("syncing");
  await syncGate(host.sync, picks.replace.length > 0, () => Date.now());
  progress("safety");
  const copy = await safetyCopy(host);
  progress("mirror");
  let mirrored: unknown;
  try {
    mirrored = await forceSafetyCopy(client);
  } catch {
    mirrored = null;
  }
  if (mirrored === null || mirrored === undefined) throw new DomainError("backup.safety_copy_failed");
  progress("restoring");
  const done = await restorePicked(client, picks, choices);
  progress("pictures");
  const pictures = await restoreUsedPictures(client, host);
  await detachBackup(client).catch(() => undefined);
  await host.prune().catch(() => undefined);
  progress("done");
  return { added: done.added, replaced: done.replaced, skipped: done.skipped, queued: done.queued, pictures, safetyCopy: copy };
}
