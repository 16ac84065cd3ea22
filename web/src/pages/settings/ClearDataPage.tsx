// /settings/clear-data: removes the shop's records, from this PC only or from the whole
// shop, always after a fresh safety copy that the worker has checked. Each kind has its
// danger card; its dialog asks for the word CLEAR (and the PIN when the app lock is on, and
// on a PC that does not sync, that it holds the only copy), then shows the steps as they run
// and the outcome.
import { Check, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useDataClient } from "../../data/queryCacheHooks";
import { appLock } from "../../services/appLock";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { DigitsField, TextField } from "../../shell/kit/TextField";
import { clearShopData, clearThisPc, useClearState, useShopSettings } from "../../shell/queries";
import { errorText } from "../../strings/messages";
import { backupHost, backupSettingsOf } from "./backupHost";
import { syncGateCalls } from "./queries";
import { syncGate } from "./restoreFlow";
import {
  CLEAR_WORD,
  clearCard,
  clearFailureText,
  NOT_FINISHED,
  recordsText,
  runClear,
  STEP_TEXTS,
  stepsOf,
  type ClearKind,
  type ClearStep,
} from "./clearData";

const SAFETY_LINE = "A safety copy is saved first in the Before restore folder of the backup folder.";

type Phase =
  | { at: "form" }
  | { at: "running"; step: ClearStep }
  | { at: "done"; text: string }
  | { at: "failed"; text: string | null };

export default function ClearDataPage() {
  const client = useDataClient();
  const state = useClearState();
  const settings = useShopSettings();
  const [folder, setFolder] = useState<string | null>(null);
  const [folderFailure, setFolderFailure] = useState<string | null>(null);
  const [lockOn, setLockOn] = useState(false);
  const [open, setOpen] = useState<ClearKind | null>(null);

  const chosenFolder = backupSettingsOf(settings.data).folder;
  useEffect(() => {
    if (!settings.data) return;
    backupHost.folder({ folder: chosenFolder, usb: [] }).then(setFolder, (e) => setFolderFailure(errorText(e)));
  }, [settings.data, chosenFolder]);
  useEffect(() => {
    appLock.state().then(
      (s) => setLockOn(s.enabled),
      () => setLockOn(false),
    );
  }, []);

  const ready = !!state.data && folder !== null;
  const syncs = state.data?.inShop ?? true;

  return (
    <div className="flex max-w-3xl flex-col gap-4 p-4">
      <h1 className="text-xl font-semibold">Clear data</h1>
      {folderFailure && (
        <p role="alert" className="text-sm text-danger">
          {folderFailure}
        </p>
      )}
      {state.error && (
        <p role="alert" className="text-sm text-danger">
          {errorText(state.error)}
        </p>
      )}
      {(["pc", "shop"] as const).map((kind) => {
        const card = clearCard(kind, syncs);
        return (
          <section
            key={kind}
            aria-labelledby={`clear-${kind}-title`}
            className="flex flex-col gap-2 rounded-lg border border-danger/40 bg-panel p-4"
          >
            <h2 id={`clear-${kind}-title`} className="text-base font-semibold text-danger">
              {card.title}
            </h2>
            <p className="text-sm">{card.text}</p>
            <p className="text-sm text-muted">{card.keeps}</p>
            {state.data && <p className="text-sm">{recordsText(state.data.records)}</p>}
            <p className="text-sm text-muted">{SAFETY_LINE}</p>
            <div>
              <button type="button" className="btn-danger" disabled={!ready} onClick={() => setOpen(kind)}>
                {card.title}
              </button>
            </div>
          </section>
        );
      })}
      {open && folder !== null && (
        <ClearDialog
          kind={open}
          syncs={syncs}
          lockOn={lockOn}
          onClose={() => setOpen(null)}
          run={(form, onStep) =>
            runClear(open, form, {
              lockOn,
              syncs,
              verifyPin: (pin) => appLock.verify(pin),
              syncGate: () => syncGate(syncGateCalls(client), true, () => Date.now()),
              safetyCopy: () => backupHost.safetyCopy(folder, true),
              clear: (k, request) => (k === "shop" ? clearShopData(client, request) : clearThisPc(client, request)),
              nowMs: () => Date.now(),
              onStep,
            })
          }
        />
      )}
    </div>
  );
}

function ClearDialog(p: {
  kind: ClearKind;
  syncs: boolean;
  lockOn: boolean;
  onClose: () => void;
  run: (
    form: { word: string; pin: string; onlyCopy: boolean },
    onStep: (step: ClearStep) => void,
  ) => ReturnType<typeof runClear>;
}) {
  const card = clearCard(p.kind, p.syncs);
  const [word, setWord] = useState("");
  const [pin, setPin] = useState("");
  const [pinText, setPinText] = useState<string | null>(null);
  const [onlyCopy, setOnlyCopy] = useState(false);
  const [phase, setPhase] = useState<Phase>({ at: "form" });
  const running = phase.at === "running";
  const steps = stepsOf(p.syncs);
  const canClear =
    phase.at === "form" && word === CLEAR_WORD && (!p.lockOn || pin !== "") && (p.syncs || onlyCopy);

  async function clear() {
    if (!canClear) return;
    setPinText(null);
    const outcome = await p.run({ word, pin, onlyCopy }, (step) => setPhase({ at: "running", step }));
    if (outcome.ok) setPhase({ at: "done", text: outcome.text });
    else if ("pinText" in outcome) {
      setPinText(outcome.pinText);
      setPin("");
      setPhase({ at: "form" });
    } else setPhase({ at: "failed", text: clearFailureText(outcome.failure) });
  }

  const close = () => {
    if (running) return;
    if (phase.at === "done" && p.kind === "pc") window.location.reload();
    p.onClose();
  };
  const ended = phase.at === "done" || phase.at === "failed";

  return (
    <Dialog
      open
      role="alertdialog"
      title={card.dialogTitle}
      text={card.ask}
      busy={running}
      onClose={close}
      footer={
        ended ? (
          <button type="button" className="btn" onClick={close}>
            Close
          </button>
        ) : (
          <>
            <button type="button" className="btn" disabled={running} onClick={close}>
              Cancel
            </button>
            <button type="button" className="btn-danger" disabled={!canClear} onClick={() => void clear()}>
              Clear
            </button>
          </>
        )
      }
    >
      <p className="text-sm text-muted">{SAFETY_LINE}</p>
      <TextField
        label={`Type ${CLEAR_WORD} to confirm`}
        maxLength={20}
        autoFocus
        disabled={phase.at !== "form"}
        value={word}
        onChange={setWord}
      />
      {p.lockOn && (
        <DigitsField
          label="PIN"
          secret
          maxLength={6}
          disabled={phase.at !== "form"}
          value={pin}
          error={pinText}
          onChange={setPin}
        />
      )}
      {!p.syncs && (
        <Checkbox
          label="This PC holds the only copy of the shop's records"
          checked={onlyCopy}
          disabled={phase.at !== "form"}
          onChange={setOnlyCopy}
        />
      )}
      {phase.at !== "form" && (
        <ol aria-label="Steps" className="flex flex-col gap-1 text-sm">
          {steps.map((step) => {
            const current = phase.at === "running" ? steps.indexOf(phase.step) : steps.length;
            const at = steps.indexOf(step);
            const past = phase.at === "done" ? true : at < current;
            return (
              <li key={step} className={`flex items-center gap-2 ${past || at === current ? "" : "text-muted"}`}>
                {past ? (
                  <Check aria-label="done" className="size-4 text-accent" />
                ) : at === current ? (
                  <Loader2 aria-label="running" className="size-4 animate-spin" />
                ) : (
                  <span className="size-4" />
                )}
                {STEP_TEXTS[step]}
              </li>
            );
          })}
        </ol>
      )}
      {phase.at === "done" && (
        <p role="status" className="text-sm font-medium text-accent">
          {phase.text}
        </p>
      )}
      {phase.at === "failed" && (
        <div role="alert" className="flex flex-col gap-1 text-sm text-danger">
          {phase.text && <p>{phase.text}</p>}
          <p>{NOT_FINISHED}</p>
        </div>
      )}
    </Dialog>
  );
}
