// Wraps the application with the app lock: while the host reports the lock engaged the
// lock screen replaces everything beneath (nothing under it is mounted, so it takes no
// input); after the page was hidden for at least 3 seconds the host engages the lock again.
import { useEffect, useState, type ReactNode } from "react";
import { appLock, HIDDEN_LOCK_MS, takeEarlyLockState, type AppLockState } from "../../services/appLock";
import { LockScreen } from "./LockScreen";

export function AppLockGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<AppLockState | null>(null);

  useEffect(() => {
    (takeEarlyLockState() ?? appLock.state()).then(setState, (e) => {
      console.error("The app lock could not be read", e);
      // The host refuses the worker's commands while locked whatever the page shows.
      setState({ enabled: false, hint: "", pinLength: 6, locked: false });
    });
  }, []);

  useEffect(() => {
    let hiddenAt: number | null = null;
    const onVisibility = () => {
      if (document.visibilityState === "hidden") {
        hiddenAt = Date.now();
        return;
      }
      if (hiddenAt !== null && Date.now() - hiddenAt >= HIDDEN_LOCK_MS) {
        appLock.engage().then(setState, (e) => console.error("The app could not be locked", e));
      }
      hiddenAt = null;
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, []);

  if (state === null) return null;
  if (state.locked) {
    return <LockScreen state={state} onUnlocked={() => setState({ ...state, locked: false })} />;
  }
  return <>{children}</>;
}
