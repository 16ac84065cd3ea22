// Where a refused partner save is shown: the name's, the share's and the amount's refusals
// under their fields, every other (a lost partner, no right, a failed write) at the top.
import { DomainError } from "../../data/domainError";
import { errorText } from "../../strings/messages";

export type FormField = "name" | "share" | "amount" | "top";

const FIELD_OF: Record<string, FormField> = {
  "partner.name_required": "name",
  "partner.name_taken": "name",
  "partner.rule_invalid": "share",
  "payment.invalid_amount": "amount",
};

// `shareShown` false: the share field is not on the form, so its refusal goes to the top.
export function formFailure(failure: unknown, shareShown: boolean): { field: FormField; text: string } {
  const field = (failure instanceof DomainError && FIELD_OF[failure.code]) || "top";
  return { field: field === "share" && !shareShown ? "top" : field, text: errorText(failure) };
}
