// The messages between the main window and the customer window: event names, window labels,
// limits, and the parsers with which the receiver turns an untrusted payload into a record or
// drops it. Both pages use this one module. Amounts travel as display text written by the
// main window, never as numbers.

export const SNAPSHOT_EVENT = "customer-display:snapshot";
export const SAVED_EVENT = "customer-display:saved";
export const CONFIG_EVENT = "customer-display:config";
export const READY_EVENT = "customer-display:ready";
export const CLOSED_EVENT = "customer-display:closed";
export const CUSTOMER_LABEL = "customer";
export const MAIN_LABEL = "main";

export const TEXT_MAX = 64;
export const SHOP_NAME_MAX = 100;
export const PHONE_MAX = 64;
export const WELCOME_MAX = 120;
export const NAME_MAX = 200;
export const LINES_MAX = 200;
export const TAXES_MAX = 20;
export const SLIDES_MAX = 10;
export const SECONDS_MIN = 3;
export const SECONDS_MAX = 15;
export const SECONDS_DEFAULT = 8;

export const PROMO_NAME = /^promo-[a-z0-9]{1,16}-[a-z0-9]{1,16}\.(?:jpg|png|webp)$/;

export function isPromoName(name: unknown): name is string {
  return typeof name === "string" && PROMO_NAME.test(name);
}

export interface DisplayLine {
  id: string;
  name: string;
  qty: string;
  unit: string;
  total: string;
  saved: string | null;
  listUnit: string | null;
  netUnit: string | null;
}

export interface DisplayTax {
  label: string;
  amount: string;
}

/** The bill as the sender builds it, before session and counters are added. */
export interface SnapshotBody {
  lines: DisplayLine[];
  hidden: number;
  itemCount: number;
  subtotal: string;
  discount: string | null;
  taxes: DisplayTax[];
  shipping: string | null;
  adjustment: string | null;
  total: string;
  paid: string | null;
  change: string | null;
  unreadable: boolean;
}

export interface Snapshot extends SnapshotBody {
  v: 1;
  session: string;
  seq: number;
  beat: number;
}

export interface Saved {
  v: 1;
  session: string;
  seq: number;
  total: string;
  change: string | null;
}

export type Theme = "light" | "dark" | "system";

export interface DisplayConfig {
  v: 1;
  shopName: string;
  phone: string;
  welcome: string;
  secondsPerSlide: number;
  slides: string[];
  theme: Theme;
}

// An amount as the main window writes it in any of the shop's number formats: a prefix
// without digits (the currency label), then digits with grouping marks (",", "." or a
// space) and a decimal part ("1,234.50", "1.234,50", "1 234,50", "12,34,567.50"). A signed
// amount may begin with "-" before the label, as a negative money text does.
const AMOUNT = /^[^\d-]*\d(?:[\d,. ]*\d)?$/;

function strictAmount(value: unknown, signed: boolean): string | null | undefined {
  if (value === undefined || value === null) return null;
  if (typeof value !== "string" || value.length > TEXT_MAX) return undefined;
  const body = signed && value.startsWith("-") ? value.slice(1) : value;
  return AMOUNT.test(body) ? value : undefined;
}

type Obj = Record<string, unknown>;

function isObject(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function count(value: unknown): number | undefined {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : undefined;
}

function text(value: unknown, max: number): string | undefined {
  return typeof value === "string" ? value.slice(0, max) : undefined;
}

/** A text or null whose key must be present. */
function keyedText(o: Obj, key: string): string | null | undefined {
  if (!(key in o)) return undefined;
  const v = o[key];
  return v === null ? null : text(v, TEXT_MAX);
}

/** A text or null that may be absent (absent reads as null). */
function optionalText(o: Obj, key: string): string | null | undefined {
  const v = o[key];
  return v === undefined || v === null ? null : text(v, TEXT_MAX);
}

function parseLine(value: unknown): DisplayLine | undefined {
  if (!isObject(value)) return undefined;
  const id = text(value.id, TEXT_MAX);
  const name = text(value.name, NAME_MAX);
  const qty = text(value.qty, TEXT_MAX);
  const unit = text(value.unit, TEXT_MAX);
  const total = text(value.total, TEXT_MAX);
  const saved = strictAmount(value.saved, false);
  const listUnit = strictAmount(value.listUnit, true);
  const netUnit = strictAmount(value.netUnit, true);
  if (id === undefined || name === undefined || qty === undefined || unit === undefined ||
      total === undefined || saved === undefined || listUnit === undefined || netUnit === undefined) {
    return undefined;
  }
  return { id, name, qty, unit, total, saved, listUnit, netUnit };
}

function parseTax(value: unknown): DisplayTax | undefined {
  if (!isObject(value)) return undefined;
  const label = text(value.label, NAME_MAX);
  const amount = text(value.amount, TEXT_MAX);
  return label === undefined || amount === undefined ? undefined : { label, amount };
}

function allOf<T>(value: unknown, max: number, parse: (v: unknown) => T | undefined): T[] | undefined {
  if (!Array.isArray(value) || value.length > max) return undefined;
  const out: T[] = [];
  for (const entry of value) {
    const parsed = parse(entry);
    if (parsed === undefined) return undefined;
    out.push(parsed);
  }
  return out;
}

/** The snapshot, normalised, or undefined when any rule is broken (the whole message is dropped). */
export function parseSnapshot(payload: unknown): Snapshot | undefined {
  if (!isObject(payload) || payload.v !== 1) return undefined;
  const session = text(payload.session, TEXT_MAX);
  const seq = count(payload.seq);
  const beat = count(payload.beat);
  const hidden = count(payload.hidden);
  const lines = allOf(payload.lines, LINES_MAX, parseLine);
  const taxes = allOf(payload.taxes, TAXES_MAX, parseTax);
  const itemCount = payload.itemCount;
  const subtotal = text(payload.subtotal, TEXT_MAX);
  const total = text(payload.total, TEXT_MAX);
  const discount = keyedText(payload, "discount");
  const shipping = keyedText(payload, "shipping");
  const adjustment = optionalText(payload, "adjustment");
  const paid = optionalText(payload, "paid");
  const change = optionalText(payload, "change");
  const unreadable = payload.unreadable;
  if (session === undefined || seq === undefined || beat === undefined || hidden === undefined ||
      lines === undefined || taxes === undefined || subtotal === undefined || total === undefined ||
      discount === undefined || shipping === undefined || adjustment === undefined ||
      paid === undefined || change === undefined || typeof unreadable !== "boolean" ||
      typeof itemCount !== "number" || !Number.isFinite(itemCount) || itemCount < 0) {
    return undefined;
  }
  return {
    v: 1, session, seq, beat, lines, hidden, itemCount, subtotal, discount, taxes, shipping,
    adjustment, total, paid, change, unreadable,
  };
}

export function parseSaved(payload: unknown): Saved | undefined {
  if (!isObject(payload) || payload.v !== 1) return undefined;
  const session = text(payload.session, TEXT_MAX);
  const seq = count(payload.seq);
  const total = text(payload.total, TEXT_MAX);
  const change = keyedText(payload, "change");
  if (session === undefined || seq === undefined || total === undefined || change === undefined) {
    return undefined;
  }
  return { v: 1, session, seq, total, change };
}

/** A finite number clamped to 3..15; anything else gives 8. */
export function clampSeconds(x: unknown): number {
  if (typeof x !== "number" || !Number.isFinite(x)) return SECONDS_DEFAULT;
  return Math.min(SECONDS_MAX, Math.max(SECONDS_MIN, x));
}

const THEMES: readonly Theme[] = ["light", "dark", "system"];

export function parseConfig(payload: unknown): DisplayConfig | undefined {
  if (!isObject(payload) || payload.v !== 1) return undefined;
  const shopName = text(payload.shopName, SHOP_NAME_MAX);
  const phone = text(payload.phone, PHONE_MAX) ?? "";
  const welcome = text(payload.welcome, WELCOME_MAX);
  const seconds = payload.secondsPerSlide;
  const theme = payload.theme;
  if (shopName === undefined || welcome === undefined || typeof seconds !== "number" ||
      !Number.isFinite(seconds) || !Array.isArray(payload.slides) ||
      !THEMES.includes(theme as Theme)) {
    return undefined;
  }
  const slides = payload.slides.filter(isPromoName).slice(0, SLIDES_MAX);
  return {
    v: 1, shopName, phone, welcome, secondsPerSlide: clampSeconds(Math.round(seconds)), slides,
    theme: theme as Theme,
  };
}
