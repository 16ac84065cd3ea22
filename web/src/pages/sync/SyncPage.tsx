// /settings/sync, "Online Sync": what sync is, the account it runs as, and in a shop the
// status lines; users with settings.manage also get its buttons (the worker refuses the
// commands to everyone else).
import { useState, type ReactNode } from "react";
import { showOutcome } from "./showOutcome";
import { useAccountSnapshot } from "../../services/account";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { useAccess } from "../../shell/StaffSession";
import { usePageKey } from "../../shell/useShortcut";
import { freshLimit, useStorageState, useSyncNow, useSyncStatus, useTurnOffSync } from "./queries";
import { syncErrorText, syncFailureOutcome, syncNowOutcome, syncText, whenText } from "./syncRules";

function Line({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5 border-b border-line py-2 last:border-b-0 sm:flex-row sm:gap-4">
      <dt className="shrink-0 text-sm text-muted sm:w-48">{label}</dt>
      <dd className="min-w-0 break-words text-sm">{children}</dd>
    </div>
  );
}

export default function SyncPage() {
  const access = useAccess();
  const account = useAccountSnapshot();
  const status = useSyncStatus();
  const storage = useStorageState();
  const syncNow = useSyncNow();
  const turnOff = useTurnOffSync();
  const [askOff, setAskOff] = useState(false);
  const s = status.data;
  const manage = access.can("settings.manage");
  const on = !!s && s.inShop && !s.paused;

  const run = (args: { setup?: boolean }) => {
    if (syncNow.isPending) return;
    syncNow.mutate(args, {
      onSuccess: (result) => showOutcome(syncNowOutcome(result, true)),
      onError: (e) => void freshLimit(status.refetch).then((reset) => showOutcome(syncFailureOutcome(e, reset, Date.now()))),
    });
  };
  // F5 syncs here instead of reloading the page.
  usePageKey("F5", () => run({}), { inFields: true, enabled: manage && on });

  const running = syncNow.isPending || s?.phase === "running";
  const limitOpen = s?.limitReset != null && s.limitReset > Date.now();
  const signedIn = account?.account ?? null;

  return (
    <section aria-label="Online Sync" className="mx-auto flex max-w-3xl flex-col gap-4 p-4">
      <p className="text-sm">{syncText("intro")}</p>
      <p className="break-words text-sm text-muted">
        {signedIn ? syncText("account", { email: signedIn.email }) : syncText("noAccount")}
      </p>
      {status.isError && <p role="alert" className="text-sm text-danger">{syncErrorText(null)}</p>}
      {s && !s.inShop && <p className="text-sm">{syncText("notInShop")}</p>}
      {s && s.inShop && (
        <section aria-label="Sync status" className="rounded-lg border border-line bg-panel px-3">
          <dl>
            <Line label="Sync">
              <span className="font-medium">{on ? syncText("on") : syncText("off")}</span>
              <span className="block text-muted">{on ? syncText("onLine") : syncText("offLine")}</span>
            </Line>
            <Line label="Last sync">
              {running ? syncText("running") : s.lastSync !== null ? whenText(s.lastSync) : "Never"}
            </Line>
            <Line label="Changes here">
              {s.pending === 0 ? "All sent" : s.pending === 1 ? "1 change waits to be sent" : `${s.pending} changes wait to be sent`}
            </Line>
            <Line label="Invoice numbers">
              {s.series === "" ? `${s.seriesExample} (main PC)` : `${s.seriesExample} (series ${s.series})`}
            </Line>
            <Line label="Live updates">{s.live ? "On" : "Off"}</Line>
            <Line label="Storage">
              {storage.data?.persisted === false ? "Best effort" : "Kept on this PC"}
            </Line>
            {limitOpen ? (
              <Line label="Daily limit">{syncErrorText("daily_limit", s.limitReset)}</Line>
            ) : (
              s.error !== null && <Line label="Last failure">{syncErrorText(s.error, s.limitReset)}</Line>
            )}
            <Line label="Not applied">
              {s.conflicts === 0
                ? "Every change from other devices was applied"
                : s.conflicts === 1
                  ? "1 change from other devices could not be applied"
                  : `${s.conflicts} changes from other devices could not be applied`}
            </Line>
          </dl>
        </section>
      )}
      {manage && s && (
        <div className="flex flex-wrap gap-2">
          {on && (
            <>
              <button type="button" className="btn-primary" disabled={running} onClick={() => run({})}>
                {running ? syncText("running") : syncText("syncNow")}
              </button>
              <button type="button" className="btn" disabled={turnOff.isPending} onClick={() => setAskOff(true)}>
                Turn off
              </button>
            </>
          )}
          {s.approved && !on && (
            <button type="button" className="btn-primary" disabled={running} onClick={() => run({ setup: true })}>
              Turn on online sync
            </button>
          )}
        </div>
      )}
      <ConfirmDialog
        open={askOff}
        title={syncText("turnOffTitle")}
        text={syncText("turnOffText")}
        confirmLabel="Turn off"
        busy={turnOff.isPending}
        onCancel={() => setAskOff(false)}
        onConfirm={() =>
          turnOff.mutate({}, {
            onSuccess: () => setAskOff(false),
            onError: (e) => {
              setAskOff(false);
              showOutcome(syncFailureOutcome(e, null, Date.now()));
            },
          })
        }
      />
    </section>
  );
}
