// /settings/pin: turns the app lock on, changes its PIN or turns it off, as a settings form.
// Each refusal shows under the field it concerns; a save or a turning-off ends in a toast.
// The page is open to everyone, but while the shop uses staff accounts only those who may
// change settings may change the lock (the host refuses anyone else): for the others the
// form is shown disabled, with the reason.
import { useEffect, useState } from "react";
import { DomainError } from "../../data/domainError";
import { appLock, pinFormError, type AppLockState } from "../../services/appLock";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { useAccess } from "../../shell/StaffSession";
import { DigitsField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";

type Field = "old" | "new" | "confirm";

// The field a refusal of the form belongs to.
const FIELD_OF: Record<string, Field> = {
  "lock.old_required": "old",
  "lock.wrong_pin": "old",
  "lock.locked": "old",
  "lock.pin_required": "new",
  "lock.pin_length": "new",
  "lock.confirm_required": "confirm",
  "lock.pin_mismatch": "confirm",
};

// A hint is cut to 60 characters when it is stored; the field takes no more.
const HINT_MAX = 60;

export const PIN_LOCK_NOT_ALLOWED = "Only the owner or staff who may change settings can change the PIN lock.";

export default function PinSettingsPage() {
  const mayChange = useAccess().can("settings.manage");
  const [state, setState] = useState<AppLockState | null>(null);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [oldPin, setOldPin] = useState("");
  const [pin, setPin] = useState("");
  const [confirm, setConfirm] = useState("");
  const [hint, setHint] = useState("");
  const [error, setError] = useState<{ field: Field; text: string } | null>(null);
  const [disabling, setDisabling] = useState(false);
  const [disablePin, setDisablePin] = useState("");
  const [disableError, setDisableError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    appLock.state().then(setState, (e) => setReadFailure(errorText(e)));
  }, []);
  if (readFailure) {
    return (
      <p role="alert" className="p-4 text-danger">
        {readFailure}
      </p>
    );
  }
  if (!state) return null;
  const on = state.enabled;

  async function save() {
    const key = pinFormError(on, oldPin, pin, confirm);
    if (key) {
      setError({ field: FIELD_OF[key] ?? "new", text: messageText(key) });
      return;
    }
    try {
      const next = on ? await appLock.change(oldPin, pin, hint) : await appLock.enable(pin, hint);
      setState(next);
      toasts.success(on ? "Security changed" : "PIN protection is on");
      setError(null);
      setOldPin("");
      setPin("");
      setConfirm("");
      setHint("");
    } catch (e) {
      const field = e instanceof DomainError ? FIELD_OF[e.code] : undefined;
      // A refusal that concerns no field (the PIN could not be saved) goes to the form.
      if (!field) throw e;
      setError({ field, text: errorText(e) });
    }
  }

  async function disable() {
    if (busy) return;
    setBusy(true);
    try {
      setState(await appLock.disable(disablePin));
      setDisabling(false);
      setDisableError(null);
      setOldPin("");
      toasts.success("PIN protection is off");
    } catch (e) {
      setDisableError(errorText(e));
    } finally {
      setBusy(false);
      setDisablePin("");
    }
  }

  const errorOf = (field: Field) => (error?.field === field ? error.text : null);
  const dirty = oldPin !== "" || pin !== "" || confirm !== "" || hint !== "";
  const closeDisable = () => {
    setDisabling(false);
    setDisablePin("");
    setDisableError(null);
  };

  return (
    <FormPage
      title="PIN Lock"
      titleHidden
      dirty={dirty}
      onSave={save}
      hideButtons={!mayChange}
      actions={
        on && (
          <button type="button" className="btn" disabled={!mayChange} onClick={() => setDisabling(true)}>
            Disable PIN Protection
          </button>
        )
      }
    >
      <fieldset disabled={!mayChange} className="flex max-w-md flex-col gap-4">
        {!mayChange && (
          <p role="note" className="rounded-md border border-line bg-panel px-3 py-2 text-sm">
            {PIN_LOCK_NOT_ALLOWED}
          </p>
        )}
        <p className={on ? "font-medium" : "text-muted"}>
          {on ? "PIN protection is on" : "You can set a PIN with 3 to 6 digits."}
        </p>
        {on && (
          <DigitsField
            id="old-pin"
            label="Enter Old PIN"
            secret
            maxLength={6}
            value={oldPin}
            error={errorOf("old")}
            onChange={setOldPin}
          />
        )}
        <DigitsField
          id="new-pin"
          label="Enter New PIN"
          secret
          maxLength={6}
          value={pin}
          error={errorOf("new")}
          onChange={setPin}
        />
        <DigitsField
          id="confirm-pin"
          label="Confirm PIN"
          secret
          maxLength={6}
          value={confirm}
          error={errorOf("confirm")}
          onChange={setConfirm}
        />
        <TextField id="pin-hint" label="Enter Hint Text" maxLength={HINT_MAX} value={hint} onChange={setHint} />
        <p className="rounded-md border border-line bg-panel px-3 py-2 text-sm text-muted">
          Make sure to remember the PIN. You will not be able to access the app if you forget the PIN.
        </p>
      </fieldset>
      <Dialog
        open={disabling}
        title="Disable PIN Protection"
        text="Enter your PIN to turn PIN protection off."
        busy={busy}
        onClose={closeDisable}
        footer={
          <>
            <button type="button" className="btn" onClick={closeDisable}>
              Cancel
            </button>
            <button type="button" className="btn-danger" disabled={busy || disablePin === ""} onClick={() => void disable()}>
              Disable
            </button>
          </>
        }
      >
        <DigitsField
          label="PIN"
          secret
          autoFocus
          maxLength={6}
          value={disablePin}
          error={disableError}
          onChange={setDisablePin}
          onKeyDown={(e) => e.key === "Enter" && disablePin !== "" && void disable()}
        />
      </Dialog>
    </FormPage>
  );
}
