// The data gate: while the database is not open, one full-window screen per phase with its
// text and the choices the user has.
import { LoaderCircle, RefreshCw, Upload } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";
import type { DataClient } from "../../data/dataClient";
import type { PhaseRecord } from "../../data/dataClientMessages";
import { GateColumn, GateHero } from "../GateFrame";
import { ConfirmDialog } from "../kit/ConfirmDialog";
import { restoreAction, subscribeRestoreAction } from "./restoreAction";

export const OPENING_TEXT_AFTER_MS = 300;

type GatePhase = Exclude<PhaseRecord["phase"], "open">;

export const GATE_TEXTS: Record<Exclude<GatePhase, "storageError">, string> = {
  opening: "Opening your data",
  migrating: "Updating your data for this version of VORN POS",
  recovering: "Restoring your data from the safety copy",
  newer: "Your data was made by a newer VORN POS. Update this PC, then open VORN POS again.",
  noCopy:
    "VORN POS could not find its data on this PC, and no safety copy could be used. A shop that syncs brings its records back on the first sync.",
  damaged:
    "VORN POS found its data on this PC damaged, and could not keep a copy of it for support. Nothing has been changed yet.",
};

const BUSY: ReadonlySet<GatePhase> = new Set(["opening", "migrating", "recovering"]);

type Confirming = "startEmpty" | "recoverAnyway" | null;

export function DataGate({ phase, client }: { phase: Exclude<PhaseRecord, { phase: "open" }>; client: DataClient }) {
  const [shownLongEnough, setShownLongEnough] = useState(false);
  const [confirming, setConfirming] = useState<Confirming>(null);
  const restore = useSyncExternalStore(subscribeRestoreAction, restoreAction);

  useEffect(() => {
    const timer = setTimeout(() => setShownLongEnough(true), OPENING_TEXT_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  const p = phase.phase;
  // A confirmation belongs to the phase it was asked in.
  useEffect(() => setConfirming(null), [p]);
  const quiet = p === "opening" && !shownLongEnough;
  const text = p === "storageError" ? phase.text : GATE_TEXTS[p];
  const busy = BUSY.has(p);
  const retry = (
    <button type="button" className="btn-primary gate-action" onClick={() => client.start()}>
      <RefreshCw className="size-4" aria-hidden />
      Retry
    </button>
  );

  return (
    <>
      <GateColumn
        phase={p}
        busy={busy}
        hero={
          <>
            <GateHero />
            {!quiet && (
              <>
                {busy && <LoaderCircle role="status" aria-label="Working" className="size-6 animate-spin" />}
                <p data-testid="data-phase">{text}</p>
              </>
            )}
          </>
        }
      >
        {(p === "storageError" || p === "noCopy" || p === "damaged") && retry}
        {p === "noCopy" && restore && (
          <button type="button" className="btn gate-action" onClick={() => void restore()}>
            <Upload className="size-4" aria-hidden />
            Restore from a backup file
          </button>
        )}
        {p === "noCopy" && (
          <button type="button" className="btn gate-action" onClick={() => setConfirming("startEmpty")}>
            Start empty
          </button>
        )}
        {p === "damaged" && (
          <button type="button" className="btn gate-action" onClick={() => setConfirming("recoverAnyway")}>
            Recover from the safety copy anyway
          </button>
        )}
      </GateColumn>
      <ConfirmDialog
        open={confirming === "startEmpty" && p === "noCopy"}
        destructive
        title="Start with no data?"
        text="VORN POS opens with no records. The safety copies on this PC are kept in a folder of their own, and a shop that syncs gets its records back on the first sync."
        confirmLabel="Start empty"
        onCancel={() => setConfirming(null)}
        onConfirm={() => {
          setConfirming(null);
          client.choose("startEmpty");
        }}
      />
      <ConfirmDialog
        open={confirming === "recoverAnyway" && p === "damaged"}
        destructive
        title="Recover from the safety copy?"
        text="The damaged data on this PC is replaced by the newest safety copy. Work done after that copy is lost."
        confirmLabel="Recover"
        onCancel={() => setConfirming(null)}
        onConfirm={() => {
          setConfirming(null);
          client.choose("recoverAnyway");
        }}
      />
    </>
  );
}
