// The updater in the title bar: the notice after the version (one message at a time, with
// "Dismiss", or the lasting needed-offline warning), and on the right the "Update ready"
// pill with its dialog and the "Check for updates" button. A build whose updater is off
// shows none of them. The updater is the page's own unless a test provides one.
import { LoaderCircle, RefreshCw } from "lucide-react";
import { createContext, useContext, useEffect, useState, useSyncExternalStore } from "react";
import {
  AMBER_AFTER_MS,
  checkNotice,
  dialogText,
  INSTALL_BUSY_MS,
  INSTALL_FAILED_TEXT,
  pageUpdater,
  PILL_COLOURS,
  PILL_TEXT_COLOUR,
  pillTone,
  readyText,
  shownNotice,
  type NoticeTone,
  type Updater,
  type UpdaterState,
} from "../services/updater";
import { runCloseTasks } from "./closeTasks";
import { Dialog } from "./kit/Dialog";

export const UpdaterContext = createContext<Updater | null>(null);

export function useUpdater(): Updater {
  return useContext(UpdaterContext) ?? pageUpdater();
}

function useUpdaterState(updater: Updater): UpdaterState {
  return useSyncExternalStore(updater.subscribe, () => updater.state);
}

const NOTICE_COLOURS: Record<NoticeTone, string> = { ok: "#7FD6A0", warn: "#F2C46B", info: "#A9BCFF" };

export function UpdaterNotice() {
  const updater = useUpdater();
  const state = useUpdaterState(updater);
  const notice = state.off ? null : shownNotice(state.notice, state.neededOffline);
  if (!notice) return null;
  return (
    <span
      role="status"
      data-tone={notice.tone}
      className="flex min-w-0 items-center gap-2 pl-2 pr-3"
      style={{ color: NOTICE_COLOURS[notice.tone] }}
    >
      {/* Two short lines fit the bar: the longest messages are read whole at 1024 pixels. */}
      <span className="line-clamp-2 text-[0.6875rem] leading-[0.8125rem]" title={notice.text}>
        {notice.text}
      </span>
      {!notice.lasting && (
        <button
          type="button"
          className="shrink-0 rounded px-1.5 text-[#eef0f7] underline-offset-2 hover:underline"
          onClick={() => updater.dismissNotice()}
        >
          Dismiss
        </button>
      )}
    </span>
  );
}

// The pill's colour, turning amber by itself when its moment comes.
function usePillTone(readySince: number) {
  const [now, setNow] = useState(() => Date.now());
  const tone = pillTone(readySince, now);
  useEffect(() => {
    if (tone === "amber") return;
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, readySince + AMBER_AFTER_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [readySince, tone]);
  return tone;
}

function UpdatePill({ version, readySince, onClick }: { version: string; readySince: number; onClick: () => void }) {
  const tone = usePillTone(readySince);
  return (
    <button
      type="button"
      data-tone={tone}
      title={readyText(version)}
      className="mx-1 rounded-full px-2.5 py-0.5 text-[0.6875rem] font-semibold"
      style={{ background: PILL_COLOURS[tone], color: PILL_TEXT_COLOUR }}
      onClick={onClick}
    >
      Update ready
    </button>
  );
}

export function UpdateDialog({ open, version, onClose }: { open: boolean; version: string; onClose: () => void }) {
  const updater = useUpdater();
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!busy) return;
    // The application is expected to be gone by then.
    const timer = setTimeout(() => setBusy(false), INSTALL_BUSY_MS);
    return () => clearTimeout(timer);
  }, [busy]);
  const refuse = (text: string) => {
    setBusy(false);
    onClose();
    updater.showNotice({ text, tone: "warn" });
  };
  const updateNow = async () => {
    setBusy(true);
    // A form with unsaved work stops the update before anything closes for it.
    const held = updater.holds.first();
    if (held !== null) return refuse(held);
    await runCloseTasks();
    const answer = await updater.installNow();
    if (answer === "installing") return;
    refuse(answer === "not-ready" ? INSTALL_FAILED_TEXT : answer.held);
  };
  return (
    <Dialog
      open={open}
      title="Update ready"
      text={dialogText(version)}
      busy={busy}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onClose}>
            Later
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void updateNow()}>
            {busy ? "Updating..." : "Update now"}
          </button>
        </>
      }
    />
  );
}

function CheckForUpdates({ running }: { running: boolean }) {
  const updater = useUpdater();
  const [asked, setAsked] = useState(false);
  const busy = running || asked;
  const label = busy ? "Checking for updates" : "Check for updates";
  const check = async () => {
    setAsked(true);
    try {
      const answer = await updater.checkNow();
      const status = updater.state.status;
      updater.showNotice(checkNotice(answer, status.kind === "ready" ? status.version : null));
    } finally {
      setAsked(false);
    }
  };
  const Icon = busy ? LoaderCircle : RefreshCw;
  return (
    <button
      type="button"
      className="mx-1 inline-flex size-6 items-center justify-center rounded-full hover:bg-white/10 disabled:opacity-60"
      aria-label={label}
      title={label}
      disabled={busy}
      onClick={() => void check()}
    >
      <Icon className={busy ? "size-3.5 animate-spin" : "size-3.5"} aria-hidden />
    </button>
  );
}

export function UpdaterButtons() {
  const updater = useUpdater();
  const state = useUpdaterState(updater);
  const [dialogOpen, setDialogOpen] = useState(false);
  if (state.off) return null;
  const status = state.status;
  // The dialog stays up while the install it started runs.
  const version = status.kind === "ready" || status.kind === "installing" ? status.version : null;
  const openDialog = () => {
    const held = updater.holds.first();
    if (held !== null) updater.showNotice({ text: held, tone: "warn" });
    else setDialogOpen(true);
  };
  return (
    <>
      {status.kind === "ready" && (
        <UpdatePill version={status.version} readySince={status.readySince} onClick={openDialog} />
      )}
      <CheckForUpdates running={status.kind === "checking" || status.kind === "downloading"} />
      {version !== null && <UpdateDialog open={dialogOpen} version={version} onClose={() => setDialogOpen(false)} />}
    </>
  );
}
