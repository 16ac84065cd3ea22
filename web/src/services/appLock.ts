// The app lock of this PC, as the host keeps it: its state, the PIN check that releases the
// lock, enabling, changing and disabling it, and engaging it again after the window was
// hidden. The host also refuses the data worker's commands while the lock is engaged.
import { invoke, HostCommandError } from "./hostCommands";
import { DomainError } from "../data/domainError";

import type { AppLockState } from "./hostCommands.generated";

export type { AppLockState, VerifyOutcome } from "./hostCommands.generated";

export const LOCKOUT_MS = 300_000;
// Hidden at least this long, the page locks again when it is shown.
export const HIDDEN_LOCK_MS = 3_000;

// A host failure text that is a message key becomes that domain error.
async function call<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof HostCommandError && /^[a-z_]+\.[a-z_]+$/.test(e.text)) {
      throw new DomainError(e.text, e.text);
    }
    throw e;
  }
}

export const appLock = {
  state: () => call(() => invoke("app_lock_state")),
  verify: (pin: string) => call(() => invoke("app_lock_verify", { pin })),
  enable: (pin: string, hint: string) => call(() => invoke("app_lock_enable", { pin, hint })),
  change: (oldPin: string, pin: string, hint: string) => call(() => invoke("app_lock_change", { oldPin, pin, hint })),
  disable: (pin: string) => call(() => invoke("app_lock_disable", { pin })),
  engage: () => call(() => invoke("app_lock_engage")),
};

// The state read once as the page starts, beside the updater's check and the data's
// opening; the lock gate's first read takes it, every later read asks the host.
let early: Promise<AppLockState> | null = null;

export function readLockStateEarly(): void {
  early ??= appLock.state();
  // Whoever takes it handles a failure; until then it is not an unhandled rejection.
  early.catch(() => undefined);
}

export function takeEarlyLockState(): Promise<AppLockState> | null {
  const taken = early;
  early = null;
  return taken;
}

/** Whole minutes left of a lock, rounded up, at least 1. */
export function lockMinutes(retryInMs: number): number {
  return Math.max(1, Math.ceil(retryInMs / 60_000));
}

/**
 * The PIN settings form's checks, in order; the key of the first failure, or null.
 * With the lock on the old PIN is needed first.
 */
export function pinFormError(lockOn: boolean, oldPin: string, pin: string, confirm: string): string | null {
  if (lockOn && oldPin === "") return "lock.old_required";
  if (pin === "") return "lock.pin_required";
  if (!/^\d{3,6}$/.test(pin)) return "lock.pin_length";
  if (confirm === "") return "lock.confirm_required";
  if (confirm !== pin) return "lock.pin_mismatch";
  return null;
}
