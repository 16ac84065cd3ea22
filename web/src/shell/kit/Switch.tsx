// An on/off setting: the switch alone (Radix switch), or a switch row with its label and
// hint on the left and the switch on the right.
import * as RadixSwitch from "@radix-ui/react-switch";
import { useId } from "react";
import { FIELD_HINT, FIELD_LABEL, SWITCH_THUMB, SWITCH_TRACK } from "./look";

export function Switch(p: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
  // The label is drawn elsewhere (a switch row): the switch is named by it.
  labelledBy?: string;
  describedBy?: string;
}) {
  return (
    <RadixSwitch.Root
      id={p.id}
      className={SWITCH_TRACK}
      checked={p.checked}
      disabled={p.disabled}
      aria-label={p.labelledBy ? undefined : p.label}
      aria-labelledby={p.labelledBy}
      aria-describedby={p.describedBy}
      onCheckedChange={p.onChange}
    >
      <RadixSwitch.Thumb className={SWITCH_THUMB} />
    </RadixSwitch.Root>
  );
}

export function SwitchRow(p: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <div className="flex items-center justify-between gap-4 py-2">
      <div className="flex min-w-0 flex-col gap-0.5">
        <label id={`${id}-label`} htmlFor={id} className={FIELD_LABEL}>
          {p.label}
        </label>
        {p.hint && (
          <p id={`${id}-hint`} className={FIELD_HINT}>
            {p.hint}
          </p>
        )}
      </div>
      <Switch
        id={id}
        label={p.label}
        labelledBy={`${id}-label`}
        describedBy={p.hint ? `${id}-hint` : undefined}
        checked={p.checked}
        onChange={p.onChange}
        disabled={p.disabled}
      />
    </div>
  );
}
