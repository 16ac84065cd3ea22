// The signed-in account as the host shows it to the pages: its snapshot (never a token),
// read once and then followed through the host's "account-changed" event. Pages that run
// without a host (tests) see no account.
import { useEffect, useState } from "react";
import type { AccountSnapshot } from "./hostCommands.generated";
import { invoke } from "./hostCommands";
import { listen } from "./hostEvents";

export function useAccountSnapshot(): AccountSnapshot | null {
  const [snapshot, setSnapshot] = useState<AccountSnapshot | null>(null);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    listen("account-changed", (payload) => {
      if (live) setSnapshot(payload as AccountSnapshot);
    }).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => undefined,
    );
    invoke("account_state").then(
      (s) => live && setSnapshot((current) => current ?? s),
      () => undefined,
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return snapshot;
}

/** Sends the owner PIN waiting in the host, when the session is an owner's; failures wait for the next try. */
export function flushOwnerPin(): Promise<void> {
  return invoke("owner_pin_flush").then(
    () => undefined,
    () => undefined,
  );
}
