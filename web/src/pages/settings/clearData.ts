// Clearing data, as the clear-data page runs it: the checks, the sync gate, the safety copy
// and the clear command, one step after another, each shown as it runs. Every check comes
// before anything is removed; a failure is answered as the text the page shows.
import { DomainError } from "../../data/domainError";
import { groupDigits } from "../../data/displayFormat";
import type { VerifyOutcome } from "../../services/appLock";
import type { ClearRequest, ClearState } from "../../shell/queries";
import { errorText, messageText } from "../../strings/messages";

export type ClearKind = "pc" | "shop";
export type ClearStep = "checking" | "syncing" | "safety" | "clearing";

export const CLEAR_WORD = "CLEAR";
// A safety copy older than this no longer covers a clear.
export const SAFETY_COPY_LIFE_MS = 600_000;

export const STEP_TEXTS: Record<ClearStep, string> = {
  checking: "Checking",
  syncing: "Syncing with the shop",
  safety: "Saving a safety copy",
  clearing: "Clearing",
};

export const stepsOf = (syncs: boolean): ClearStep[] =>
  syncs ? ["checking", "syncing", "safety", "clearing"] : ["checking", "safety", "clearing"];

export const NOT_FINISHED = "Clearing did not finish. Nothing was lost; try again.";

// The page's own texts of the clear's refusals.
const FAILURE_TEXTS: Record<string, string> = {
  "clear.confirm": "Type CLEAR exactly to confirm, so nothing was cleared.",
  "clear.safety_copy_needed": "A fresh safety copy is needed first, so nothing was cleared.",
  "clear.offline": "The shop could not be reached, so nothing was cleared. Connect to the internet and try again.",
  "clear.unsent": "Some changes of this PC are not sent to the shop yet. Sync and try again, so nothing was cleared.",
  "clear.only_copy": "Tick that this PC holds the only copy to go on, so nothing was cleared.",
  "clear.busy": "A clear is already running.",
  "backup.safety_copy_failed": "A safety copy of your data could not be made, so nothing was cleared.",
  "permission.denied": messageText("permission.denied"),
};

// The text of a failed clear: the page's text for its key, else the text of its domain
// error, else none (the closing line says the rest).
export function clearFailureText(failure: unknown): string | null {
  if (failure instanceof DomainError || (typeof failure === "object" && failure !== null && "code" in failure)) {
    const code = (failure as { code: unknown }).code;
    if (typeof code === "string" && Object.hasOwn(FAILURE_TEXTS, code)) return FAILURE_TEXTS[code];
    const text = errorText(failure);
    return text === errorText(null) ? null : text;
  }
  return null;
}

export interface ClearCard {
  title: string;
  text: string;
  keeps: string;
  dialogTitle: string;
  ask: string;
}

export function clearCard(kind: ClearKind, syncs: boolean): ClearCard {
  if (kind === "pc") {
    return {
      title: "Clear this PC",
      text: syncs
        ? "Removes the shop's records from this PC only. The app starts again and takes the shop's records from online."
        : "Removes every record from this PC. Online sync is off, so nothing comes back: a safety copy is saved first.",
      keeps: syncs
        ? "The shop's records online and on its other devices are not touched."
        : "The first setup runs again after it.",
      dialogTitle: "Clear this PC?",
      ask: syncs
        ? "The records on this PC are removed and taken again from the shop online. Changes not sent yet are sent first."
        : "Every record on this PC is removed for good. This cannot be undone.",
    };
  }
  return {
    title: "Clear the shop's records",
    text: syncs
      ? "Removes every product, client, supplier, bill, payment, expense, stock and payroll record, on every device of the shop and online."
      : "Removes every product, client, supplier, bill, payment, expense, stock and payroll record on this PC.",
    keeps: "The business, its settings, taxes, payment modes and staff stay. Bill numbers start again from 1.",
    dialogTitle: "Clear the shop's records?",
    ask: syncs
      ? "Every product, client, supplier, bill, payment, expense, stock and payroll record is removed on every device of the shop and online. This cannot be undone."
      : "Every product, client, supplier, bill, payment, expense, stock and payroll record is removed on this PC. This cannot be undone.",
  };
}

export function doneText(kind: ClearKind, syncs: boolean, pushed: boolean): string {
  if (kind === "pc") return "This PC was cleared. The app starts again.";
  if (!syncs) return "The shop's records were cleared";
  return pushed
    ? "The shop's records were cleared on every device."
    : "The shop's records were cleared here. The other devices get it when this PC syncs.";
}

const NOUNS: [keyof ClearState["records"], string, string][] = [
  ["products", "product", "products"],
  ["clients", "client", "clients"],
  ["suppliers", "supplier", "suppliers"],
  ["documents", "document", "documents"],
  ["payments", "payment", "payments"],
  ["expenses", "expense", "expenses"],
];

// "This will remove 1,234 products, 1 client." or that nothing is there to remove.
export function recordsText(records: ClearState["records"]): string {
  const parts = NOUNS.filter(([key]) => records[key] > 0).map(
    ([key, one, many]) => `${groupDigits(String(records[key]))} ${records[key] === 1 ? one : many}`,
  );
  return parts.length === 0 ? "There are no records to remove." : `This will remove ${parts.join(", ")}.`;
}

export interface ClearDeps {
  lockOn: boolean;
  syncs: boolean;
  verifyPin(pin: string): Promise<VerifyOutcome>;
  // Makes sure this PC is in sync with the shop; throws when it cannot.
  syncGate(): Promise<void>;
  safetyCopy(): Promise<{ madeAt: number | null }>;
  clear(kind: ClearKind, request: ClearRequest): Promise<{ cleared: boolean; pushed?: boolean }>;
  nowMs(): number;
  onStep(step: ClearStep): void;
}

export type ClearOutcome =
  | { ok: true; text: string }
  | { ok: false; pinText: string }
  | { ok: false; failure: unknown };

export function pinRefusalText(outcome: VerifyOutcome): string | null {
  if (outcome.ok) return null;
  if (outcome.reason === "locked")
    return `Too many wrong PINs. Try again in ${Math.max(1, Math.ceil(outcome.retryInMs / 60_000))} min.`;
  return "Incorrect PIN";
}

let running = false;

export async function runClear(
  kind: ClearKind,
  form: { word: string; pin: string; onlyCopy: boolean },
  deps: ClearDeps,
): Promise<ClearOutcome> {
  if (running) return { ok: false, failure: new DomainError("clear.busy") };
  running = true;
  try {
    deps.onStep("checking");
    if (form.word !== CLEAR_WORD) throw new DomainError("clear.confirm");
    if (deps.lockOn) {
      const refusal = pinRefusalText(await deps.verifyPin(form.pin));
      if (refusal !== null) return { ok: false, pinText: refusal };
    }
    if (deps.syncs) {
      deps.onStep("syncing");
      try {
        await deps.syncGate();
      } catch {
        throw new DomainError("clear.offline");
      }
    }
    deps.onStep("safety");
    let madeAt: number | null;
    try {
      madeAt = (await deps.safetyCopy()).madeAt;
    } catch (e) {
      if (e instanceof DomainError && e.code === "permission.denied") throw e;
      throw new DomainError("backup.safety_copy_failed");
    }
    const age = madeAt === null ? NaN : deps.nowMs() - madeAt;
    if (madeAt === null || !Number.isFinite(madeAt) || !(age >= 0) || age > SAFETY_COPY_LIFE_MS)
      throw new DomainError("clear.safety_copy_needed");
    deps.onStep("clearing");
    const done = await deps.clear(kind, { confirm: form.word, onlyCopy: form.onlyCopy });
    return { ok: true, text: doneText(kind, deps.syncs, done.pushed === true) };
  } catch (e) {
    return { ok: false, failure: e };
  } finally {
    running = false;
  }
}
