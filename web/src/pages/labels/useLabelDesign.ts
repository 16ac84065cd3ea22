// The label design the page shows and edits: the default template's when the settings
// arrive, else the saved one; kept 800 ms after the last change, and when the page is left.
import { useEffect, useRef, useState } from "react";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import type { LabelDesign, LabelSettings } from "./queries";

const SAVE_DELAY_MS = 800;

export function useLabelDesign(settings: LabelSettings | null, store: (next: LabelSettings) => Promise<unknown>) {
  const [design, setDesign] = useState<LabelDesign | null>(null);

  // The design shown: the default template's, else the saved one.
  useEffect(() => {
    if (!settings || design) return;
    const chosen = settings.templates.find((t) => t.id === settings.defaultTemplate);
    setDesign(chosen ? chosen.design : settings.design);
  }, [settings, design]);

  // The design is kept 800 ms after the last change, and when the page is left, into the
  // settings as they are then: a template saved meanwhile stays.
  const latest = useRef(settings);
  latest.current = settings;
  const pendingSave = useRef<{ timer: ReturnType<typeof setTimeout>; run: () => void } | null>(null);
  useEffect(() => {
    if (!design || !settings || JSON.stringify(design) === JSON.stringify(settings.design)) return;
    const run = () => {
      pendingSave.current = null;
      void store({ ...(latest.current ?? settings), design }).catch((e) => toasts.error(errorText(e)));
    };
    const timer = setTimeout(run, SAVE_DELAY_MS);
    pendingSave.current = { timer, run };
    return () => clearTimeout(timer);
  }, [design]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(
    () => () => {
      if (pendingSave.current) {
        clearTimeout(pendingSave.current.timer);
        pendingSave.current.run();
      }
    },
    [],
  );

  // Every other save of the settings carries the design as it stands, so the waiting save
  // of the design is dropped: sent after it, the waiting one could take back what it saved.
  const storeWithDesign = (next: LabelSettings) => {
    if (pendingSave.current) {
      clearTimeout(pendingSave.current.timer);
      pendingSave.current = null;
    }
    return store(next);
  };

  return [design, setDesign, storeWithDesign] as const;
}
