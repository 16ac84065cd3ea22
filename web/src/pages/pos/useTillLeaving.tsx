// Leaving the till, or clearing it, while the sale has lines asks first ("Discard this
// sale?"); the same dialog answers both. While it is open the till's keys rest.
import { useBlocker } from "@tanstack/react-router";
import { useRef, useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";

export function useTillLeaving(hasLines: () => boolean, startFresh: () => void) {
  const [askClear, setAskClear] = useState(false);
  const leaving = useRef(false);

  const blocker = useBlocker({
    shouldBlockFn: () => hasLines() && !leaving.current,
    withResolver: true,
  });

  const askToClear = () => {
    if (hasLines()) setAskClear(true);
  };

  const dialog = (
    <ConfirmDialog
      open={askClear || blocker.status === "blocked"}
      kind="discard"
      title="Discard this sale?"
      text="The items you added will be lost."
      onCancel={() => {
        setAskClear(false);
        if (blocker.status === "blocked") blocker.reset();
      }}
      onConfirm={() => {
        if (blocker.status === "blocked") {
          leaving.current = true;
          blocker.proceed();
          return;
        }
        setAskClear(false);
        startFresh();
      }}
    />
  );

  return { askToClear, keysFree: !askClear && blocker.status !== "blocked", dialog };
}
