// /settings/pin: turns the app lock on, changes its PIN or turns it off.
import { useEffect, useState } from "react";
import { appLock, pinFormError, type AppLockState } from "../../services/appLock";
import { errorText, messageText } from "../../strings/messages";
import { DomainError } from "../../data/domainError";

export default function PinSettingsPage() {
  const [state, setState] = useState<AppLockState | null>(null);
  const [oldPin, setOldPin] = useState("");
  const [pin, setPin] = useState("");
  const [confirm, setConfirm] = useState("");
  const [hint, setHint] = useState("");
  const [error, setError] = useState<{ field: "old" | "new"; text: string } | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [disabling, setDisabling] = useState(false);
  const [disablePin, setDisablePin] = useState("");

  useEffect(() => {
    appLock.state().then(setState, (e) => setError({ field: "new", text: errorText(e) }));
  }, []);
  if (!state) return null;
  const on = state.enabled;

  async function save() {
    setDone(null);
    const key = pinFormError(on, oldPin, pin, confirm);
    if (key) {
      setError({ field: key === "lock.old_required" ? "old" : "new", text: messageText(key) });
      return;
    }
    try {
      const next = on ? await appLock.change(oldPin, pin, hint) : await appLock.enable(pin, hint);
      setState(next);
      setDone(on ? "Security changed" : "PIN protection is on");
      setError(null);
      setOldPin("");
      setPin("");
      setConfirm("");
    } catch (e) {
      const oldField = e instanceof DomainError && (e.code === "lock.wrong_pin" || e.code === "lock.locked");
      setError({ field: oldField ? "old" : "new", text: errorText(e) });
    }
  }

  async function disable() {
    try {
      setState(await appLock.disable(disablePin));
      setDisabling(false);
      setDone("PIN protection is off");
      setError(null);
    } catch (e) {
      setError({ field: "old", text: errorText(e) });
    }
    setDisablePin("");
  }

  const digits = (text: string) => text.replace(/\D/g, "").slice(0, 6);
  return (
    <main>
      <h1>PIN Lock</h1>
      <p>{on ? "PIN protection is on" : "You can set a PIN with 3 to 6 digits."}</p>
      {on && (
        <label>
          Enter Old PIN
          <input type="password" inputMode="numeric" value={oldPin} onChange={(e) => setOldPin(digits(e.target.value))} />
          {error?.field === "old" && <span role="alert">{error.text}</span>}
        </label>
      )}
      <label>
        Enter New PIN
        <input type="password" inputMode="numeric" value={pin} onChange={(e) => setPin(digits(e.target.value))} />
      </label>
      <label>
        Confirm PIN
        <input type="password" inputMode="numeric" value={confirm} onChange={(e) => setConfirm(digits(e.target.value))} />
      </label>
      <label>
        Enter Hint Text
        <input value={hint} maxLength={60} onChange={(e) => setHint(e.target.value)} />
      </label>
      {error?.field === "new" && <p role="alert">{error.text}</p>}
      <button type="button" onClick={() => void save()}>
        Save
      </button>
      {on && (
        <button type="button" onClick={() => setDisabling(true)}>
          Disable PIN Protection
        </button>
      )}
      {disabling && (
        <div role="dialog" aria-label="Disable PIN Protection">
          <h2>Disable PIN Protection</h2>
          <p>Enter your PIN to turn PIN protection off.</p>
          <input type="password" inputMode="numeric" value={disablePin} onChange={(e) => setDisablePin(digits(e.target.value))} />
          <button type="button" onClick={() => void disable()}>
            Disable
          </button>
          <button type="button" onClick={() => setDisabling(false)}>
            Cancel
          </button>
        </div>
      )}
      {done && <p role="status">{done}</p>}
      <p>Make sure to remember the PIN. You will not be able to access the app if you forget the PIN.</p>
    </main>
  );
}
