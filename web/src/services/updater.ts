// The page's updater: when to look for a new release, downloading it in the background,
// installing it only when the user agrees and no form holds unsaved work, and the required
// update at start, before the shop's data opens. The host's UpdaterService does the network,
// the signature check and the install; this module decides.
//
// One status for the page, observable: idle, checking, downloading, ready (kept until the
// user installs), installing. Beside it the needed-offline flag (a required update could not
// be installed), whether this build's updater is off ("updater.off": then nothing is shown
// and nothing scheduled), and the title bar's one notice. Everything runs on the page's
// single thread; checks never overlap.
import { appVersion } from "./windowControls";
import { createHostUpdaterService } from "./updaterHost";
import type { DownloadEvent, FoundUpdate, UpdaterService } from "./updaterService";

export const FIRST_CHECK_MS = 30_000;
export const CHECK_EVERY_MS = 14_400_000;
export const CHECK_TIMEOUT_MS = 30_000;
export const DOWNLOAD_TIMEOUT_MS = 600_000;
export const START_WAIT_MS = 15_000;
export const MAX_START_WAIT_MS = 30_000;
export const AMBER_AFTER_MS = 259_200_000;
export const INSTALL_BUSY_MS = 10_000;

export const UPDATE_HOLD_TEXT = "Save or close the open form first, then update.";
export const INSTALL_FAILED_TEXT = "The update could not finish installing. It will try again on its own.";
export const NEEDED_OFFLINE_TEXT = "This PC needs an update. Connect it to the internet so it can update.";

export type UpdaterStatus =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "downloading"; version: string; downloaded: number; total: number | null }
  | { kind: "ready"; version: string; readySince: number }
  | { kind: "installing"; version: string };

export type CheckAnswer = "ready" | "up-to-date" | "busy" | "check-failed" | "download-failed";
// "installing", "not-ready", or the text of the hold that stopped the install.
export type InstallAnswer = "installing" | "not-ready" | { held: string };
export type StartAnswer = "installing" | "needed-offline" | "none";

export type NoticeTone = "ok" | "warn" | "info";
export interface TitleBarNotice {
  text: string;
  tone: NoticeTone;
  // The needed-offline warning stays until an update succeeds: no "Dismiss".
  lasting?: boolean;
}

// ---- Rules -------------------------------------------------------------------------------

// major.minor.patch of decimal digits, or null: two parts or a pre-release suffix are
// unreadable, not older or newer.
export function parseVersion(text: unknown): [bigint, bigint, bigint] | null {
  if (typeof text !== "string") return null;
  const m = /^(\d+)\.(\d+)\.(\d+)$/.exec(text);
  return m ? [BigInt(m[1]), BigInt(m[2]), BigInt(m[3])] : null;
}

// Whether `running` is older than `minimum`; false when either is unreadable.
export function isOlder(running: unknown, minimum: unknown): boolean {
  const a = parseVersion(running);
  const b = parseVersion(minimum);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}

// A release found at start must be installed before anything else when the manifest's
// `minimumVersion` is newer than the running version.
export function isRequired(running: string | null, manifest: Record<string, unknown>): boolean {
  return isOlder(running, manifest.minimumVersion);
}

// The status after a download event: "Started" gives the length, "Progress" adds its chunk.
export function afterDownloadEvent(status: UpdaterStatus, event: DownloadEvent): UpdaterStatus {
  if (status.kind !== "downloading") return status;
  if (event.event === "Started") return { ...status, total: event.data.contentLength };
  if (event.event === "Progress") return { ...status, downloaded: status.downloaded + event.data.chunkLength };
  return status;
}

export type PillTone = "green" | "amber";
export const PILL_COLOURS: Record<PillTone, string> = { green: "#7FD6A0", amber: "#F2C46B" };
export const PILL_TEXT_COLOUR = "#0B1038";

export function pillTone(readySince: number, now: number): PillTone {
  return now >= readySince + AMBER_AFTER_MS ? "amber" : "green";
}

export function readyText(version: string | null | undefined): string {
  return version ? `VORN POS ${version} is ready to install.` : "Update ready";
}

export function dialogText(version: string): string {
  return `VORN POS ${version} is ready. It closes for about a minute and opens again on its own. Your work is kept.`;
}

// The title-bar notice that answers "Check for updates".
export function checkNotice(answer: CheckAnswer, version: string | null): TitleBarNotice {
  switch (answer) {
    case "ready":
      return { text: readyText(version), tone: "ok" };
    case "up-to-date":
      return { text: "VORN POS is up to date.", tone: "ok" };
    case "check-failed":
      return { text: "Could not check for updates. Check the internet connection and try again.", tone: "warn" };
    case "busy":
      return { text: "Still checking for updates.", tone: "info" };
    case "download-failed":
      return {
        text: "An update was found, but it could not finish downloading. It will try again on its own.",
        tone: "warn",
      };
  }
}

// What the title bar shows: the last message, else the needed-offline warning.
export function shownNotice(notice: TitleBarNotice | null, neededOffline: boolean): TitleBarNotice | null {
  if (notice) return notice;
  return neededOffline ? { text: NEEDED_OFFLINE_TEXT, tone: "warn", lasting: true } : null;
}

// ---- Update holds ----------------------------------------------------------------------

// One text per open form with unsaved changes; while any is held the update is not installed.
export interface UpdateHolds {
  // Registers a hold; the function given back removes it.
  add(text?: string): () => void;
  first(): string | null;
}

export function createUpdateHolds(): UpdateHolds {
  let list: { text: string }[] = [];
  return {
    add(text = UPDATE_HOLD_TEXT) {
      const entry = { text };
      list = [...list, entry];
      return () => {
        list = list.filter((e) => e !== entry);
      };
    },
    first: () => list[0]?.text ?? null,
  };
}

// The page's one list: forms register here.
export const updateHolds: UpdateHolds = createUpdateHolds();

// ---- Visible time ------------------------------------------------------------------------

export interface Visibility {
  visible(): boolean;
  subscribe(changed: () => void): () => void;
}

export const pageVisibility: Visibility = {
  visible: () => document.visibilityState !== "hidden",
  subscribe(changed) {
    document.addEventListener("visibilitychange", changed);
    return () => document.removeEventListener("visibilitychange", changed);
  },
};

// ---- The status machine ------------------------------------------------------------------

export interface UpdaterState {
  status: UpdaterStatus;
  neededOffline: boolean;
  // This build has no update key: no pill, no check button, nothing scheduled.
  off: boolean;
  notice: TitleBarNotice | null;
}

export interface Updater {
  readonly state: UpdaterState;
  subscribe(listener: () => void): () => void;
  checkNow(): Promise<CheckAnswer>;
  installNow(): Promise<InstallAnswer>;
  requiredAtStart(waitMs: number): Promise<StartAnswer>;
  // The start-up gate stopped waiting: whatever the required update fetches later is let go.
  giveUpStart(): void;
  // Starts the periodic checks in visible time; the function given back stops them. Only
  // one schedule exists at a time.
  startPeriodic(visibility?: Visibility): () => void;
  showNotice(notice: TitleBarNotice): void;
  dismissNotice(): void;
  readonly holds: UpdateHolds;
}

export interface UpdaterDeps {
  service: UpdaterService;
  runningVersion: () => Promise<string | null>;
  holds?: UpdateHolds;
  now?: () => number;
}

class TimedOut extends Error {
  constructor() {
    super("The updater's service did not answer in time");
  }
}

const IDLE: UpdaterStatus = { kind: "idle" };

const isOff = (e: unknown) => (e as { code?: unknown } | null)?.code === "updater.off";

export function createUpdater(deps: UpdaterDeps): Updater {
  const { service, runningVersion } = deps;
  const holds = deps.holds ?? createUpdateHolds();
  const now = deps.now ?? (() => Date.now());
  let state: UpdaterState = { status: IDLE, neededOffline: false, off: false, notice: null };
  let handle: FoundUpdate | null = null;
  let givenUp = false;
  let stopSchedule: (() => void) | null = null;
  const listeners = new Set<() => void>();

  const publish = (next: Partial<UpdaterState>) => {
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  };
  const setStatus = (status: UpdaterStatus) => publish({ status });

  const release = (rid: number) =>
    void service.close(rid).catch((e: unknown) => console.warn("An update handle could not be released:", e));

  // Races a call of the service against a page-side timer; a result that comes after the
  // timer won is handed to `late` (to release what it holds).
  const limited = <T>(call: Promise<T>, ms: number, late: (value: T) => void = () => undefined): Promise<T> => {
    let timedOut = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        timedOut = true;
        reject(new TimedOut());
      }, ms);
    });
    call.then(
      (value) => timedOut && late(value),
      () => undefined,
    );
    return Promise.race([call, timeout]).finally(() => clearTimeout(timer));
  };

  const noteFailure = (e: unknown) => {
    if (isOff(e)) {
      publish({ off: true });
      stopSchedule?.();
    } else {
      console.warn("The update check failed:", e);
    }
  };

  const check = (ms: number) =>
    limited(service.check(ms), ms, (late) => {
      if (late) release(late.rid);
    });

  // Downloads a found release, counting its events while the download call lasts.
  const download = async (found: FoundUpdate): Promise<boolean> => {
    setStatus({ kind: "downloading", version: found.version, downloaded: 0, total: null });
    let ended = false;
    const onEvent = (event: DownloadEvent) => {
      if (!ended) setStatus(afterDownloadEvent(state.status, event));
    };
    try {
      await limited(service.download(found.rid, onEvent, DOWNLOAD_TIMEOUT_MS), DOWNLOAD_TIMEOUT_MS);
      return true;
    } catch (e) {
      console.warn("The update could not be downloaded:", e);
      return false;
    } finally {
      ended = true;
    }
  };

  // After a successful install: the host closes and starts the installed program.
  const restart = () =>
    void service.restart().catch((e: unknown) => console.error("The application could not restart:", e));

  const updater: Updater = {
    get state() {
      return state;
    },
    holds,
    subscribe(listener) {
      const entry = () => listener();
      listeners.add(entry);
      return () => listeners.delete(entry);
    },

    async checkNow() {
      if (state.status.kind === "ready") return "ready";
      if (state.status.kind !== "idle") return "busy";
      setStatus({ kind: "checking" });
      let found: FoundUpdate | null;
      try {
        found = await check(CHECK_TIMEOUT_MS);
      } catch (e) {
        noteFailure(e);
        setStatus(IDLE);
        return "check-failed";
      }
      if (!found) {
        setStatus(IDLE);
        return "up-to-date";
      }
      if (!(await download(found))) {
        release(found.rid);
        setStatus(IDLE);
        return "download-failed";
      }
      handle = found;
      publish({ neededOffline: false, status: { kind: "ready", version: found.version, readySince: now() } });
      return "ready";
    },

    async installNow() {
      const ready = state.status;
      if (ready.kind !== "ready" || !handle) return "not-ready";
      const held = holds.first();
      if (held !== null) return { held };
      setStatus({ kind: "installing", version: ready.version });
      // A form that registers a hold in reaction to the new status can do so first.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const heldNow = holds.first();
      if (heldNow !== null) {
        setStatus(ready);
        return { held: heldNow };
      }
      const kept = handle;
      handle = null;
      try {
        await service.install(kept.rid);
      } catch (e) {
        console.warn("The update could not be installed:", e);
        release(kept.rid);
        setStatus(IDLE);
        return "not-ready";
      }
      restart();
      return "installing";
    },

    async requiredAtStart(waitMs) {
      if (state.status.kind !== "idle") return "none";
      const wait = Math.min(waitMs, MAX_START_WAIT_MS);
      setStatus({ kind: "checking" });
      let found: FoundUpdate | null;
      try {
        found = await check(wait);
      } catch (e) {
        noteFailure(e);
        setStatus(IDLE);
        return "none";
      }
      const letGo = (): StartAnswer => {
        if (found) release(found.rid);
        setStatus(IDLE);
        return "none";
      };
      if (givenUp || !found) return letGo();
      const running = await runningVersion().catch(() => null);
      if (givenUp || !isRequired(running, found.rawJson)) return letGo();
      const downloaded = await download(found);
      if (givenUp) return letGo();
      const neededOffline = (): StartAnswer => {
        release(found.rid);
        publish({ neededOffline: true, status: IDLE });
        return "needed-offline";
      };
      if (!downloaded) return neededOffline();
      setStatus({ kind: "installing", version: found.version });
      try {
        await service.install(found.rid);
      } catch (e) {
        console.warn("The required update could not be installed:", e);
        return neededOffline();
      }
      restart();
      return "installing";
    },

    giveUpStart() {
      givenUp = true;
    },

    startPeriodic(visibility = pageVisibility) {
      stopSchedule?.();
      let stopped = false;
      let remaining = FIRST_CHECK_MS;
      let timer: ReturnType<typeof setTimeout> | null = null;
      let armedAt = 0;
      let running = false;

      const arm = () => {
        if (stopped || running || timer !== null || !visibility.visible()) return;
        armedAt = now();
        timer = setTimeout(() => void fire(), remaining);
      };
      const fire = async () => {
        timer = null;
        // A timer that fires while the page is hidden runs its check once the page shows.
        if (!visibility.visible()) {
          remaining = 0;
          return;
        }
        running = true;
        try {
          await updater.checkNow();
        } finally {
          running = false;
        }
        remaining = CHECK_EVERY_MS;
        arm();
      };
      const unsubscribe = visibility.subscribe(() => {
        if (visibility.visible()) {
          arm();
        } else if (timer !== null) {
          clearTimeout(timer);
          timer = null;
          remaining = Math.max(0, remaining - (now() - armedAt));
        }
      });
      const stop = () => {
        stopped = true;
        if (timer !== null) clearTimeout(timer);
        timer = null;
        unsubscribe();
        if (stopSchedule === stop) stopSchedule = null;
      };
      stopSchedule = stop;
      if (state.off) stop();
      else arm();
      return stop;
    },

    showNotice(notice) {
      publish({ notice });
    },
    dismissNotice() {
      publish({ notice: null });
    },
  };
  return updater;
}

// ---- The start-up gate -------------------------------------------------------------------

// Runs once per page load before the application's screens show: the required update at
// start, within START_WAIT_MS while it is still asking; a required update that is already
// downloading keeps the gate closed until it is installed or fails. Opening the gate starts
// the periodic checks, then calls `open`.
export function runStartGate(updater: Updater, open: () => void, visibility?: Visibility): void {
  let opened = false;
  const openGate = () => {
    if (opened) return;
    opened = true;
    clearTimeout(timer);
    updater.startPeriodic(visibility);
    open();
  };
  const timer = setTimeout(() => {
    if (updater.state.status.kind !== "checking") return;
    updater.giveUpStart();
    openGate();
  }, START_WAIT_MS);
  void updater.requiredAtStart(START_WAIT_MS).then(openGate, (e: unknown) => {
    console.error("The required update could not be looked for:", e);
    openGate();
  });
}

// ---- The page's updater ------------------------------------------------------------------

let page: Updater | null = null;

// Made on first use, over the host's updater service.
export function pageUpdater(): Updater {
  page ??= createUpdater({ service: createHostUpdaterService(), runningVersion: appVersion, holds: updateHolds });
  return page;
}
