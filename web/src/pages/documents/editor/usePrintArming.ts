// Enter in the payment box arms printing: the print button takes the focus, so the next Enter
// prints; while the bill is not paid in full it says why instead, for a moment.
import { useEffect, useRef, useState } from "react";
import { ARMED_HINT, LOCKED_HINT } from "./editorPageRules";

export function usePrintArming(latest: { current: { printLocked: boolean } }) {
  const [hint, setHint] = useState<string | null>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  function armPrint() {
    if (hintTimer.current) clearTimeout(hintTimer.current);
    if (latest.current.printLocked) {
      setHint(LOCKED_HINT);
      hintTimer.current = setTimeout(() => setHint(null), 2500);
      return;
    }
    setHint(ARMED_HINT);
    primaryRef.current?.focus();
  }

  useEffect(() => () => {
    if (hintTimer.current) clearTimeout(hintTimer.current);
  }, []);

  return { hint, setHint, armPrint, primaryRef };
}
