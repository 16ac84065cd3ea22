// The till's keys: one key hook per row of the key table, each calling the latest draw's
// `run`, enabled while no question is open and when the row works on this till.
import { useRef } from "react";
import { useAppKey, usePageKey } from "../../shell/useShortcut";
import { actionOf, tillKeys, type TillAction, type TillKind } from "./tillRules";

export function useTillKeys(kind: TillKind, keysFree: boolean, run: (action: TillAction) => void) {
  const latestRun = useRef(run);
  latestRun.current = run;
  for (const key of tillKeys("invoice")) {
    const enabled = keysFree && actionOf(kind, key.combo) !== null;
    const handler = () => latestRun.current(key.action);
    // The hooks run in the same order on every render: one per row of the key table.
    // eslint-disable-next-line react-hooks/rules-of-hooks
    (key.app ? useAppKey : usePageKey)(key.combo, handler, { enabled, inFields: !!key.inFields });
  }
}
