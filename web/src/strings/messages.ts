// The message catalogue's texts for the page: the text of a message key and the text the
// user sees for a failure. The worker reads the same catalogue.json, so both sides give
// the same text for every key.
import catalogue from "./catalogue.json";

const errors: Readonly<Record<string, string>> = catalogue.errors;

export const unexpectedText: string = catalogue.unexpected;

// The text of a message key, or the general unexpected-error text for a key the
// catalogue does not hold.
export function messageText(key: string): string {
  return Object.hasOwn(errors, key) ? errors[key] : unexpectedText;
}

function codeOf(failure: unknown): string | null {
  if (typeof failure !== "object" || failure === null || !("code" in failure))
    return null;
  return typeof failure.code === "string" ? failure.code : null;
}

function detailOf(failure: object): unknown {
  // Error records and DomainError carry it as `details`.
  if ("details" in failure && failure.details != null) return failure.details;
  return "detail" in failure ? failure.detail : undefined;
}

// The text shown for a failure: its key's text, and when it carries a text detail, that
// text without its closing full stop, then ": ", the detail and ".". A text that does not
// end in a full stop keeps its last character. Anything without a known key shows the
// general unexpected-error text.
export function errorText(failure: unknown): string {
  const code = codeOf(failure);
  if (code === null || !Object.hasOwn(errors, code)) return unexpectedText;
  const text = errors[code];
  const detail = detailOf(failure as object);
  if (typeof detail !== "string" || detail === "") return text;
  return `${text.endsWith(".") ? text.slice(0, -1) : text}: ${detail}.`;
}

// Every `{name}` in a text replaced by the value given under that name; a name without a
// value becomes the empty text.
export function fillText(
  text: string,
  values: Record<string, string | number>,
): string {
  return text.replace(/\{(\w+)\}/g, (_, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : "",
  );
}

// The form field that shows a failure of each key; a key without one is shown above the
// form.
const FIELD_KEYS: Record<string, string[]> = {
  name: [
    "party.name_required",
    "party.duplicate_name",
    "partner.name_required",
    "partner.name_taken",
    "product.name_required",
    "product.duplicate_name",
    "build.name_required",
    "build.name_too_long",
    "tax.name_required",
    "tax.duplicate_name",
    "category.name_required",
    "category.duplicate_name",
    "payment_method.name_required",
    "payment_method.duplicate_name",
    "organization.name_required",
    "staff.name_required",
    "staff.name_too_long",
    "staff.duplicate_name",
  ],
  email: ["party.invalid_email", "staff.invalid_email"],
  phone: ["party.invalid_phone"],
  creditLimit: ["party.invalid_credit_limit"],
  ruleBp: ["partner.rule_invalid"],
  unit: ["product.unit_required"],
  barcode: ["product.duplicate_barcode"],
  minStock: ["product.min_stock_exceeds_opening"],
  openingQty: ["product.fraction_not_allowed"],
  saleRate: ["product.invalid_number"],
  warrantyValue: ["warranty.invalid"],
  rateBp: ["tax.rate_required", "tax.invalid_rate"],
  amount: [
    "payment.invalid_amount",
    "payment.exceeds_balance",
    "payment.allocation_exceeds_amount",
    "payment.offset_exceeds",
    "credit.refund_exceeds_balance",
    "credit.invalid_amount",
    "payment.writeoff_exceeds_balance",
    "money.invalid",
    "money.too_large",
    "expense.invalid_amount",
    "commission.overpay",
  ],
  cashReceived: ["payment.invalid_tendered"],
  qty: ["qty.invalid", "qty.too_large"],
  date: ["date.invalid"],
  pin: ["staff.invalid_pin", "staff.wrong_pin", "staff.locked"],
  value: [
    "commission.invalid_value",
    "commission.percent_too_high",
    "commission.amount_too_high",
    "commission.below_paid",
  ],
  text: ["terms.text_required", "terms.duplicate", "terms.too_long"],
  label: [
    "custom_field.label_required",
    "custom_field.duplicate",
    "custom_field.label_too_long",
    "custom_field.too_many",
  ],
};

const fieldOfKey = new Map<string, string>(
  Object.entries(FIELD_KEYS).flatMap(([field, keys]) =>
    keys.map((key) => [key, field] as const),
  ),
);

export function errorField(failure: unknown): string | null {
  const code = codeOf(failure);
  // A refused setting names its key in the failure's own text.
  if (code === "settings.invalid" && failure instanceof Error) {
    const named = /^Invalid value for (\w+)$/.exec(failure.message);
    if (named) return named[1];
  }
  return (code !== null && fieldOfKey.get(code)) || null;
}
