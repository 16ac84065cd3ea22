// The rules of the sync pages that need no browser: the status button's state and label, the
// text of a sync failure, and the data check's rows, groups and summary. Texts shared with the
// phone edition pass through desktopWording before they are shown.
import { desktopWording } from "../../shell/desktopWording";
import { messageText } from "../../strings/messages";
import { fillText } from "../../strings/messages";
import catalogue from "../../strings/catalogue.json";

const syncUi = catalogue.ui.sync;

// A catalogue text of the sync pages, worded for this PC.
export const syncText = (key: keyof typeof syncUi, values: Record<string, string | number> = {}): string =>
  desktopWording(fillText(syncUi[key], values));

// The hosted API's failure codes with their texts; sync failures reuse them.
export const API_TEXTS: Readonly<Record<string, string>> = {
  offline: "No internet connection. Connect and try again.",
  blocked: "This network cannot reach the VORN POS server. Try another network.",
  server: "Unexpected answer from the server. Try again shortly.",
  server_error: "The server answered with an error. Try again shortly.",
  bad_answer: "Unexpected answer from the server. Try again shortly.",
  unauthorized: "Please sign in again.",
  rate_limited: "Too many tries. Wait a while and try again.",
  daily_limit:
    "The VORN POS server has done all it can for today. Try again tomorrow morning. Sales and everything else keep working on this device.",
  server_busy: "The VORN POS server is busy. It is tried again in a few minutes.",
  forbidden: "You do not have permission to do this.",
  not_found: "This was not found. It may have been removed.",
  bad_request: "Some details are missing or not valid. Check them and try again.",
  // The account's sign-in and device codes.
  cancelled: "Sign-in was cancelled.",
  timeout: "Sign-in took too long. Try again.",
  failed: "Google sign-in did not work. Try again.",
  unavailable: "Sign-in is not ready on the server yet. Try again later.",
  not_configured: "Google sign-in is not set up in this build of the app yet.",
  invalid_google_token: "Google sign-in could not be confirmed. Try again.",
  nonce_invalid: "The sign-in took too long. Try again.",
  session_revoked: "You were signed out. Please sign in again.",
  account_deleted: "This account was deleted. Sign in to create a new one.",
  account_banned: "This shop is suspended. Contact VORN POS support.",
  device_pending: "This PC is waiting for approval.",
  device_rejected: "This PC was not approved.",
  interrupted: "Sign-in was interrupted. Try again.",
  // The team's codes.
  invite_invalid: "This code is not valid. Check it and try again.",
  invite_expired: "This code has expired. Ask the owner for a new one.",
  invite_revoked: "This code was cancelled. Ask the owner for a new one.",
  invite_used: "This code was already used.",
  invite_email_mismatch: "This Google account is not the email the code was sent to.",
  invite_wrong_shop: "This code is for another shop.",
  member_exists: "This person is already staff of this shop.",
  already_owner: "This Google account already owns a shop.",
  mail_unavailable: "The email could not be sent. Try again, or give a code instead.",
};

const clockFormat = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });
const whenFormat = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });

// A moment as a clock time ("09:05"), for the end of the daily-limit window.
export const clockTime = (ms: number): string => clockFormat.format(new Date(ms));

// A moment as the day and clock time, for the last sync.
export const whenText = (ms: number): string => whenFormat.format(new Date(ms)).replace(/,/g, "");

// The text shown for a sync failure's code. `limitReset` is the end of the daily-limit window.
export function syncErrorText(code: string | null | undefined, limitReset: number | null = null): string {
  if (!code) return API_TEXTS.server;
  if (code === "daily_limit") {
    return limitReset === null ? API_TEXTS.daily_limit : syncText("pausedUntil", { time: clockTime(limitReset) });
  }
  if (code === "sync_waiting") return syncText("waiting");
  if (Object.hasOwn(API_TEXTS, code)) return API_TEXTS[code];
  // A worker's own refusal (a dotted key of the catalogue).
  if (code.includes(".")) return messageText(code);
  return API_TEXTS.server;
}

// The code of a failure thrown by a worker command or a host command.
export function failureCode(failure: unknown): string | null {
  if (typeof failure !== "object" || failure === null) return null;
  if ("code" in failure && typeof failure.code === "string") return failure.code;
  // A host command's failure is its one text: a code of the hosted API.
  if ("text" in failure && typeof failure.text === "string" && /^[a-z_.]+$/.test(failure.text)) return failure.text;
  return null;
}

export interface SyncStatusView {
  phase: string;
  lastSync: number | null;
  error: string | null;
  pending: number;
  limitReset: number | null;
  inShop: boolean;
  paused: boolean;
  approved: boolean;
}

export type ButtonState = "syncing" | "error" | "off" | "idle";

// The title bar's status button: the first row that holds decides.
export function statusButton(s: SyncStatusView): { state: ButtonState; label: string } {
  if (s.phase === "running") return { state: "syncing", label: syncText("running") };
  if (s.phase === "error") return { state: "error", label: `Sync failed: ${syncErrorText(s.error, s.limitReset)}` };
  if (!s.inShop || !s.approved) return { state: "off", label: "Sync starts once this PC is in the shop" };
  if (s.paused) return { state: "off", label: syncText("paused") };
  const now = syncText("syncNow");
  if (s.pending > 0) {
    return { state: "idle", label: `${now}. ${s.pending === 1 ? "1 change waits" : `${s.pending} changes wait`}` };
  }
  if (s.lastSync !== null) return { state: "idle", label: `${now}. Last sync ${whenText(s.lastSync)}` };
  return { state: "idle", label: now };
}

// What a click on the button (or "Sync now" anywhere) shows for a failure: an information
// notice while the daily-limit window is open, else an error notice.
export function failureNotice(
  code: string | null,
  limitReset: number | null,
  now: number,
): { tone: "info" | "error"; text: string } {
  const open = code === "daily_limit" || (limitReset !== null && limitReset > now);
  return { tone: open ? "info" : "error", text: syncErrorText(open && code !== "daily_limit" ? "daily_limit" : code, limitReset) };
}

// ---- The data check ----

export interface CheckKind {
  key: string;
  label: string;
  // The list page that shows the records of this kind.
  route: string | null;
}

export interface CheckGroup {
  title: string;
  kinds: CheckKind[];
}

const kind = (key: string, label: string, route: string | null = null): CheckKind => ({ key, label, route });

export const CHECK_GROUPS: readonly CheckGroup[] = [
  {
    title: "People",
    kinds: [kind("party:client", "Clients", "/clients"), kind("party:supplier", "Suppliers", "/suppliers"), kind("staff", "Staff", "/sub-users")],
  },
  {
    title: "Products and stock",
    kinds: [
      kind("product", "Products", "/products"),
      kind("product_category", "Product categories"),
      kind("stock_movement", "Stock movements", "/inventory"),
      kind("product_batch", "Batches", "/inventory"),
      kind("product_serial", "Serial numbers", "/serials"),
    ],
  },
  {
    title: "Sales",
    kinds: [
      kind("document:invoice", "Invoices", "/invoices"),
      kind("document:estimate", "Estimates", "/estimates"),
      kind("document:sale_order", "Sale orders", "/sale-orders"),
      kind("document:delivery_note", "Delivery notes", "/delivery-notes"),
      kind("document:credit_note", "Credit notes", "/credit-notes"),
      kind("document:sales_return", "Sales returns", "/sales-returns"),
      kind("payment", "Payments", "/payments"),
    ],
  },
  {
    title: "Purchases and expenses",
    kinds: [
      kind("document:purchase", "Purchases", "/purchases"),
      kind("document:purchase_order", "Purchase orders", "/purchase-orders"),
      kind("document:purchase_return", "Purchase returns", "/purchase-returns"),
      kind("expense", "Expenses", "/expenses"),
    ],
  },
];

// Labels and list pages of the other kinds; a kind not named here is labelled from its key.
const OTHER_KINDS: Readonly<Record<string, [string, string | null]>> = {
  tax: ["Taxes", "/settings/tax-discount"],
  tax_rate: ["Tax rates", "/settings/tax-discount"],
  payment_method: ["Payment methods", "/settings/feature/payment"],
  organization: ["Shop details", null],
  document_line: ["Document lines", null],
  expense_category: ["Expense categories", null],
  party_category: ["Client and supplier groups", null],
};

export function kindLabel(key: string): CheckKind {
  const known = OTHER_KINDS[key];
  if (known) return kind(key, known[0], known[1]);
  const words = key.replace(/[:_]+/g, " ").trim();
  return kind(key, words.charAt(0).toUpperCase() + words.slice(1));
}

export interface CheckRow extends CheckKind {
  here: number;
  online: number | null;
  differs: boolean;
}

export interface CheckAnswer {
  local: Record<string, number>;
  online: Record<string, number> | null;
  error: string | null;
}

// The shop's count of a kind. A kind split by its record's kind or type ("party:client")
// is unknown when the shop counts only the whole table ("party"); a kind the shop does not
// name at all has no records there.
function onlineCount(online: Record<string, number>, key: string): number | null {
  if (Object.hasOwn(online, key)) return online[key];
  const table = key.split(":")[0];
  return table !== key && Object.hasOwn(online, table) ? null : 0;
}

// The rows of the data check in their groups. The online counts are left out while sync is
// off: only this PC is counted then.
export function checkRows(answer: CheckAnswer, syncOn: boolean): { title: string; rows: CheckRow[] }[] {
  const online = syncOn ? answer.online : null;
  const row = (k: CheckKind): CheckRow => {
    const here = answer.local[k.key] ?? 0;
    const there = online === null ? null : onlineCount(online, k.key);
    return { ...k, here, online: there, differs: there !== null && there !== here };
  };
  const grouped = new Set(CHECK_GROUPS.flatMap((g) => g.kinds.map((k) => k.key)));
  // Tables whose records are counted by kind ("party:client"): their whole count is no row.
  const split = new Set([...grouped].filter((key) => key.includes(":")).map((key) => key.split(":")[0]));
  const others = [...new Set([...Object.keys(answer.local), ...Object.keys(online ?? {})])]
    .filter((key) => !grouped.has(key) && !split.has(key))
    .map(kindLabel)
    .sort((a, b) => a.label.localeCompare(b.label));
  const groups = CHECK_GROUPS.map((g) => ({ title: g.title, rows: g.kinds.map(row) }));
  if (others.length > 0) groups.push({ title: "Other records", rows: others.map(row) });
  return groups;
}

export type CheckSummary =
  | { kind: "counting" }
  | { kind: "off" }
  | { kind: "notCounted"; reason: string }
  | { kind: "match" }
  | { kind: "differ"; count: number };

export function checkSummary(answer: CheckAnswer | null, syncOn: boolean, rows: CheckRow[]): CheckSummary {
  if (answer === null) return { kind: "counting" };
  if (!syncOn) return { kind: "off" };
  if (answer.online === null) return { kind: "notCounted", reason: syncErrorText(answer.error) };
  const count = rows.filter((r) => r.differs).length;
  return count === 0 ? { kind: "match" } : { kind: "differ", count };
}

export function summaryText(s: CheckSummary): string {
  switch (s.kind) {
    case "counting":
      return "Counting the records...";
    case "off":
      return syncText("checkOff");
    case "notCounted":
      return `The shop's records online could not be counted. ${s.reason}`;
    case "match":
      return "All records match the shop online.";
    case "differ":
      return s.count === 1 ? "1 kind of record differs from the shop online." : `${s.count} kinds of record differ from the shop online.`;
  }
}

// ---- What a "Sync now" shows ----

export interface SyncOutcome {
  tone: "success" | "info" | "error";
  text: string;
}

// The answer of syncNow as a notice: null when there is nothing to say (the join dialog opens
// by itself on needs_join; null means the account is not approved and the status says so).
// `page` is the Online sync page's wording, which also names a first sync and an empty shop.
export function syncNowOutcome(result: unknown, page: boolean): SyncOutcome | null {
  const kind = typeof result === "object" && result !== null && "kind" in result ? (result as { kind: unknown }).kind : null;
  if (kind === "synced") {
    const first = (result as { first?: unknown }).first === true;
    return { tone: "success", text: page && first ? syncText("started") : syncText("synced") };
  }
  if (kind === "shop_empty") return { tone: "info", text: syncText("staffEmpty") };
  if (kind === "other_shop") return { tone: "error", text: syncText("otherShopTitle") };
  return null;
}

// A failed "Sync now" as a notice.
export function syncFailureOutcome(failure: unknown, limitReset: number | null, now: number): SyncOutcome {
  return failureNotice(failureCode(failure), limitReset, now);
}

// ---- The setup screens ----

export type SetupView =
  | { screen: "none" }
  | { screen: "otherShop" }
  | { screen: "staff"; state: "checking" | "staffEmpty" | "staffWaiting" }
  | { screen: "staff"; state: "failed"; reason: string }
  | { screen: "ownerChecking" }
  | { screen: "join"; shopRecords: number; ownRecords: number }
  | { screen: "ownerFailed"; reason: string };

interface SetupStatus {
  phase: string;
  shopRecords: number | null;
  limitReset: number | null;
  setup: unknown;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// Which screen the status's setup asks for, on a staff member's own PC or an owner's.
export function setupView(s: SetupStatus, staffPc: boolean): SetupView {
  const setup = typeof s.setup === "object" && s.setup !== null ? (s.setup as Record<string, unknown>) : null;
  const state = setup ? (setup.state ?? setup.kind) : null;
  if (state === "otherShop" || s.phase === "otherShop") return { screen: "otherShop" };
  if (staffPc) {
    if (state === "checking" || state === "staffEmpty" || state === "staffWaiting") return { screen: "staff", state };
    if (state === "failed") return { screen: "staff", state, reason: syncErrorText(setup?.code as string, s.limitReset) };
    return { screen: "none" };
  }
  if (state === "checking") return num(setup?.ownRecords) > 0 ? { screen: "none" } : { screen: "ownerChecking" };
  if (state === "ask") return { screen: "join", shopRecords: num(setup?.shopRecords), ownRecords: num(setup?.ownRecords) };
  if (state === "failed") return { screen: "ownerFailed", reason: syncErrorText(setup?.code as string, s.limitReset) };
  // A sync run that found the shop's records (from the Online sync page) asks as well.
  if (s.phase === "needsJoin") return { screen: "join", shopRecords: num(s.shopRecords), ownRecords: num(setup?.ownRecords) };
  return { screen: "none" };
}
