// The first meeting of a signed-in PC with its shop, driven by the sync status's setup:
// full-window screens on a layer over the layout below the title bar (another shop's records
// here; a staff PC taking the shop's records or waiting for them), the join dialog of an
// owner's PC whose shop already has records, and the notice of a setup that failed on an
// owner's PC.
import { useEffect, useState, type ReactNode } from "react";
import { useAccountSnapshot } from "../../services/account";
import { GateColumn, GateHero } from "../../shell/GateFrame";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Dialog, DialogLayerContext } from "../../shell/kit/Dialog";
import { clearNotice, showNotice } from "../../shell/notices";
import { showOutcome } from "./showOutcome";
import {
  backupBeforeJoin,
  useCancelJoin,
  useJoinShop,
  useSyncNow,
  useSyncStartFresh,
  useSyncStatus,
  type SyncStatus,
} from "./queries";
import { setupView, syncFailureOutcome, syncNowOutcome, syncText, type SetupView } from "./syncRules";

const NOTICE_ID = "sync-setup";

function Layer({ children }: { children: ReactNode }) {
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  return (
    <div className="dark gate-scene absolute inset-x-0 bottom-0 top-[2.125rem] z-30 flex flex-col">
      <DialogLayerContext.Provider value={layer}>{children}</DialogLayerContext.Provider>
      <div ref={setLayer} className="contents" />
    </div>
  );
}

const recordsText = (n: number) => (n === 1 ? "1 record" : `${n.toLocaleString()} records`);

// A local backup before this PC's records are replaced; `next` runs once it is made. A
// backup that fails is shown, and nothing is replaced.
function useBackupFirst(): [boolean, (next: () => void) => Promise<void>] {
  const [backingUp, setBackingUp] = useState(false);
  const backUpThen = async (next: () => void) => {
    setBackingUp(true);
    try {
      const made = await backupBeforeJoin();
      if (!made.ok) {
        showOutcome({ tone: "error", text: made.message });
        return;
      }
    } catch (e) {
      showOutcome(syncFailureOutcome(e, null, Date.now()));
      return;
    } finally {
      setBackingUp(false);
    }
    next();
  };
  return [backingUp, backUpThen];
}

function OtherShopScreen() {
  const startFresh = useSyncStartFresh();
  const [ask, setAsk] = useState(false);
  const [backingUp, backUpThen] = useBackupFirst();
  const busy = startFresh.isPending || backingUp;
  const fresh = () =>
    startFresh.mutate({}, { onError: (e) => showOutcome(syncFailureOutcome(e, null, Date.now())), onSettled: () => setAsk(false) });
  const backUpFirst = () => backUpThen(fresh);
  return (
    <GateColumn label={syncText("otherShopTitle")} hero={<GateHero title={syncText("otherShopTitle")} line={<p className="text-sm opacity-80">{syncText("otherShopText")}</p>} />}>
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void backUpFirst()}>
        Back up and start fresh
      </button>
      <button type="button" className="btn" disabled={busy} onClick={() => setAsk(true)}>
        Start fresh without a backup
      </button>
      <ConfirmDialog
        open={ask}
        title={syncText("startFreshTitle")}
        text={syncText("startFreshText")}
        confirmLabel="Start fresh"
        destructive
        busy={startFresh.isPending}
        onCancel={() => setAsk(false)}
        onConfirm={fresh}
      />
    </GateColumn>
  );
}

function StaffScreen({ view }: { view: Extract<SetupView, { screen: "staff" }> }) {
  const syncNow = useSyncNow();
  const again = (setup: boolean) =>
    syncNow.mutate(setup ? { setup: true } : {}, {
      onSuccess: (r) => showOutcome(syncNowOutcome(r, false)),
      onError: (e) => showOutcome(syncFailureOutcome(e, null, Date.now())),
    });
  const button = (label: string, setup: boolean) => (
    <button type="button" className="btn-primary" disabled={syncNow.isPending} onClick={() => again(setup)}>
      {syncNow.isPending ? syncText("running") : label}
    </button>
  );
  switch (view.state) {
    case "checking":
      return (
        <GateColumn busy label="Getting your shop ready" hero={<GateHero title="Getting your shop ready" line={<p className="text-sm opacity-80">Taking the shop's records. Keep the internet on.</p>} />} />
      );
    case "staffEmpty":
      return (
        <GateColumn label="The shop owner has not set up the shop yet" hero={<GateHero title="The shop owner has not set up the shop yet" line={<p className="text-sm opacity-80">{syncText("staffEmptyHelp")}</p>} />}>
          {button("Try again", true)}
        </GateColumn>
      );
    case "failed":
      return (
        <GateColumn label="Could not get the shop's records" hero={<GateHero title={`Could not get the shop's records. ${view.reason}`} />}>
          {button("Try again", true)}
        </GateColumn>
      );
    case "staffWaiting":
      return (
        <GateColumn label="Waiting for your details" hero={<GateHero title="Waiting for your details" line={<p className="text-sm opacity-80">{syncText("staffWaitingText")}</p>} />}>
          {button(syncText("syncNow"), false)}
        </GateColumn>
      );
  }
}

function JoinDialog({ shopRecords, ownRecords }: { shopRecords: number; ownRecords: number }) {
  const join = useJoinShop();
  const cancel = useCancelJoin();
  const [backingUp, backUpThen] = useBackupFirst();
  const busy = join.isPending || cancel.isPending || backingUp;
  const confirm = () =>
    backUpThen(() =>
      join.mutate({}, {
        onSuccess: (r) => showOutcome(syncNowOutcome(r, false)),
        onError: (e) => showOutcome(syncFailureOutcome(e, null, Date.now())),
      }),
    );
  return (
    <Dialog
      open
      title={syncText("joinTitle")}
      text={syncText("joinText", { count: recordsText(shopRecords) })}
      busy={busy}
      onClose={() => !busy && cancel.mutate({})}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={() => cancel.mutate({})}>
            Not now
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void confirm()}>
            {busy && !cancel.isPending ? syncText("running") : "Save backup and join"}
          </button>
        </>
      }
    >
      {ownRecords > 0 && (
        <p role="alert" className="rounded border border-amber-500 bg-amber-500/10 p-2 text-sm">
          {syncText("joinReplace", { count: ownRecords.toLocaleString() })}
        </p>
      )}
    </Dialog>
  );
}

function OwnerFailedNotice({ reason }: { reason: string | null }) {
  const syncNow = useSyncNow();
  useEffect(() => {
    if (reason === null) {
      clearNotice(NOTICE_ID);
      return;
    }
    showNotice({
      id: NOTICE_ID,
      tone: "warn",
      text: `${syncText("setupFailed")}: ${reason}`,
      action: {
        label: "Try again",
        run: () =>
          syncNow.mutateAsync({ setup: true }).then(
            (r) => showOutcome(syncNowOutcome(r, false)),
            (e: unknown) => showOutcome(syncFailureOutcome(e, null, Date.now())),
          ),
      },
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reason]);
  useEffect(() => () => clearNotice(NOTICE_ID), []);
  return null;
}

export function SyncSetup() {
  const status = useSyncStatus();
  const account = useAccountSnapshot();
  const staffPc = account?.shop?.role === "staff";
  const view = status.data ? setupView(status.data as SyncStatus, staffPc) : ({ screen: "none" } as const);
  return (
    <>
      <OwnerFailedNotice reason={view.screen === "ownerFailed" ? view.reason : null} />
      {view.screen === "otherShop" && (
        <Layer>
          <OtherShopScreen />
        </Layer>
      )}
      {view.screen === "staff" && (
        <Layer>
          <StaffScreen view={view} />
        </Layer>
      )}
      {view.screen === "ownerChecking" && (
        <Layer>
          <GateColumn busy label={syncText("checkingOwner")} hero={<GateHero title={syncText("checkingOwner")} />} />
        </Layer>
      )}
      {view.screen === "join" && <JoinDialog shopRecords={view.shopRecords} ownRecords={view.ownRecords} />}
    </>
  );
}
