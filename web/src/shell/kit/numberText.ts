// Cleaning of typed number text and the codecs of the number fields. Cleaning runs on
// every change before the value is stored. A keystroke that would go beyond a field's
// limit is simply not taken; a pasted or dropped text beyond the limit is never cut
// short: it stays as given and is refused with its message key. Nothing a person typed is
// dropped to make a number of it: a text that is no number ("2O.5x") stays as typed and is
// refused, and so is a minus in a field that takes no negative amount.
import { DomainError } from "../../data/domainError";
import { formatMoney, parseMoney } from "../../data/money";
import { formatQty, parseQty } from "../../data/qty";

export const MAX_NUMBER_DIGITS = 15;

export interface Cleaned {
  text: string;
  // The message key when the text holds more than the field takes.
  refused: string | null;
}

const DIGIT_FORMS: [number, number][] = [
  [0x0660, 0x0669],
  [0x06f0, 0x06f9],
  [0xff10, 0xff19],
];

export function asciiDigits(text: string): string {
  let out = "";
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    const form = DIGIT_FORMS.find(([lo, hi]) => code >= lo && code <= hi);
    out += form ? String(code - form[0]) : ch;
  }
  return out;
}

// The new text is the previous one with exactly one character inserted: that character.
function insertedChar(prev: string, next: string): { ch: string; at: number } | null {
  if (next.length !== prev.length + 1) return null;
  let i = 0;
  while (i < prev.length && prev[i] === next[i]) i++;
  return next.slice(0, i) + next.slice(i + 1) === prev ? { ch: next[i], at: i } : null;
}

export interface DecimalRule {
  decimals: number;
  negative: boolean;
  // Message keys for too many decimals, for too many digits and for a minus where the field
  // takes no negative number.
  invalidKey: string;
  tooLargeKey: string;
  negativeKey: string;
}

// The key of a text that is no number at all.
export const NOT_A_NUMBER = "number.invalid";

export const MONEY_RULE: DecimalRule = {
  decimals: 2,
  negative: false,
  invalidKey: "money.invalid",
  tooLargeKey: "money.too_large",
  negativeKey: "money.negative",
};

export const QTY_RULE: DecimalRule = {
  decimals: 3,
  negative: false,
  invalidKey: "qty.invalid",
  tooLargeKey: "qty.too_large",
  negativeKey: "qty.negative",
};

export function cleanDecimal(prev: string, next: string, rule: DecimalRule): Cleaned {
  let raw = asciiDigits(next);
  const before = asciiDigits(prev);
  const typed = insertedChar(before, raw);
  if (typed?.ch === ",") raw = raw.slice(0, typed.at) + "." + raw.slice(typed.at + 1);
  // A currency word in front ("Rs. 1,234.50") and blanks go; group commas go below.
  raw = raw.replace(/^\p{L}+\.?\s*/u, "").replace(/\s+/g, "");
  if (/[^0-9.,-]/.test(raw) || raw.indexOf("-") > 0 || /-.*-/.test(raw) || /\..*\./.test(raw)) {
    return { text: next, refused: NOT_A_NUMBER };
  }
  if (raw.startsWith("-") && !rule.negative) return { text: next, refused: rule.negativeKey };
  let kept = raw.replace(/,/g, "");
  const negative = kept.startsWith("-");
  kept = kept.replace(/-/g, "");
  const dot = kept.indexOf(".");
  const whole = dot < 0 ? kept : kept.slice(0, dot);
  const decimals = dot < 0 ? "" : kept.slice(dot + 1);
  const sign = negative ? "-" : "";
  const point = dot >= 0 && rule.decimals > 0 ? "." : "";
  const full = `${sign}${whole}${point}${decimals}`;

  let refused: string | null = null;
  if (decimals.length > rule.decimals) refused = rule.invalidKey;
  else if (whole.length + decimals.length > MAX_NUMBER_DIGITS) refused = rule.tooLargeKey;
  if (refused === null) return { text: full, refused: null };
  // One typed character too many is not taken; anything else is shown as given.
  if (typed) return { text: cleanDecimal("", prev, rule).text, refused: null };
  return { text: full, refused };
}

export function cleanDigits(prev: string, next: string, max = MAX_NUMBER_DIGITS): Cleaned {
  const text = asciiDigits(next).replace(/\D/g, "");
  if (text.length <= max) return { text, refused: null };
  if (insertedChar(asciiDigits(prev), asciiDigits(next))) return { text: prev, refused: null };
  return { text, refused: "input.too_long" };
}

export const PHONE_MAX = 20;

export function cleanPhone(prev: string, next: string): Cleaned {
  const text = asciiDigits(next).replace(/[^0-9+\-() ]/g, "");
  if (text.length <= PHONE_MAX) return { text, refused: null };
  if (insertedChar(asciiDigits(prev), asciiDigits(next))) return { text: prev, refused: null };
  return { text, refused: "input.phone_too_long" };
}

// Free text under a length limit, by the same rule: a keystroke beyond it is not taken, a
// longer text pasted in stays as given and is refused.
export function cleanText(prev: string, next: string, max: number): Cleaned {
  if ([...next].length <= max) return { text: next, refused: null };
  if (insertedChar(prev, next)) return { text: prev, refused: null };
  return { text: next, refused: "input.text_too_long" };
}

const PERCENT_RULE: DecimalRule = {
  decimals: 2,
  negative: false,
  invalidKey: "percent.invalid",
  tooLargeKey: "percent.invalid",
  negativeKey: "percent.invalid",
};

export function cleanPercent(prev: string, next: string): Cleaned {
  const hadMark = next.includes("%");
  const cleaned = cleanDecimal(prev.replace(/%/g, ""), next.replace(/%/g, ""), PERCENT_RULE);
  // A text that is no percentage stays exactly as typed.
  if (cleaned.refused === NOT_A_NUMBER || cleaned.refused === PERCENT_RULE.negativeKey) {
    return { text: next, refused: cleaned.refused };
  }
  const mark = hadMark && cleaned.text !== "" && cleaned.text !== "." ? "%" : "";
  return { text: cleaned.text + mark, refused: cleaned.refused };
}

// A codec per kind of number field: parse throws a DomainError for an invalid text.
export interface NumberCodec {
  decimals: number;
  negative: boolean;
  rule: DecimalRule;
  parse(text: string): number;
  plain(value: number): string;
  pretty(value: number): string;
  clean(prev: string, next: string): Cleaned;
}

export function moneyPlain(value: number): string {
  const a = Math.abs(value);
  const cents = a % 100;
  return `${value < 0 ? "-" : ""}${(a - cents) / 100}.${String(cents).padStart(2, "0")}`;
}

export function moneyCodec(allowNegative = false): NumberCodec {
  const rule = { ...MONEY_RULE, negative: allowNegative };
  return {
    decimals: 2,
    negative: allowNegative,
    rule,
    parse(text) {
      const value = parseMoney(text);
      if (value < 0 && !allowNegative) throw new DomainError("money.invalid", `Negative amount: ${text}`);
      return value;
    },
    plain: moneyPlain,
    pretty: formatMoney,
    clean: (prev, next) => cleanDecimal(prev, next, rule),
  };
}

export const qtyCodec: NumberCodec = {
  decimals: 3,
  negative: false,
  rule: QTY_RULE,
  parse: parseQty,
  plain: formatQty,
  pretty: formatQty,
  clean: (prev, next) => cleanDecimal(prev, next, QTY_RULE),
};

/** Percent text to basis points: "12.5" is 1250; above `max` basis points is invalid. */
export function parsePercent(text: string, max = 10000): number {
  const match = /^(\d+)(?:\.(\d{1,2}))?$/.exec(text.replace(/%$/, "").trim());
  if (!match) throw new DomainError("percent.invalid", `Invalid percentage: ${JSON.stringify(text)}`);
  const bp = Number(match[1]) * 100 + Number((match[2] ?? "").padEnd(2, "0"));
  if (!Number.isSafeInteger(bp) || bp > max) {
    throw new DomainError("percent.invalid", `Percentage above ${max / 100}: ${text}`);
  }
  return bp;
}

export function percentPlain(bp: number): string {
  const whole = Math.trunc(bp / 100);
  const rest = String(Math.abs(bp % 100)).padStart(2, "0").replace(/0+$/, "");
  return rest ? `${whole}.${rest}` : String(whole);
}

export function percentCodec(max = 10000): NumberCodec {
  return {
    decimals: 2,
    negative: false,
    rule: PERCENT_RULE,
    parse: (text) => parsePercent(text, max),
    plain: percentPlain,
    pretty: (bp) => `${percentPlain(bp)}%`,
    clean: cleanPercent,
  };
}
