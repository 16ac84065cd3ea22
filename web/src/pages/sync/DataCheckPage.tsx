// /settings/data-check, "Data Check": every kind of record with this PC's count beside the
// shop's online count, in groups, with a summary; "Sync now" and, when something differs,
// "Fix" (read the whole shop again); both count again afterwards. A row opens its list page
// when the user may see it.
import { useRouter } from "@tanstack/react-router";
import { useContext, useEffect, useMemo } from "react";
import { errorText } from "../../strings/messages";
import { needOfPath, patternMatches } from "../../shell/routes/routeNeeds";
import { RouteTableContext } from "../../shell/routes/routeTableContext";
import { useAccess } from "../../shell/StaffSession";
import { showOutcome } from "./showOutcome";
import { freshLimit, useDataCheck, useRefetchAll, useSyncNow, useSyncStatus } from "./queries";
import {
  checkRows,
  checkSummary,
  summaryText,
  syncFailureOutcome,
  syncNowOutcome,
  syncText,
  type CheckAnswer,
  type CheckRow,
} from "./syncRules";

function Count({ n }: { n: number | null }) {
  return <span className="tabular-nums">{n === null ? "—" : n.toLocaleString()}</span>;
}

export default function DataCheckPage() {
  const access = useAccess();
  const router = useRouter();
  const table = useContext(RouteTableContext);
  const status = useSyncStatus();
  const check = useDataCheck();
  const syncNow = useSyncNow();
  const refetch = useRefetchAll();
  const s = status.data;
  const syncOn = !!s && s.inShop && !s.paused;
  // The worker runs the sync commands for settings.manage only; others see the counts.
  const manage = access.can("settings.manage");

  const count = () => check.mutate({});
  useEffect(count, []); // eslint-disable-line react-hooks/exhaustive-deps

  const answer = (check.data as CheckAnswer | undefined) ?? null;
  const groups = useMemo(() => (answer ? checkRows(answer, syncOn) : []), [answer, syncOn]);
  const rows = groups.flatMap((g) => g.rows);
  const summary = checkSummary(check.isPending ? null : answer, syncOn, rows);
  const busy = check.isPending || syncNow.isPending || refetch.isPending;

  // A row opens its list page when that page is built and the user may open it.
  const opens = (r: CheckRow) =>
    r.route !== null &&
    table !== null &&
    table.routes.some((p) => patternMatches(p.path, r.route!)) &&
    access.allows(needOfPath(r.route, table));

  const runThenCount = (which: "sync" | "fix") => {
    const done = {
      onSuccess: (result: unknown) => {
        showOutcome(syncNowOutcome(result, false));
        count();
      },
      onError: (e: Error) => {
        void freshLimit(status.refetch).then((reset) => showOutcome(syncFailureOutcome(e, reset, Date.now())));
        count();
      },
    };
    if (which === "sync") syncNow.mutate({}, done);
    else refetch.mutate({}, done);
  };

  return (
    <section aria-label="Data Check" className="mx-auto flex max-w-3xl flex-col gap-4 p-4">
      <div className="flex flex-wrap items-center gap-3">
        <p role="status" className="min-w-0 flex-1 break-words text-sm font-medium">
          {check.isError ? errorText(check.error) : summaryText(summary)}
        </p>
        {manage && syncOn && (
          <button type="button" className="btn" disabled={busy} onClick={() => runThenCount("sync")}>
            {syncNow.isPending ? syncText("running") : syncText("syncNow")}
          </button>
        )}
        {manage && summary.kind === "differ" && (
          <button type="button" className="btn-primary" disabled={busy} onClick={() => runThenCount("fix")}>
            Fix
          </button>
        )}
      </div>
      {groups.map((g) => (
        <section key={g.title} aria-label={g.title} className="rounded-lg border border-line bg-panel">
          <table className="w-full table-fixed text-sm">
            <caption className="px-3 pt-2 text-left font-semibold">{g.title}</caption>
            <thead>
              <tr className="text-xs text-muted">
                <th scope="col" className="px-3 py-1 text-left font-medium">Records</th>
                <th scope="col" className="w-28 px-3 py-1 text-right font-medium">This PC</th>
                <th scope="col" className="w-28 px-3 py-1 text-right font-medium">Online</th>
              </tr>
            </thead>
            <tbody>
              {g.rows.map((r) => (
                <tr key={r.key} data-differs={r.differs || undefined} className={`border-t border-line ${r.differs ? "bg-amber-500/10" : ""}`}>
                  <th scope="row" className="truncate px-3 py-1.5 text-left font-normal">
                    {opens(r) ? (
                      <button type="button" className="link-btn" onClick={() => void router.navigate({ to: r.route! })}>
                        {r.label}
                      </button>
                    ) : (
                      r.label
                    )}
                    {r.differs && <span className="ml-2 text-xs font-medium text-danger">Differs</span>}
                  </th>
                  <td className="px-3 py-1.5 text-right">
                    <Count n={r.here} />
                  </td>
                  <td className="px-3 py-1.5 text-right">
                    <Count n={r.online} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      ))}
    </section>
  );
}
