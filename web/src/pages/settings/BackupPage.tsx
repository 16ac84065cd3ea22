// /settings/backup: how the backups went, a backup on demand, the backup folder, the backups
// in it (restore, reveal, delete), the USB drives that receive copies and the start at login.
// Owner only; its title is the layout's, its "Backup now" sits in the header. The page reads the state as the host's backup services hold it and follows its
// changes; it shows that backup is starting while the shell has not published the services.
import { useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DomainError } from "../../data/domainError";
import {
  useBackupServices,
  useBackupState,
  type BackupEntry,
  type BackupNowOutcomes,
  type BackupRecord,
  type BackupServices,
  type FolderChoice,
} from "../../services/backupServices";
import { usbFailure } from "../../services/usbDrives";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { InHeaderSlot } from "../../shell/headerSlot";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { FIELD_BOX } from "../../shell/kit/look";
import { StatusChip, tableBoxHeight, type Tone } from "../../shell/kit/listPieces";
import { SwitchRow } from "../../shell/kit/Switch";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { messageText } from "../../strings/messages";
import { useBackupConfig, useSaveBackupConfig, type BackupConfig } from "./queries";
import { sizeText, UsbDrivesSection } from "./UsbDrivesSection";

export const RESTORE_PAGE = "/settings/backup/restore";
const SEARCH_MAX = 200;

const two = (n: number) => String(n).padStart(2, "0");

// 05-03-2026 02:30 PM, in local time.
export function madeText(ms: number): string {
  const d = new Date(ms);
  const h = d.getHours() % 12 === 0 ? 12 : d.getHours() % 12;
  return `${two(d.getDate())}-${two(d.getMonth() + 1)}-${d.getFullYear()} ${two(h)}:${two(d.getMinutes())} ${d.getHours() < 12 ? "AM" : "PM"}`;
}

// The text of a failure: its key's text; a failure without a key counts as write_failed.
const failureText = (e: unknown) => messageText(usbFailure(e).code);

// With the migration of this build given (the restore page's lists), a backup written by a
// newer build is marked; this page gives none.
export function rowStatus(row: BackupEntry, buildMigration?: number): { tone: Tone; label: string } {
  if (row.damaged) return { tone: "danger", label: "Damaged" };
  if (buildMigration !== undefined && row.migration !== null && row.migration > buildMigration)
    return { tone: "warning", label: "Newer VORN POS" };
  if (row.verified) return { tone: "success", label: "Verified" };
  return { tone: "neutral", label: "Not checked" };
}

// Rows whose name holds the search (trimmed, lower case), newest first, or oldest first while
// the disk is low so that old backups are easy to delete.
export function listedRows(rows: BackupEntry[], search: string, diskLow: boolean): BackupEntry[] {
  const wanted = search.trim().toLowerCase();
  return rows
    .filter((r) => r.name.toLowerCase().includes(wanted))
    .sort((a, b) => (diskLow ? a.time - b.time : b.time - a.time));
}

// The status line after "Backup now": the first failed outcome among local, cloud drive and
// drives, else "Saved".
export function outcomeText(o: BackupNowOutcomes): string {
  const failed = [o.local, o.drive, ...Object.values(o.usb)].find((x) => x.status === "failed");
  return failed && failed.status === "failed" ? messageText(failed.error) : "Saved";
}

function lastBackupText(r: BackupRecord | undefined): string {
  if (!r || r.lastOkAt === null) return "No backup yet";
  return `${madeText(r.lastOkAt)}, ${r.lastName ?? ""}`;
}

function StateCard(p: { title: string; record: BackupRecord | undefined; next?: string }) {
  return (
    <section aria-label={p.title} className="flex min-w-64 flex-1 flex-col gap-1 rounded border border-line bg-panel p-3">
      <h3 className="text-sm font-semibold">{p.title}</h3>
      <dl className="grid grid-cols-[7rem_1fr] gap-x-3 gap-y-1 text-sm">
        <dt className="text-muted">Last backup</dt>
        <dd className="min-w-0 break-words">{lastBackupText(p.record)}</dd>
        {p.next && (
          <>
            <dt className="text-muted">Next</dt>
            <dd>{p.next}</dd>
          </>
        )}
        {p.record?.lastError && (
          <>
            <dt className="text-muted">Last problem</dt>
            <dd className="text-danger">{p.record.lastError}</dd>
          </>
        )}
      </dl>
    </section>
  );
}

export default function BackupPage() {
  const services = useBackupServices();
  if (!services) {
    return (
      <div className="p-4">
        <p>Backup is starting. Try again in a moment.</p>
      </div>
    );
  }
  return <BackupPageWith services={services} />;
}

function BackupPageWith({ services }: { services: BackupServices }) {
  const navigate = useNavigate();
  const state = useBackupState();
  const configQuery = useBackupConfig();
  const saveConfig = useSaveBackupConfig();
  const config = configQuery.data;
  const [status, setStatus] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [folder, setFolder] = useState<FolderChoice | null>(null);
  const [space, setSpace] = useState<{ free: number; total: number } | null>(null);
  const [rows, setRows] = useState<BackupEntry[]>([]);
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<BackupEntry | null>(null);
  const [autostart, setAutostart] = useState(false);
  const [autostartProblem, setAutostartProblem] = useState<string | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);

  const configFolder = config ? config.folder : undefined;
  const refresh = useCallback(async () => {
    if (configFolder === undefined) return;
    let choice: FolderChoice;
    try {
      choice = await services.folder({ folder: configFolder });
    } catch {
      setStatus(messageText("backup.folder_missing"));
      return;
    }
    setFolder(choice);
    const [listed, free] = await Promise.allSettled([services.listLocal(choice.path), services.freeSpace(choice.path)]);
    setRows(listed.status === "fulfilled" ? listed.value : []);
    setSpace(free.status === "fulfilled" ? free.value : null);
  }, [services, configFolder]);

  const lastOkAt = state.local.lastOkAt;
  useEffect(() => void refresh(), [refresh, lastOkAt]);
  useEffect(() => {
    void services.autostart.get().then(setAutostart);
  }, [services]);
  useAppKey(
    "Ctrl+F",
    () => {
      searchBox.current?.focus();
      searchBox.current?.select();
    },
    { inFields: true },
  );

  const save = async (next: BackupConfig) => {
    await saveConfig.mutateAsync(next);
    await configQuery.refetch();
  };

  const backupNow = async () => {
    if (running) return;
    setStatus(null);
    setRunning(true);
    try {
      setStatus(outcomeText(await services.backupNow()));
    } catch (e) {
      setStatus(failureText(e));
    } finally {
      setRunning(false);
      void refresh();
    }
  };

  const changeFolder = async () => {
    if (!config) return;
    try {
      const picked = await services.chooseFolder();
      if (picked) await save({ ...config, folder: picked.path });
    } catch (e) {
      setStatus(failureText(e));
    }
  };

  const reveal = async (path: string) => {
    try {
      await services.revealFolder(path);
    } catch (e) {
      setStatus(failureText(e));
    }
  };

  const toggleAutostart = async (on: boolean) => {
    setAutostartProblem(null);
    try {
      await services.autostart.set(on);
      setAutostart(on);
    } catch (e) {
      setAutostart(false);
      setAutostartProblem(failureText(e as DomainError));
    }
  };

  const diskLow = state.diskLowAt !== null;
  const listed = useMemo(() => listedRows(rows, search, diskLow), [rows, search, diskLow]);
  const columns: Column<BackupEntry>[] = [
    { id: "name", header: "Name", text: (r) => r.name, grow: true, sortable: false },
    { id: "made", header: "Made", text: (r) => madeText(r.time), width: 180, sortable: false },
    { id: "size", header: "Size", text: (r) => sizeText(r.size), align: "end", width: 96, sortable: false },
    {
      id: "status",
      header: "Status",
      text: (r) => rowStatus(r).label,
      cell: (r) => <StatusChip {...rowStatus(r)} />,
      width: 130,
      sortable: false,
    },
  ];

  return (
    <div className="flex flex-col gap-4 overflow-auto p-4">
      <InHeaderSlot>
        <button type="button" className="btn-primary" disabled={running} onClick={() => void backupNow()}>
          {running ? "Saving a backup" : "Backup now"}
        </button>
      </InHeaderSlot>
      {status && (
        <p role="status" className="text-sm">
          {status}
        </p>
      )}
      {diskLow && (
        <p role="alert" className="rounded border border-red-600 p-2 text-sm text-danger">
          {messageText("backup.disk_low")}
        </p>
      )}

      <div className="flex flex-wrap gap-3">
        <StateCard
          title="On this PC"
          record={state.local}
          next="The first time VORN POS opens tomorrow, and when it closes with changes"
        />
        {(config?.usb ?? []).map((d) => (
          <StateCard key={d.serial} title={`USB drives: ${d.label}`} record={state.usb[d.serial]} />
        ))}
      </div>

      <section aria-labelledby="backup-folder-title" className="flex flex-col gap-2">
        <h2 id="backup-folder-title" className="text-base font-semibold">
          Backup folder
        </h2>
        <p className="break-all text-sm">{folder?.path ?? ""}</p>
        {folder?.onOneDrive && (
          <p role="alert" className="text-sm text-warning">
            This folder uploads shop data to OneDrive and fills its free space.
          </p>
        )}
        {space && (
          <p className="text-sm">
            <span className="text-muted">Free space </span>
            {sizeText(space.free)} / {sizeText(space.total)}
          </p>
        )}
        <div className="flex gap-2">
          <button type="button" className="btn" disabled={!config} onClick={() => void changeFolder()}>
            Change folder
          </button>
          <button type="button" className="btn" disabled={!folder} onClick={() => folder && void reveal(folder.path)}>
            Open folder
          </button>
        </div>
      </section>

      <section aria-labelledby="backup-list-title" className="flex flex-col gap-2">
        <h2 id="backup-list-title" className="text-base font-semibold">
          Backups on this PC
        </h2>
        <input
          ref={searchBox}
          type="search"
          className={`${FIELD_BOX} max-w-80`}
          aria-label="Search backups (Ctrl+F)"
          placeholder="Search backups (Ctrl+F)"
          maxLength={SEARCH_MAX}
          value={search}
          onChange={(e) => setSearch(e.target.value.slice(0, SEARCH_MAX))}
        />
        {rows.length === 0 ? (
          <p className="text-sm text-muted">No backups in this folder yet.</p>
        ) : (
          <div className="flex flex-col rounded border border-line" style={{ height: tableBoxHeight(listed.length, 8) }}>
            <DataTable
              label="Backups on this PC"
              rows={listed}
              columns={columns}
              rowKey={(r) => r.path}
              rowMenu={(r) => [
                {
                  label: "Restore",
                  run: () => void navigate({ to: RESTORE_PAGE, state: { entry: r } as never }),
                },
                { label: "Open folder", run: () => void reveal(r.path) },
                { label: "Delete", danger: true, run: () => setDeleting(r) },
              ]}
            />
          </div>
        )}
      </section>

      {config && <UsbDrivesSection settings={config} onSave={save} />}

      <section aria-label="Start at login" className="flex flex-col gap-1">
        <SwitchRow
          label="Start VORN POS when you log in"
          hint={
            autostartProblem ??
            "VORN POS starts minimised when you log in to the desktop, so the day's backup is made."
          }
          checked={autostart}
          onChange={(on) => void toggleAutostart(on)}
        />
      </section>

      <button
        type="button"
        className="flex flex-col items-start rounded border border-line p-3 text-left hover:bg-hover"
        onClick={() => void navigate({ to: RESTORE_PAGE })}
      >
        <span className="font-medium">Restore from a backup</span>
        <span className="text-sm text-muted">Choose a backup, see what is in it, and bring back what you need.</span>
      </button>

      <ConfirmDialog
        open={deleting !== null}
        kind="delete"
        title="Delete this backup?"
        text={deleting ? `${deleting.name}\nThe backup file is removed from this folder. Other backups stay.` : undefined}
        confirmLabel="Delete"
        onCancel={() => setDeleting(null)}
        onConfirm={async () => {
          const row = deleting;
          setDeleting(null);
          if (!row) return;
          try {
            await services.deleteLocal(row.path);
          } catch (e) {
            toasts.error(failureText(e));
          }
          void refresh();
        }}
      />
    </div>
  );
}
