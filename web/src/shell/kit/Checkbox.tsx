// A tick box with its label beside it (Radix checkbox: a button with the checkbox role,
// Space ticks it, the label ticks it too).
import * as RadixCheckbox from "@radix-ui/react-checkbox";
import { Check } from "lucide-react";
import { useId } from "react";
import { CHOICE_LABEL, TICK_BOX } from "./look";

export function Checkbox(p: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
}) {
  const auto = useId();
  const id = p.id ?? auto;
  return (
    <span className="flex items-center gap-2">
      <RadixCheckbox.Root
        id={id}
        className={TICK_BOX}
        checked={p.checked}
        disabled={p.disabled}
        aria-labelledby={`${id}-label`}
        onCheckedChange={(c) => p.onChange(c === true)}
      >
        <RadixCheckbox.Indicator>
          <Check aria-hidden className="size-3.5" strokeWidth={3} />
        </RadixCheckbox.Indicator>
      </RadixCheckbox.Root>
      <label id={`${id}-label`} htmlFor={id} className={`${CHOICE_LABEL} ${p.disabled ? "opacity-60" : ""}`}>
        {p.label}
      </label>
    </span>
  );
}
