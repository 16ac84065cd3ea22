// Small rules the lines pane and its dialogs share: stock tones, the discount cell's text,
// and how a line names itself.
import { formatMoney, parseMoney, type Money } from "../../../../data/money";
import type { Quantity } from "../../../../data/qty";
import { asciiDigits, moneyPlain, percentPlain } from "../../../../shell/kit/numberText";
import type { Discount } from "../../model/documentTotals";
import type { DraftLine } from "../../model/draftModel";

export type StockTone = "out" | "low" | "ok";

/** Out at 0 or below, low at or below the minimum (5 units when none is set), else ok. */
export function stockTone(qty: Quantity, minStock: Quantity): StockTone {
  if (qty <= 0) return "out";
  if (qty <= (minStock > 0 ? minStock : 5000)) return "low";
  return "ok";
}

export const TONE_CLASS: Record<StockTone, string> = {
  out: "text-danger",
  low: "text-amber-600 dark:text-amber-400",
  ok: "text-emerald-600 dark:text-emerald-400",
};

export const firstLine = (line: Pick<DraftLine, "description">) => line.description.split("\n")[0];

export const RATE_HINT = "Enter an amount, for example 1250.50.";
export const PERCENT_HINT = "Enter a percent from 0 to 100, for example 12.5.";
export const QTY_ABOVE_ZERO = "Please enter the quantity greater than 0";
export const TOO_MANY_SERIALS = "There are more serial numbers than units. Remove some or raise the quantity.";
export const BUILD_NOTICE =
  "This item is a part of a PC build. Changing it changes the price this sale charges for the build.";
export const ITEM_LEVEL_QUESTION = "Per item discounts replace the overall discount. Continue?";

/** The discount cell's text of a discount: "12.5%" or "300.00". */
export function discountText(discount: Discount | undefined): string {
  if (!discount) return "";
  return discount.kind === "percent" ? `${percentPlain(discount.bp)}%` : moneyPlain(discount.minor);
}

export function discountShown(discount: Discount | undefined): string {
  if (!discount) return "";
  return discount.kind === "percent" ? `${percentPlain(discount.bp)}%` : formatMoney(discount.minor);
}

/**
 * Cleans the discount cell's text as it is typed: other scripts' digits become 0-9, a
 * leading word (a currency sign) goes, a lone comma where the point belongs becomes the
 * point, anything else but digits and one point goes; at most 2 decimals and 15 digits,
 * and a "%" anywhere makes it a percent, put at the end.
 */
export function cleanDiscountText(typed: string): string {
  let text = asciiDigits(typed).trim();
  const percent = text.includes("%");
  text = text.replace(/%/g, "");
  text = text.replace(/^[^\d.,\s]+\.?\s*/u, "");
  if (!text.includes(".") && (text.match(/,/g) ?? []).length === 1 && /,\d{0,2}$/.test(text)) {
    text = text.replace(",", ".");
  }
  text = text.replace(/[^\d.]/g, "");
  const point = text.indexOf(".");
  let whole = point < 0 ? text : text.slice(0, point);
  let decimals = point < 0 ? null : text.slice(point + 1).replace(/\./g, "").slice(0, 2);
  whole = whole.slice(0, 15 - (decimals?.length ?? 0));
  if (decimals !== null) decimals = decimals.slice(0, Math.max(0, 15 - whole.length));
  return `${whole}${decimals !== null ? `.${decimals}` : ""}${percent ? "%" : ""}`;
}

/** Reads the discount cell: undefined for none, null for a text that does not read. */
export function readDiscountText(text: string): Discount | undefined | null {
  const t = text.trim();
  if (t === "") return undefined;
  if (t.endsWith("%")) {
    const match = /^(\d+)(?:\.(\d{0,2}))?%$/.exec(t);
    if (!match) return null;
    const bp = Number(match[1]) * 100 + Number((match[2] ?? "").padEnd(2, "0"));
    if (bp > 10000) return null;
    return bp === 0 ? undefined : { kind: "percent", bp };
  }
  let minor: Money;
  try {
    minor = parseMoney(t);
  } catch {
    return null;
  }
  return minor === 0 ? undefined : { kind: "amount", minor };
}

/** The line with a new note: a part's own note, else the lines under the item's name. */
export function withNote(line: DraftLine, note: string): DraftLine {
  const text = note.trim();
  if (line.part) return { ...line, part: { ...line.part, note: text.replace(/\r\n/g, "\n").trim() } };
  return { ...line, description: text ? `${firstLine(line)}\n${text}` : firstLine(line) };
}
