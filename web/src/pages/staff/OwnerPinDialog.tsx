// The owner PIN dialog of the staff list: sets the owner's first PIN ("Set the owner PIN")
// or changes it ("Change owner PIN") with staffSetPin, then queues it for the hosted
// service. "Save" is enabled from 4 digits; the worker's refusal shows under the field.
import { useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { DigitsField } from "../../shell/kit/TextField";
import { errorText } from "../../strings/messages";
import { queueOwnerPin } from "./ownerPin";
import { useStaffSetPin } from "./queries";

export function OwnerPinDialog({
  change,
  onDone,
  onCancel,
}: {
  change: boolean;
  onDone: () => void;
  onCancel: () => void;
}) {
  const setPin = useStaffSetPin();
  const [pin, setPinText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const title = change ? "Change owner PIN" : "Set the owner PIN";

  async function save() {
    try {
      await setPin.mutateAsync({ id: null, pin });
      await queueOwnerPin(pin);
      onDone();
    } catch (e) {
      setError(errorText(e));
    }
  }

  return (
    <Dialog
      open
      title={title}
      text={change ? "Type a new PIN of 4 to 6 digits" : "Set your PIN first: you need it to switch back to the owner"}
      busy={setPin.isPending}
      onClose={onCancel}
      footer={
        <>
          <button type="button" className="btn" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={pin.length < 4 || setPin.isPending}
            onClick={() => void save()}
          >
            Save
          </button>
        </>
      }
    >
      <DigitsField
        label="Owner PIN (4 to 6 digits)"
        secret
        autoFocus
        maxLength={6}
        value={pin}
        error={error}
        onChange={setPinText}
      />
    </Dialog>
  );
}
