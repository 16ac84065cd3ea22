// The lock screen of the app lock, in the gate frame: the PIN field submits itself at the
// PIN's length (Enter from three digits); a wrong PIN shows "Incorrect PIN" under the field,
// a lockout counts the minutes down there while the field is disabled.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { appLock, lockMinutes, type AppLockState } from "../../services/appLock";
import { GateColumn, GateFrame, GateHero } from "../../shell/GateFrame";
import { DigitsField } from "../../shell/kit/TextField";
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
    const digits = text.slice(0, state.pinLength);
    setPin(digits);
    if (digits.length === state.pinLength) void submit(digits);
  }

  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "Enter" && pin.length >= 3) void submit(pin);
  }

  return (
    <GateFrame>
      <GateColumn
        label="Enter Your PIN"
        dialog
        hero={<GateHero title="Enter Your PIN" line={<p className="text-sm opacity-80">Please Enter your PIN to Access</p>} />}
        foot={
          <>
            <span className="flex flex-wrap justify-center gap-x-6 gap-y-1">
              <button type="button" className="btn-link" onClick={() => setNote(state.hint || "No hint available")}>
                Show Hint Text
              </button>
              <button
                type="button"
                className="btn-link"
                onClick={() => setNote("You cannot reset your PIN. If you forget the PIN, your data will be lost.")}
              >
                Forgot PIN ?
              </button>
            </span>
            {note && <p role="status">{note}</p>}
          </>
        }
      >
        <DigitsField
          label="PIN"
          secret
          inputRef={field}
          maxLength={state.pinLength}
          value={pin}
          disabled={locked}
          error={
            locked && lockedUntil !== null
              ? `Too many wrong PINs. Try again in ${lockMinutes(lockedUntil - now)} min.`
              : message
          }
          onChange={change}
          onKeyDown={key}
        />
      </GateColumn>
    </GateFrame>
  );
}
