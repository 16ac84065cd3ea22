// The app lock of this PC, as the host keeps it: its state, the PIN check that releases the
// lock, enabling, changing and disabling it, and engaging it again after the window was
// hidden. The host also refuses the data worker's commands while the lock is engaged.
import { invoke, HostCommandError, type HostCommandName } from "./hostCommands";
import { DomainError } from "../data/domainError";

export interface AppLockState {
  enabled: boolean;
  hint: string;
  pinLength: number;
  locked: boolean;
}

export type VerifyOutcome =
  | { ok: true }
  | { ok: false; reason: "locked"; retryInMs: number }
  | { ok: false; reason: "wrong"; attemptsLeft: number };

export const LOCKOUT_MS = 300_000;
// Hidden at least this long, the page locks again when it is shown.
export const HIDDEN_LOCK_MS = 3_000;

// A host failure text that is a message key becomes that domain error.
async function call<T>(command: HostCommandName, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (e) {
    if (e instanceof HostCommandError && /^[a-z_]+\.[a-z_]+$/.test(e.text)) {
      throw new DomainError(e.text, e.text);
    }
    throw e;
  }
}

export const appLock = {
  state: () => call<AppLockState>("app_lock_state"),
  verify: (pin: string) => call<VerifyOutcome>("app_lock_verify", { pin }),
  enable: (pin: string, hint: string) => call<AppLockState>("app_lock_enable", { pin, hint }),
  change: (oldPin: string, pin: string, hint: string) =>
    call<AppLockState>("app_lock_change", { oldPin, pin, hint }),
  disable: (pin: string) => call<AppLockState>("app_lock_disable", { pin }),
  engage: () => call<AppLockState>("app_lock_engage"),
};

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
