// The return pages' rules as pure functions: each kind's words and paths, the checks a line
// passes before a return is issued or updated, the lines the choose dialog starts a return
// with, and what a scanned code does on the new-return page.
import { formatQty } from "../../data/qty";
import { messageText } from "../../strings/messages";
import type { EditorConfig } from "../documents/public";
import type { ReturnScan } from "./queries";

export type ReturnKind = "sales" | "purchase";
export type FormKind = ReturnKind | "delivery_note";

export interface KindWords {
  title: string;
  newTitle: string;
  listPath: string;
  detailPath: string;
  sourceKey: "invoice" | "purchase";
  partyWord: string;
  moneyHint: string | null;
}

export const KIND_WORDS: Record<FormKind, KindWords> = {
  sales: {
    title: "Sales Return",
    newTitle: "New Sales Return",
    listPath: "/sales-returns",
    detailPath: "/sales-returns",
    sourceKey: "invoice",
    partyWord: "Client",
    moneyHint:
      "Saving creates a credit note for this amount. You can adjust it against invoices or refund it from the Credit Note list.",
  },
  purchase: {
    title: "Purchase Return",
    newTitle: "New Purchase Return",
    listPath: "/purchase-returns",
    detailPath: "/purchase-returns",
    sourceKey: "purchase",
    partyWord: "Supplier",
    moneyHint:
      "Saving records the return. You are to receive this amount from the supplier; record the refund with Mark as Received on the return in the Purchase Record list.",
  },
  delivery_note: {
    title: "Delivery Note",
    newTitle: "Delivery Note",
    listPath: "/delivery-notes",
    detailPath: "/delivery-notes",
    sourceKey: "invoice",
    partyWord: "Client",
    moneyHint: null,
  },
};

// The id of the source the address names (`invoice` or `purchase`), if any.
export function sourceFromAddress(kind: ReturnKind, searchStr: string): string | null {
  const value = new URLSearchParams(searchStr).get(KIND_WORDS[kind].sourceKey);
  return value && value.trim() !== "" ? value.trim() : null;
}

// What the editor of a return changes of the configuration it edits with: the return's own
// title, no payments, stock, technicians or pickers of its own (the lines follow their
// source, whose serial numbers and batches the form offers).
export function returnEditorConfig(kind: FormKind, base: EditorConfig): EditorConfig {
  if (kind === "delivery_note") return { ...base, serialMode: null, batchMode: null, stockColumn: false };
  return {
    ...base,
    title: KIND_WORDS[kind].title,
    noteLabel: "Notes (Not Shown On PDF)",
    payments: false,
    stockColumn: false,
    serialMode: null,
    batchMode: null,
    technicians: false,
    pick: null,
  };
}

export interface FormLineState {
  key: string;
  qty: number;
  // What the line may take at most (its source line's quantity less what others took).
  limit: number;
  serialIds: string[];
  // The line takes one serial number per unit (the source line was sold with them).
  tracked: boolean;
  // The batches picked, and what the source line took of each.
  picks: { batchId: string; qty: number }[];
  took: { batchId: string; qty: number }[];
}

// The text under each line's quantity that stops an issue or update, by line key.
export function lineProblems(lines: FormLineState[], kind: FormKind): Record<string, string> {
  const found: Record<string, string> = {};
  for (const line of lines) {
    const text = lineProblem(line, kind);
    if (text) found[line.key] = text;
  }
  return found;
}

function lineProblem(line: FormLineState, kind: FormKind): string | null {
  if (line.qty <= 0) {
    return kind === "delivery_note" ? "Please enter the quantity greater than 0" : messageText("return.invalid_qty");
  }
  if (line.qty > line.limit) return `Quantity must be less or equal to ${formatQty(line.limit)} quantity`;
  if (kind === "delivery_note") return null;
  if (line.tracked && (line.qty % 1000 !== 0 || line.serialIds.length * 1000 !== line.qty)) {
    return messageText("return.serial_required");
  }
  // Picks go back to batches the source line took, never more than it took of each, and
  // together never more than the line returns.
  const took = new Map(line.took.map((b) => [b.batchId, b.qty]));
  const picked = line.picks.filter((p) => p.qty > 0);
  const over = picked.some((p) => p.qty > (took.get(p.batchId) ?? 0));
  if (over || picked.reduce((sum, p) => sum + p.qty, 0) > line.qty) return messageText("batch.return_exceeds");
  return null;
}

export interface ChoiceState {
  ticked: boolean;
  qty: number | null;
  serialIds: string[];
}

export interface ChoiceLineView {
  lineId: string;
  available: number;
  serials: { id: string; label: string }[];
}

export interface StartLineArgs {
  sourceLineId: string;
  qty: number;
  serialIds?: string[];
}

// The lines a return starts with, or the text that stops it: nothing ticked, or a ticked
// line's problem keyed by its line id. A line with serial numbers returns one per unit: its
// quantity follows the ticked serial numbers.
export function startLines(
  lines: ChoiceLineView[],
  state: Record<string, ChoiceState>,
): { lines: StartLineArgs[] } | { error: string; lineErrors: Record<string, string> } {
  const chosen = lines.filter((l) => state[l.lineId]?.ticked && l.available > 0);
  if (chosen.length === 0) return { error: messageText("return.no_lines"), lineErrors: {} };
  const lineErrors: Record<string, string> = {};
  const out: StartLineArgs[] = [];
  for (const line of chosen) {
    const s = state[line.lineId];
    const tracked = line.serials.length > 0;
    const qty = tracked ? s.serialIds.length * 1000 : s.qty;
    if (tracked && s.serialIds.length === 0) lineErrors[line.lineId] = messageText("return.serial_required");
    else if (qty === null || qty <= 0) lineErrors[line.lineId] = messageText("return.invalid_qty");
    else if (qty > line.available) lineErrors[line.lineId] = `Quantity must be less or equal to ${formatQty(line.available)} quantity`;
    else out.push(tracked ? { sourceLineId: line.lineId, qty, serialIds: s.serialIds } : { sourceLineId: line.lineId, qty });
  }
  if (Object.keys(lineErrors).length > 0) return { error: "", lineErrors };
  return { lines: out };
}

// What the page does with a scan's answer.
export type ScanStep =
  | { do: "product"; productId: string; name: string }
  | { do: "open"; sourceId: string; lineId: string; serialId: string }
  | { do: "notice"; text: string }
  | { do: "search"; code: string; notice: string | null };

export function scanStep(answer: ReturnScan): ScanStep {
  switch (answer.kind) {
    case "product":
      return { do: "product", productId: answer.productId, name: answer.name };
    case "open":
      return { do: "open", sourceId: answer.sourceId, lineId: answer.lineId, serialId: answer.serialId };
    case "refuse":
      return { do: "notice", text: answer.text };
    case "search":
      return { do: "search", code: answer.code, notice: answer.notice };
  }
}
