// One choice among a few, shown all at once (Radix radio group: the arrow keys move the
// choice, only the chosen radio is in the tab order).
import * as RadixRadio from "@radix-ui/react-radio-group";
import { useId } from "react";
import { CHOICE_LABEL, FIELD_ERROR, FIELD_LABEL, RADIO_DOT, RADIO_MARK } from "./look";
import type { SelectOption } from "./SelectField";

export function RadioGroup(p: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  options: SelectOption[];
  disabled?: boolean;
  error?: string | null;
  orientation?: "horizontal" | "vertical";
}) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <span id={`${id}-label`} className={FIELD_LABEL}>
        {p.label}
      </span>
      <RadixRadio.Root
        aria-labelledby={`${id}-label`}
        aria-describedby={p.error ? `${id}-message` : undefined}
        className={`flex gap-x-4 gap-y-1.5 ${p.orientation === "vertical" ? "flex-col" : "flex-wrap"}`}
        value={p.value}
        disabled={p.disabled}
        orientation={p.orientation ?? "horizontal"}
        onValueChange={p.onChange}
      >
        {p.options.map((o, i) => (
          <span key={o.value} className="flex items-center gap-2">
            <RadixRadio.Item
              id={`${id}-${i}`}
              value={o.value}
              disabled={o.disabled}
              aria-labelledby={`${id}-${i}-label`}
              className={RADIO_DOT}
            >
              <RadixRadio.Indicator className={RADIO_MARK} />
            </RadixRadio.Item>
            <label id={`${id}-${i}-label`} htmlFor={`${id}-${i}`} className={CHOICE_LABEL}>
              {o.label}
            </label>
          </span>
        ))}
      </RadixRadio.Root>
      {p.error && (
        <p id={`${id}-message`} role="alert" className={FIELD_ERROR}>
          {p.error}
        </p>
      )}
    </div>
  );
}
