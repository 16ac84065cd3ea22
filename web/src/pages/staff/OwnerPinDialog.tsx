// The owner PIN dialog of the staff list: sets the owner's first PIN ("Set the owner PIN")
// or changes it ("Change owner PIN") with staffSetPin, then queues it for the hosted
// service. "Save" is enabled from 4 digits; the worker's refusal shows under the field.
import { useState } from "react";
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
    <div role="dialog" aria-label={title} className="rounded-lg border border-line bg-panel p-4 shadow-xl">
      <h3 className="text-base font-semibold">{title}</h3>
      <p className="mt-2">
        {change ? "Type a new PIN of 4 to 6 digits" : "Set your PIN first: you need it to switch back to the owner"}
      </p>
      <label className="mt-3 flex flex-col gap-1">
        Owner PIN (4 to 6 digits)
        <input
          type="password"
          inputMode="numeric"
          autoComplete="off"
          value={pin}
          onChange={(e) => setPinText(e.target.value.replace(/\D/g, "").slice(0, 6))}
        />
        {error && (
          <span role="alert" className="text-red-700">
            {error}
          </span>
        )}
      </label>
      <div className="mt-4 flex justify-end gap-2">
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
      </div>
    </div>
  );
}
