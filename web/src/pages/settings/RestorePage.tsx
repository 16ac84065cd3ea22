// /settings/backup/restore: brings data back from a backup. A backup is chosen from the
// backup folder, a chosen USB drive or any file, attached beside the data in use and
// summed up; then either the whole data is replaced by it (only on a PC whose shop does not
// sync) or the records picked on the compare screen are brought back, each behind a safety
// copy. The page also opens with a listed backup (location state `entry`) or a picked file
// (`file`, and with `whole` straight at the whole restore). Leaving detaches the backup.
import { useBlocker, useNavigate, useRouterState } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useDataClient } from "../../data/queryCacheHooks";
import { appLock } from "../../services/appLock";
import type { UsbDescriptor } from "../../services/usbDrives";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { StatusChip } from "../../shell/kit/listPieces";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { DigitsField, SearchField } from "../../shell/kit/TextField";
import {
  attachBackup,
  backupRecordPairQuery,
  detachBackup,
  restorePreviewQuery,
  useBackupCompare,
  useBackupRecords,
  useClearState,
  useOpenMigration,
  useShopSettings,
  type BackupSource,
  type BackupSummary,
  type KindCount,
  type Picks,
  type RecordView,
  type RestorePreview,
} from "../../shell/queries";
import { errorText } from "../../strings/messages";
import { rowStatus } from "./BackupPage";
import { backupHost, backupSettingsOf, type BackupEntry } from "./backupHost";
import { syncGateCalls } from "./queries";
import { pinRefusalText } from "./clearData";
import {
  restoreFailureText,
  restoreSelected,
  restoreWhole,
  RESTORE_STEP_TEXTS,
  type RestoreHost,
  type RestoreOutcome,
  type RestoreStep,
} from "./restoreFlow";
import { CHOICE_TEXTS, GROUP_TEXTS, RESTORE_KINDS, type Group } from "./restoreKinds";
import { sizeText } from "./UsbDrivesSection";

type Step = "choose" | "summary" | "compare" | "confirm" | "whole" | "running" | "result";

interface Attached {
  source: BackupSource;
  name: string;
  summary: BackupSummary | null;
  failure: string | null;
}

// What the page may be opened with.
export interface RestoreEntryState {
  entry?: Pick<BackupEntry, "path" | "name">;
  file?: { path: string; name: string };
  whole?: boolean;
}

// Picks as the page holds them: per kind, the ids to add ("all" for every one) and to replace.
interface PickState {
  add: Record<string, "all" | string[]>;
  replace: Record<string, string[]>;
}
const NO_PICKS: PickState = { add: {}, replace: {} };

function picksOf(p: PickState): Picks {
  return {
    add: Object.entries(p.add)
      .filter(([, ids]) => ids === "all" || ids.length > 0)
      .map(([kind, ids]) => ({ kind, ids })),
    replace: Object.entries(p.replace)
      .filter(([, ids]) => ids.length > 0)
      .map(([kind, ids]) => ({ kind, ids })),
  };
}
const anyPicked = (p: PickState) => {
  const picks = picksOf(p);
  return picks.add.length > 0 || picks.replace.length > 0;
};

const SAFETY_SENTENCE =
  "A safety copy of your data is saved first, in the folder Before restore. If anything goes wrong your data stays as it is.";
const SYNC_SENTENCE = "This shop syncs: VORN POS syncs first so other devices' newer work is not overwritten.";
const NOTHING_PICKED = "Nothing is picked yet.";
const SYNC_SEND_LIMIT = 60_000;

const pad = (n: number) => String(n).padStart(2, "0");
// Day-month-year and a 12-hour time, as 05-03-2026 02:30 PM.
export function madeText(ms: number): string {
  const d = new Date(ms);
  const h = d.getHours() % 12 === 0 ? 12 : d.getHours() % 12;
  return `${pad(d.getDate())}-${pad(d.getMonth() + 1)}-${d.getFullYear()} ${pad(h)}:${pad(d.getMinutes())} ${d.getHours() < 12 ? "AM" : "PM"}`;
}

const sum = (rows: KindCount[]) => rows.reduce((n, r) => n + r.count, 0);

export default function RestorePage() {
  const client = useDataClient();
  const navigate = useNavigate();
  const opened = useRouterState({ select: (s) => s.location.state as RestoreEntryState | undefined });
  const settings = useShopSettings();
  const clearState = useClearState();
  const backup = backupSettingsOf(settings.data);
  const syncs = clearState.data?.inShop ?? true;

  const [folder, setFolder] = useState<string | null>(null);
  const [step, setStep] = useState<Step>("choose");
  const [attached, setAttached] = useState<Attached | null>(null);
  const [generation, setGeneration] = useState(0);
  const [picks, setPicks] = useState<PickState>(NO_PICKS);
  const [choices, setChoices] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [progress, setProgress] = useState<RestoreStep | null>(null);
  const [outcome, setOutcome] = useState<RestoreOutcome | null>(null);
  const [lockOn, setLockOn] = useState(false);
  const attachedRef = useRef(false);

  useEffect(() => {
    if (!settings.data) return;
    backupHost.folder(backup).then(setFolder, (e) => setFailure(errorText(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settings.data, backup.folder]);
  useEffect(() => {
    appLock.state().then(
      (s) => setLockOn(s.enabled),
      () => setLockOn(false),
    );
  }, []);
  // Leaving by any way detaches the backup.
  useEffect(
    () => () => {
      if (attachedRef.current) void detachBackup(client).catch(() => undefined);
    },
    [client],
  );

  async function open(source: BackupSource, name: string, whole = false) {
    setFailure(null);
    setPicks(NO_PICKS);
    setChoices({});
    try {
      const summary = await attachBackup(client, source);
      attachedRef.current = true;
      setAttached({ source, name, summary, failure: null });
      setStep(whole ? "whole" : "summary");
    } catch (e) {
      setAttached({ source, name, summary: null, failure: restoreFailureText(e) });
      setStep("summary");
    }
    setGeneration((g) => g + 1);
  }

  // What the page was opened with is attached at once.
  const openedWith = useRef(false);
  useEffect(() => {
    if (openedWith.current || !opened) return;
    if (opened.entry) {
      openedWith.current = true;
      void open({ path: opened.entry.path }, opened.entry.name);
    } else if (opened.file) {
      openedWith.current = true;
      void open({ path: opened.file.path }, opened.file.name, opened.whole === true);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened]);

  const blocker = useBlocker({
    shouldBlockFn: () => anyPicked(picks) && step !== "result" && step !== "running",
    withResolver: true,
  });

  const host: RestoreHost | null =
    folder === null
      ? null
      : {
          syncs,
          sync: syncGateCalls(client),
          safetyCopy: () => backupHost.safetyCopy(folder, false),
          prune: () => backupHost.pruneSafetyCopies(folder),
          writePicture: (name, bytes) => backupHost.writePicture(name, bytes),
        };

  async function run(from: Step, pin: string, work: (host: RestoreHost) => Promise<RestoreOutcome>): Promise<string | null> {
    if (!host) return null;
    if (lockOn) {
      const refusal = pinRefusalText(await appLock.verify(pin));
      if (refusal !== null) return refusal;
    }
    setFailure(null);
    setStep("running");
    try {
      const done = await work(host);
      // Both restores end with nothing attached.
      attachedRef.current = false;
      setOutcome(done);
      setStep("result");
    } catch (e) {
      setFailure(restoreFailureText(e));
      setStep(from);
    }
    return null;
  }

  return (
    <div className="flex max-w-4xl flex-col gap-4 p-4">
      <h1 className="text-xl font-semibold">Restore from a backup</h1>
      {failure && (
        <p role="alert" className="text-sm text-danger">
          {failure}
        </p>
      )}
      {step === "choose" && (
        <ChooseStep
          folder={folder}
          usb={backup.usb}
          generation={generation}
          onFile={async () => {
            setFailure(null);
            try {
              const file = await backupHost.chooseFile();
              if (file) await open({ path: file.path }, file.name);
            } catch (e) {
              setFailure(restoreFailureText(e));
            }
          }}
          onEntry={(e) => void open({ path: e.path }, e.name)}
          onUsb={async (drive, e) => {
            setFailure(null);
            try {
              await open({ path: await backupHost.usbBackupPath(drive, e.name) }, e.name);
            } catch (err) {
              setFailure(restoreFailureText(err));
            }
          }}
        />
      )}
      {step === "summary" && attached && (
        <SummaryStep
          attached={attached}
          syncs={syncs}
          onCompare={() => setStep("compare")}
          onWhole={() => setStep("whole")}
          onBack={() => setStep("choose")}
        />
      )}
      {step === "compare" && (
        <CompareStep
          generation={generation}
          picks={picks}
          onPicks={setPicks}
          onBack={() => setStep("summary")}
          onNext={() => setStep("confirm")}
        />
      )}
      {step === "confirm" && (
        <ConfirmStep
          picks={picksOf(picks)}
          choices={choices}
          onChoices={setChoices}
          syncs={syncs}
          lockOn={lockOn}
          onBack={() => setStep("compare")}
          onRestore={(pin) => run("confirm", pin, (h) => restoreSelected(client, h, picksOf(picks), choices, setProgress))}
        />
      )}
      {step === "whole" && attached && (
        <WholeStep
          lockOn={lockOn}
          canRestore={!syncs && attached.summary !== null && host !== null}
          onBack={() => setStep("summary")}
          onRestore={(pin) => run("whole", pin, (h) => restoreWhole(client, h, attached.source, setProgress))}
        />
      )}
      {step === "running" && (
        <p role="status" className="text-base">
          {progress ? RESTORE_STEP_TEXTS[progress] : RESTORE_STEP_TEXTS.syncing}
        </p>
      )}
      {step === "result" && outcome && (
        <ResultStep
          outcome={outcome}
          onDone={() => {
            setPicks(NO_PICKS);
            void navigate({ to: "/settings/backup" });
          }}
        />
      )}
      <Dialog
        open={blocker.status === "blocked"}
        role="alertdialog"
        title="Leave without restoring?"
        text="What you picked is lost."
        onClose={() => blocker.reset?.()}
        footer={
          <>
            <button type="button" className="btn" onClick={() => blocker.reset?.()}>
              Stay
            </button>
            <button type="button" className="btn-danger" onClick={() => blocker.proceed?.()}>
              Leave
            </button>
          </>
        }
      />
    </div>
  );
}

function EntryList(p: { entries: BackupEntry[]; label: string; buildMigration?: number; onPick: (e: BackupEntry) => void }) {
  return (
    <table aria-label={p.label} className="w-full text-sm">
      <thead>
        <tr className="text-left text-muted">
          <th className="py-1 font-medium">Name</th>
          <th className="py-1 font-medium">Made</th>
          <th className="py-1 font-medium">Size</th>
          <th className="py-1 font-medium">Status</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {p.entries.map((e) => (
          <tr key={e.path || e.name} className="border-t border-line">
            <td className="py-1.5 break-all">{e.name}</td>
            <td className="py-1.5 whitespace-nowrap">{madeText(e.time)}</td>
            <td className="py-1.5 whitespace-nowrap">{sizeText(e.size)}</td>
            <td className="py-1.5 whitespace-nowrap">
              <StatusChip {...rowStatus(e, p.buildMigration)} />
            </td>
            <td className="py-1.5 text-right">
              <button type="button" className="btn" aria-label={`Open ${e.name}`} onClick={() => p.onPick(e)}>
                Open
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ChooseStep(p: {
  folder: string | null;
  usb: UsbDescriptor[];
  generation: number;
  onFile: () => void;
  onEntry: (e: BackupEntry) => void;
  onUsb: (drive: UsbDescriptor, e: BackupEntry) => void;
}) {
  const [local, setLocal] = useState<BackupEntry[] | null>(null);
  const buildMigration = useOpenMigration().data?.migration;
  const [drives, setDrives] = useState<{ drive: UsbDescriptor; entries: BackupEntry[] }[]>([]);
  useEffect(() => {
    if (p.folder === null) return;
    backupHost.list(p.folder).then(setLocal, () => setLocal([]));
  }, [p.folder, p.generation]);
  useEffect(() => {
    let live = true;
    void Promise.all(
      p.usb.map((drive) =>
        backupHost.usbList(drive).then(
          (entries) => ({ drive, entries }),
          () => ({ drive, entries: [] as BackupEntry[] }),
        ),
      ),
    ).then((found) => live && setDrives(found.filter((d) => d.entries.length > 0)));
    return () => {
      live = false;
    };
  }, [p.usb, p.generation]);
  return (
    <div className="flex flex-col gap-5">
      <section aria-labelledby="restore-file" className="flex flex-col gap-2">
        <h2 id="restore-file" className="text-base font-semibold">
          Restore from a backup file
        </h2>
        <div>
          <button type="button" className="btn" onClick={p.onFile}>
            Restore from a file
          </button>
        </div>
      </section>
      <section aria-labelledby="restore-local" className="flex flex-col gap-2">
        <h2 id="restore-local" className="text-base font-semibold">
          On this PC
        </h2>
        {local !== null &&
          (local.length === 0 ? (
            <p className="text-sm text-muted">No backups in this folder yet.</p>
          ) : (
            <EntryList entries={local} label="Backups on this PC" buildMigration={buildMigration} onPick={p.onEntry} />
          ))}
      </section>
      {drives.map(({ drive, entries }) => (
        <section key={drive.serial} aria-label={`From a USB drive: ${drive.label || "USB drive"}`} className="flex flex-col gap-2">
          <h2 className="text-base font-semibold">From a USB drive: {drive.label || "USB drive"}</h2>
          <EntryList
            entries={entries}
            label={`Backups on ${drive.label || "USB drive"}`}
            buildMigration={buildMigration}
            onPick={(e) => p.onUsb(drive, e)}
          />
        </section>
      ))}
    </div>
  );
}

function SummaryStep(p: { attached: Attached; syncs: boolean; onCompare: () => void; onWhole: () => void; onBack: () => void }) {
  const s = p.attached.summary;
  return (
    <section aria-labelledby="restore-summary" className="flex flex-col gap-3">
      <h2 id="restore-summary" className="text-base font-semibold">
        What is in this backup
      </h2>
      <p className="text-sm text-muted break-all">{p.attached.name}</p>
      {p.attached.failure !== null ? (
        <p role="alert" className="text-sm text-danger">
          {p.attached.failure}
        </p>
      ) : (
        s && (
          <>
            <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm">
              <dt className="text-muted">Shop</dt>
              <dd>{s.shopName}</dd>
              <dt className="text-muted">Made</dt>
              <dd>{s.madeAt === null ? "" : madeText(s.madeAt)}</dd>
            </dl>
            <table aria-label="What is in this backup" className="w-full text-sm">
              <thead>
                <tr className="text-left text-muted">
                  <th className="py-1 font-medium" />
                  <th className="py-1 text-right font-medium">In the backup</th>
                  <th className="py-1 text-right font-medium">Now</th>
                  <th className="py-1 pl-4 font-medium">Dates</th>
                </tr>
              </thead>
              <tbody>
                {s.kinds.map((k) => (
                  <tr key={k.kind} className="border-t border-line">
                    <td className="py-1">{k.label}</td>
                    <td className="py-1 text-right tabular-nums">{k.inBackup}</td>
                    <td className="py-1 text-right tabular-nums">{k.now}</td>
                    <td className="py-1 pl-4">{k.from === null ? "" : k.from === k.to ? k.from : `${k.from} – ${k.to}`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        )
      )}
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn" onClick={p.onBack}>
          Choose another backup
        </button>
        {s && (
          <button type="button" className="btn-primary" onClick={p.onCompare}>
            Compare with now
          </button>
        )}
        {s && !p.syncs && (
          <button type="button" className="btn" onClick={p.onWhole}>
            Restore everything from this file
          </button>
        )}
      </div>
    </section>
  );
}

function CompareStep(p: {
  generation: number;
  picks: PickState;
  onPicks: (next: PickState) => void;
  onBack: () => void;
  onNext: () => void;
}) {
  const [open, setOpen] = useState<string | null>(null);
  const picked = anyPicked(p.picks);
  return (
    <section aria-labelledby="restore-compare" className="flex flex-col gap-3">
      <h2 id="restore-compare" className="text-base font-semibold">
        Compare with now
      </h2>
      <ul className="flex flex-col divide-y divide-line rounded border border-line">
        {RESTORE_KINDS.map(([kind, label]) => (
          <KindRow
            key={kind}
            kind={kind}
            label={label}
            generation={p.generation}
            open={open === kind}
            onToggle={() => setOpen(open === kind ? null : kind)}
            picks={p.picks}
            onPicks={p.onPicks}
          />
        ))}
      </ul>
      {!picked && <p className="text-sm text-muted">{NOTHING_PICKED}</p>}
      <div className="flex gap-2">
        <button type="button" className="btn" onClick={p.onBack}>
          Back
        </button>
        <button type="button" className="btn-primary" disabled={!picked} onClick={p.onNext}>
          Next
        </button>
      </div>
    </section>
  );
}

function KindRow(p: {
  kind: string;
  label: string;
  generation: number;
  open: boolean;
  onToggle: () => void;
  picks: PickState;
  onPicks: (next: PickState) => void;
}) {
  const counts = useBackupCompare(p.kind, p.generation);
  const c = counts.data;
  const adds = p.picks.add[p.kind];
  const replaces = p.picks.replace[p.kind] ?? [];
  const pickedCount = (adds === "all" ? (c?.onlyBackup ?? 0) : (adds?.length ?? 0)) + replaces.length;
  return (
    <li className="flex flex-col gap-2 px-3 py-2">
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1">
        <button type="button" className="min-w-44 text-left font-medium" aria-expanded={p.open} onClick={p.onToggle}>
          {p.label}
        </button>
        {c && (
          <span className="text-sm text-muted">
            {GROUP_TEXTS.onlyBackup} {c.onlyBackup} · {GROUP_TEXTS.different} {c.different} · {GROUP_TEXTS.same} {c.same} ·{" "}
            {GROUP_TEXTS.onlyNow} {c.onlyNow}
          </span>
        )}
        {pickedCount > 0 && <span className="text-sm font-medium text-accent">{pickedCount} picked</span>}
      </div>
      {p.open && c && <KindRecords kind={p.kind} label={p.label} generation={p.generation} picks={p.picks} onPicks={p.onPicks} />}
    </li>
  );
}

function KindRecords(p: { kind: string; label: string; generation: number; picks: PickState; onPicks: (next: PickState) => void }) {
  const client = useDataClient();
  const [group, setGroup] = useState<Group>("onlyBackup");
  const [search, setSearch] = useState("");
  const [pair, setPair] = useState<{ backup: RecordView; now: RecordView | null } | null>(null);
  const [pairFailure, setPairFailure] = useState<string | null>(null);
  const records = useBackupRecords({ kind: p.kind, group, search, generation: p.generation });
  const rows = records.data?.pages.flatMap((page) => page.rows) ?? [];
  const adds = p.picks.add[p.kind];
  const replaces = p.picks.replace[p.kind] ?? [];
  const isPicked = (id: string) =>
    group === "onlyBackup" ? adds === "all" || (adds ?? []).includes(id) : replaces.includes(id);
  const setAdds = (next: "all" | string[]) => p.onPicks({ ...p.picks, add: { ...p.picks.add, [p.kind]: next } });
  const toggle = (id: string, on: boolean) => {
    if (group === "onlyBackup") {
      // Unticking one of "all" keeps the others shown so far.
      const base = adds === "all" ? rows.map((r) => r.id) : (adds ?? []);
      setAdds(on ? [...base.filter((x) => x !== id), id] : base.filter((x) => x !== id));
    } else {
      const next = on ? [...replaces.filter((x) => x !== id), id] : replaces.filter((x) => x !== id);
      p.onPicks({ ...p.picks, replace: { ...p.picks.replace, [p.kind]: next } });
    }
  };
  const canPick = group === "onlyBackup" || group === "different";
  async function view(id: string) {
    setPairFailure(null);
    try {
      setPair(await backupRecordPairQuery(client, p.kind, id));
    } catch (e) {
      setPairFailure(restoreFailureText(e));
    }
  }
  return (
    <div className="flex flex-col gap-2 pl-2">
      <RadioGroup
        label={`${p.label}: show`}
        value={group}
        onChange={(g) => setGroup(g as Group)}
        options={(Object.keys(GROUP_TEXTS) as Group[]).map((g) => ({ value: g, label: GROUP_TEXTS[g] }))}
      />
      <div className="flex flex-wrap items-end gap-2">
        <div className="w-72">
          <SearchField label={`Search ${p.label}`} value={search} onChange={setSearch} />
        </div>
        {group === "onlyBackup" && (
          <>
            <button type="button" className="btn" onClick={() => setAdds("all")}>
              Pick all
            </button>
            <button type="button" className="btn" onClick={() => setAdds([])}>
              Pick none
            </button>
          </>
        )}
      </div>
      {pairFailure && (
        <p role="alert" className="text-sm text-danger">
          {pairFailure}
        </p>
      )}
      <ul aria-label={`${p.label}: ${GROUP_TEXTS[group]}`} className="flex flex-col gap-1">
        {rows.map((r) => (
          <li key={r.id} className="flex items-center gap-3 text-sm">
            {canPick ? (
              <Checkbox label={r.label} checked={isPicked(r.id)} onChange={(on) => toggle(r.id, on)} />
            ) : (
              <span>{r.label}</span>
            )}
            <span className="text-muted">{r.sub}</span>
            <span className="text-muted">{r.date ?? ""}</span>
            {group !== "onlyNow" && (
              <button type="button" className="ml-auto text-accent underline" onClick={() => void view(r.id)}>
                View
              </button>
            )}
          </li>
        ))}
      </ul>
      {records.hasNextPage && (
        <div>
          <button type="button" className="btn" onClick={() => void records.fetchNextPage()}>
            Show more
          </button>
        </div>
      )}
      <Dialog open={pair !== null} title={p.label} onClose={() => setPair(null)}
        footer={<button type="button" className="btn" onClick={() => setPair(null)}>Close</button>}>
        {pair && (
          <table className="w-full text-sm">
            <thead>
              <tr className="text-left text-muted">
                <th className="py-1 font-medium" />
                <th className="py-1 font-medium">In the backup</th>
                <th className="py-1 font-medium">Here now</th>
              </tr>
            </thead>
            <tbody>
              {pair.backup.fields.map((f, i) => (
                <tr key={f.label} className="border-t border-line align-top">
                  <td className="py-1 pr-2 text-muted">{f.label}</td>
                  <td className="py-1 pr-2 break-all">{f.value}</td>
                  <td className="py-1 break-all">{pair.now?.fields[i]?.value ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Dialog>
    </div>
  );
}

function CountList(p: { rows: KindCount[] }) {
  return (
    <ul className="flex flex-col text-sm">
      {p.rows.map((r) => (
        <li key={r.kind + r.label}>
          {r.label}: {r.count}
        </li>
      ))}
    </ul>
  );
}

function PinBox(p: { value: string; error: string | null; onChange: (pin: string) => void }) {
  return (
    <div className="w-48">
      <DigitsField label="Your PIN" secret maxLength={6} value={p.value} error={p.error} onChange={p.onChange} />
    </div>
  );
}

function ConfirmStep(p: {
  picks: Picks;
  choices: Record<string, string>;
  onChoices: (next: Record<string, string>) => void;
  syncs: boolean;
  lockOn: boolean;
  onBack: () => void;
  onRestore: (pin: string) => Promise<string | null>;
}) {
  const client = useDataClient();
  const [preview, setPreview] = useState<RestorePreview | null>(null);
  const [previewFailure, setPreviewFailure] = useState<string | null>(null);
  const [conflictAt, setConflictAt] = useState(0);
  const [conflictsDone, setConflictsDone] = useState(false);
  const [pin, setPin] = useState("");
  const [pinText, setPinText] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const choicesKey = JSON.stringify(p.choices);
  useEffect(() => {
    restorePreviewQuery(client, p.picks, p.choices).then(setPreview, (e) => setPreviewFailure(restoreFailureText(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, choicesKey]);

  if (previewFailure) {
    return (
      <div className="flex flex-col gap-2">
        <p role="alert" className="text-sm text-danger">
          {previewFailure}
        </p>
        <div>
          <button type="button" className="btn" onClick={p.onBack}>
            Back
          </button>
        </div>
      </div>
    );
  }
  if (!preview) return null;

  const conflicts = preview.conflicts;
  if (!conflictsDone && conflicts.length > 0) {
    const at = Math.min(conflictAt, conflicts.length - 1);
    const c = conflicts[at];
    const finish = () => {
      const filled = { ...p.choices };
      for (const k of conflicts) if (!filled[k.key]) filled[k.key] = "skip";
      p.onChoices(filled);
      setConflictsDone(true);
    };
    return (
      <section aria-labelledby="restore-conflict" className="flex flex-col gap-3">
        <h2 id="restore-conflict" className="text-base font-semibold">
          Conflict {at + 1} / {conflicts.length}
        </h2>
        <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm">
          <dt className="text-muted">In the backup</dt>
          <dd>{c.theirs}</dd>
          <dt className="text-muted">Here now</dt>
          <dd>{c.ours}</dd>
        </dl>
        <RadioGroup
          label={c.label}
          orientation="vertical"
          value={p.choices[c.key] ?? "skip"}
          onChange={(choice) => p.onChoices({ ...p.choices, [c.key]: choice })}
          options={c.choices.map((choice) => ({ value: choice, label: CHOICE_TEXTS[choice] ?? choice }))}
        />
        <div className="flex gap-2">
          <button type="button" className="btn" onClick={() => (at === 0 ? p.onBack() : setConflictAt(at - 1))}>
            Back
          </button>
          <button type="button" className="btn" disabled={at + 1 >= conflicts.length} onClick={() => setConflictAt(at + 1)}>
            Next
          </button>
          <button type="button" className="btn-primary" onClick={finish}>
            Done
          </button>
        </div>
      </section>
    );
  }

  const nothing = preview.changes === 0;
  return (
    <section aria-labelledby="restore-confirm" className="flex flex-col gap-3">
      <h2 id="restore-confirm" className="text-base font-semibold">
        Restore the picked records
      </h2>
      {nothing ? <p className="text-sm">{NOTHING_PICKED}</p> : <CountList rows={preview.brings} />}
      {preview.alsoBrings.length > 0 && (
        <>
          <h3 className="text-sm font-semibold">This also brings back</h3>
          <CountList rows={preview.alsoBrings} />
        </>
      )}
      {preview.skippedForMissingParent.length + preview.skippedByConflict.length > 0 && (
        <>
          <h3 className="text-sm font-semibold">Skipped</h3>
          <CountList rows={[...preview.skippedForMissingParent, ...preview.skippedByConflict]} />
        </>
      )}
      {p.syncs && preview.changes > SYNC_SEND_LIMIT && (
        <p className="text-sm">
          {`Sent ${SYNC_SEND_LIMIT.toLocaleString("en-US")} of ${preview.changes.toLocaleString("en-US")} restored records; the rest go tomorrow.`}
        </p>
      )}
      <p className="text-sm">{SAFETY_SENTENCE}</p>
      {p.syncs && <p className="text-sm">{SYNC_SENTENCE}</p>}
      {p.lockOn && <PinBox value={pin} error={pinText} onChange={setPin} />}
      <div className="flex gap-2">
        <button type="button" className="btn" disabled={busy} onClick={p.onBack}>
          Back
        </button>
        <button
          type="button"
          className="btn-primary"
          disabled={busy || nothing || (p.lockOn && pin === "")}
          onClick={async () => {
            setBusy(true);
            setPinText(await p.onRestore(pin));
            setBusy(false);
          }}
        >
          Restore
        </button>
      </div>
    </section>
  );
}

function WholeStep(p: { lockOn: boolean; canRestore: boolean; onBack: () => void; onRestore: (pin: string) => Promise<string | null> }) {
  const [pin, setPin] = useState("");
  const [pinText, setPinText] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <section aria-labelledby="restore-whole" className="flex flex-col gap-3">
      <h2 id="restore-whole" className="text-base font-semibold">
        Restore everything from this file
      </h2>
      <p className="text-sm text-muted">Replaces all the data on this PC with the file. Only for a PC that does not sync.</p>
      <p className="text-sm">{SAFETY_SENTENCE}</p>
      {p.lockOn && <PinBox value={pin} error={pinText} onChange={setPin} />}
      <div className="flex gap-2">
        <button type="button" className="btn" disabled={busy} onClick={p.onBack}>
          Back
        </button>
        <button
          type="button"
          className="btn-danger"
          disabled={busy || !p.canRestore || (p.lockOn && pin === "")}
          onClick={async () => {
            setBusy(true);
            setPinText(await p.onRestore(pin));
            setBusy(false);
          }}
        >
          Restore
        </button>
      </div>
    </section>
  );
}

function ResultStep(p: { outcome: RestoreOutcome; onDone: () => void }) {
  const o = p.outcome;
  const [revealFailure, setRevealFailure] = useState<string | null>(null);
  async function reveal() {
    setRevealFailure(null);
    try {
      await backupHost.reveal(o.safetyCopy);
    } catch (e) {
      setRevealFailure(restoreFailureText(e));
    }
  }
  return (
    <section aria-labelledby="restore-result" className="flex flex-col gap-3">
      <h2 id="restore-result" className="text-base font-semibold">
        Restore finished
      </h2>
      <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm">
        <dt className="text-muted">Added back</dt>
        <dd>{sum(o.added)}</dd>
        <dt className="text-muted">Replaced</dt>
        <dd>{sum(o.replaced)}</dd>
        {o.skipped.map((s) => (
          <div key={s.kind + s.label} className="contents">
            <dt className="text-muted">Skipped</dt>
            <dd>
              {s.label}: {s.count}
            </dd>
          </div>
        ))}
        <dt className="text-muted">Pictures saved</dt>
        <dd>{o.pictures.saved}</dd>
        {o.pictures.failed > 0 && (
          <>
            <dt className="text-muted">Pictures that could not be saved</dt>
            <dd>{o.pictures.failed}</dd>
          </>
        )}
        {o.queued > 0 && (
          <>
            <dt className="text-muted">Records waiting to sync</dt>
            <dd>{o.queued}</dd>
          </>
        )}
        <dt className="text-muted">Safety copy</dt>
        <dd className="flex flex-wrap items-center gap-2">
          <span className="break-all">{o.safetyCopy}</span>
          <button type="button" className="btn" onClick={() => void reveal()}>
            Open folder
          </button>
        </dd>
      </dl>
      {revealFailure && (
        <p role="alert" className="text-sm text-danger">
          {revealFailure}
        </p>
      )}
      <div>
        <button type="button" className="btn-primary" onClick={p.onDone}>
          Done
        </button>
      </div>
    </section>
  );
}
