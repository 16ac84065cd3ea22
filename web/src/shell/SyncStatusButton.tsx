// The title bar's sync status: where this PC stands in the shop's sync, as one icon and a
// label; a click syncs now. Users without settings.manage see the status only (the worker
// would refuse them the sync). Drawn once the data is open and the staff session known.
import { AlertTriangle, Cloud, CloudOff, RefreshCw } from "lucide-react";
import { useDataClientIfOpen } from "../data/queryCacheHooks";
import { freshLimit, useSyncNow, useSyncStatus } from "../pages/sync/queries";
import { showOutcome as show } from "../pages/sync/showOutcome";
import { statusButton, syncFailureOutcome, syncNowOutcome, type ButtonState } from "../pages/sync/syncRules";
import { useAccess, useStaffSession } from "./StaffSession";

const ICONS: Record<ButtonState, typeof Cloud> = { syncing: RefreshCw, error: AlertTriangle, off: CloudOff, idle: Cloud };

function StatusButton() {
  const access = useAccess();
  const status = useSyncStatus();
  const syncNow = useSyncNow();
  const s = status.data;
  if (!s) return null;
  const shown = statusButton(syncNow.isPending ? { ...s, phase: "running" } : s);
  const Icon = ICONS[shown.state];
  const body = (
    <>
      <Icon className={`size-4 shrink-0 ${shown.state === "syncing" ? "animate-spin" : ""} ${shown.state === "error" ? "text-amber-400" : ""}`} aria-hidden />
      <span className="hidden min-w-0 max-w-64 truncate xl:inline">{shown.label}</span>
    </>
  );
  const look = "inline-flex h-[2.125rem] min-w-0 max-w-72 items-center gap-1.5 px-2";
  if (!access.can("settings.manage")) {
    return (
      <span role="status" data-sync-state={shown.state} aria-label={shown.label} title={shown.label} className={look}>
        {body}
      </span>
    );
  }
  const click = () => {
    if (syncNow.isPending) return;
    syncNow.mutate(
      {},
      {
        onSuccess: (result) => show(syncNowOutcome(result, false)),
        onError: (e) => void freshLimit(status.refetch).then((reset) => show(syncFailureOutcome(e, reset, Date.now()))),
      },
    );
  };
  return (
    <button
      type="button"
      data-sync-state={shown.state}
      aria-label={shown.label}
      title={shown.label}
      className={`${look} hover:bg-white/10`}
      onClick={click}
    >
      {body}
    </button>
  );
}

export function SyncStatusButton() {
  const client = useDataClientIfOpen();
  const session = useStaffSession();
  if (!client || !session) return null;
  return <StatusButton />;
}
