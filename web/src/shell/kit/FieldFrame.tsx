// A field's frame as every form draws it: the label above, the control, then the field's
// refusal (announced) or else its hint. The control names the frame's ids: `id` for the
// label, `messageId` for aria-describedby while a message shows.
import { useId, type ReactNode } from "react";
import { FIELD_ERROR, FIELD_HINT, FIELD_LABEL } from "./look";

export interface FieldText {
  label: string;
  // The label is read by assistive technology only (a toolbar's search field).
  labelHidden?: boolean;
  hint?: string;
  // A refusal of the field's value, shown under it.
  error?: string | null;
  className?: string;
}

export function useFieldIds(id?: string) {
  const auto = useId();
  const fieldId = id ?? auto;
  return { id: fieldId, messageId: `${fieldId}-message` };
}

export function FieldFrame(
  p: FieldText & { id: string; messageId: string; children: ReactNode },
) {
  return (
    <div className={`flex min-w-0 flex-col gap-1 ${p.className ?? ""}`}>
      <label htmlFor={p.id} className={p.labelHidden ? "sr-only" : FIELD_LABEL}>
        {p.label}
      </label>
      {p.children}
      {p.error ? (
        <p id={p.messageId} role="alert" className={FIELD_ERROR}>
          {p.error}
        </p>
      ) : (
        p.hint && (
          <p id={p.messageId} className={FIELD_HINT}>
            {p.hint}
          </p>
        )
      )}
    </div>
  );
}

// What a control says about its message, for aria-describedby.
export const describedBy = (p: FieldText, messageId: string) => (p.error || p.hint ? messageId : undefined);
