// The lock screen of the app lock: the PIN field submits itself at the PIN's length (Enter
// from three digits); a wrong PIN shows "Incorrect PIN", a lockout counts the minutes down.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { appLock, lockMinutes, type AppLockState } from "../../services/appLock";
import { errorText } from "../../strings/messages";

export function LockScreen({ state, onUnlocked }: { state: AppLockState; onUnlocked: () => void }) {
  const [pin, setPin] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [lockedUntil, setLockedUntil] = useState<number | null>(null);
  const [now, setNow] = useState(Date.now());
  const [note, setNote] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (lockedUntil === null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [lockedUntil]);
  const locked = lockedUntil !== null && lockedUntil > now;
  useEffect(() => {
    if (!locked) field.current?.focus();
  }, [locked]);

  async function submit(value: string) {
    setPin("");
    try {
      const outcome = await appLock.verify(value);
      if (outcome.ok) {
        onUnlocked();
      } else if (outcome.reason === "locked") {
        // One reading of the clock for both, so the minutes shown start from the full wait.
        const at = Date.now();
        setLockedUntil(at + outcome.retryInMs);
        setNow(at);
        setMessage(null);
      } else {
        setMessage("Incorrect PIN");
      }
    } catch (e) {
      setMessage(errorText(e));
    }
  }

  function change(text: string) {
    const digits = text.replace(/\D/g, "").slice(0, state.pinLength);
    setPin(digits);
    if (digits.length === state.pinLength) void submit(digits);
  }

  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "Enter" && pin.length >= 3) void submit(pin);
  }

  return (
    <main role="dialog" aria-modal="true" aria-label="Enter Your PIN" className="lock-screen">
      <h1>Enter Your PIN</h1>
      <p>Please Enter your PIN to Access</p>
      <label>
        PIN
        <input
          ref={field}
          type="password"
          inputMode="numeric"
          autoComplete="off"
          value={pin}
          maxLength={state.pinLength}
          disabled={locked}
          onChange={(e) => change(e.target.value)}
          onKeyDown={key}
        />
      </label>
      {locked && lockedUntil !== null && (
        <p role="alert">Too many wrong PINs. Try again in {lockMinutes(lockedUntil - now)} min.</p>
      )}
      {!locked && message && <p role="alert">{message}</p>}
      <button type="button" onClick={() => setNote(state.hint || "No hint available")}>
        Show Hint Text
      </button>
      <button
        type="button"
        onClick={() => setNote("You cannot reset your PIN. If you forget the PIN, your data will be lost.")}
      >
        Forgot PIN ?
      </button>
      {note && <p>{note}</p>}
    </main>
  );
}
