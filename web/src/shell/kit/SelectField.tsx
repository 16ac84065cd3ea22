// A choice from a short list, drawn as the kit's field with its arrow. It stays the
// browser's own select element: the form's Enter walks to it, the scanner counts it as a
// text field, and it opens with the keyboard as every select does.
import { ChevronDown } from "lucide-react";
import { describedBy, FieldFrame, useFieldIds, type FieldText } from "./FieldFrame";
import { SELECT_BOX } from "./look";

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export function SelectField(
  p: FieldText & {
    value: string;
    onChange: (value: string) => void;
    options: SelectOption[];
    id?: string;
    disabled?: boolean;
  },
) {
  const { id, messageId } = useFieldIds(p.id);
  return (
    <FieldFrame {...p} id={id} messageId={messageId}>
      <span className="relative block">
        <select
          id={id}
          className={SELECT_BOX}
          disabled={p.disabled}
          aria-invalid={!!p.error}
          aria-describedby={describedBy(p, messageId)}
          value={p.value}
          onChange={(e) => p.onChange(e.target.value)}
        >
          {p.options.map((o) => (
            <option key={o.value} value={o.value} disabled={o.disabled}>
              {o.label}
            </option>
          ))}
        </select>
        <ChevronDown aria-hidden className="pointer-events-none absolute right-2 top-1/2 size-4 -translate-y-1/2 text-muted" />
      </span>
    </FieldFrame>
  );
}
