// The integrations' form and chips: every field is required and its value trimmed.
import type { Tone } from "../../shell/kit/listPieces";
import type { Integration, IntegrationField } from "./queries";

export const STATUS_CHIPS: Record<Integration["status"], { tone: Tone; label: string }> = {
  connected: { tone: "success", label: "Connected" },
  failed: { tone: "danger", label: "Not working" },
  none: { tone: "neutral", label: "Not connected" },
};

// The trimmed values to send, or null with "Enter {field}" under each empty field.
export function checkValues(
  fields: IntegrationField[],
  typed: Record<string, string>,
): { values: Record<string, string> | null; errors: Record<string, string> } {
  const values: Record<string, string> = {};
  const errors: Record<string, string> = {};
  for (const f of fields) {
    const v = (typed[f.key] ?? "").trim();
    if (v === "") errors[f.key] = `Enter ${f.label}`;
    else values[f.key] = v;
  }
  return { values: Object.keys(errors).length === 0 ? values : null, errors };
}
