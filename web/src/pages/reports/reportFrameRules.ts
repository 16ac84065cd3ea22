// The report frame's rules that need no screen: the filter dialog's values resolved from
// what is saved (the worker applies the same rule), the filter note, the rows a table
// shows with its groups expanded or not, and where a row leads.
import type { ReportDoc, ReportRow, ReportSpecAnswer } from "./queries";
import { FILTER_KEYS, filterPartLabel, type FilterPart } from "./reportCatalogue";

export interface DialogValues {
  groupBy?: string;
  shownBy?: string;
  mergePos?: boolean;
  metrics?: string[];
  compare: boolean;
}

export function resolveValues(answer: Pick<ReportSpecAnswer, "spec" | "defaults">, saved: Record<string, unknown>): DialogValues {
  const { spec, defaults } = answer;
  const out: DialogValues = { compare: saved.compare === true };
  const pick = (key: "groupBy" | "shownBy") => {
    if (!(key in defaults)) return;
    const value = saved[key];
    const offered = (spec[key] ?? []).some((o) => o.value === value);
    out[key] = offered ? (value as string) : (defaults[key] as string);
  };
  pick("groupBy");
  pick("shownBy");
  if ("mergePos" in defaults) out.mergePos = typeof saved.mergePos === "boolean" ? saved.mergePos : (defaults.mergePos as boolean);
  if ("metrics" in defaults) {
    const value = Array.isArray(saved.metrics) ? saved.metrics : [];
    const kept = (spec.metrics ?? []).map((o) => o.value).filter((v) => value.includes(v));
    out.metrics = kept.length > 0 ? kept : (defaults.metrics as string[]);
  }
  return out;
}

export interface ChosenFilter {
  id: string;
  name: string;
}
export type RecordFilters = Partial<Record<FilterPart, ChosenFilter>>;

/** The query's filter object from the chosen records. */
export function filterArgs(filters: RecordFilters): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [part, chosen] of Object.entries(filters) as [FilterPart, ChosenFilter | undefined][]) {
    if (chosen) out[FILTER_KEYS[part]] = chosen.id;
  }
  return out;
}

/** "Client: Alice" for each active filter, in the parts' order. */
export function filterChips(filters: RecordFilters, parts: FilterPart[], partyKind?: "client" | "supplier"): { part: FilterPart; text: string }[] {
  return parts.filter((p) => filters[p]).map((p) => ({ part: p, text: `${filterPartLabel(p, partyKind)}: ${filters[p]!.name}` }));
}

/** The rows drawn: group rows with their children only while expanded; total and summary rows apart. */
export function visibleRows(doc: ReportDoc, expanded: ReadonlySet<number>): { row: ReportRow; at: number; under: number | null }[] {
  const out: { row: ReportRow; at: number; under: number | null }[] = [];
  let group: number | null = null;
  doc.rows.forEach((row, at) => {
    if (row.kind === "group") group = at;
    else if (row.kind !== "child") group = null;
    if (row.kind === "total" || row.kind === "summary" || row.kind === "manual") return;
    if (row.kind === "child" && group !== null && !expanded.has(group)) return;
    out.push({ row, at, under: row.kind === "child" ? group : null });
  });
  return out;
}

/** What identifies the set of group rows: a new set forgets what was expanded. */
export const groupSignature = (doc: ReportDoc) =>
  doc.rows
    .map((r, at) => (r.kind === "group" ? `${at}:${r.cells[0] ?? ""}` : ""))
    .filter(Boolean)
    .join("|");

export type Side = "sales" | "purchase" | "return";

const DETAIL_BASE: Record<Side, string> = { sales: "/invoices", purchase: "/purchases", return: "/sales-returns" };
const LIST_BASE: Record<Side, string> = { sales: "/invoices", purchase: "/purchases", return: "/sales-returns" };

/** Where a row leads by the default rule: its document, or the document list with the drill's filters. */
export function rowLink(row: ReportRow, side: Side): { to: string; search?: Record<string, string> } | null {
  if (row.ref) return { to: `${DETAIL_BASE[side]}/${encodeURIComponent(row.ref)}` };
  if (row.drill) {
    const d = row.drill as Record<string, unknown>;
    const base = d.side === "purchase" ? "/purchases" : LIST_BASE[side];
    const search: Record<string, string> = {};
    if (typeof d.partyId === "string") search.party = d.partyId;
    if (typeof d.productId === "string") search.product = d.productId;
    if (typeof d.from === "string") search.from = d.from;
    if (typeof d.to === "string") search.to = d.to;
    return { to: base, search };
  }
  return null;
}

/** Whether the text shows a loss ("(-) 12.00"). */
export const isLoss = (cell: string) => cell.startsWith("(-)");

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
const realDay = (text: unknown): text is string => {
  if (typeof text !== "string" || !ISO_DAY.test(text)) return false;
  const d = new Date(`${text}T00:00:00Z`);
  return !Number.isNaN(d.getTime()) && d.toISOString().slice(0, 10) === text;
};

/** A range given in the address: `from` and `to` once each, real days, from not after to. */
export function addressRange(search: Record<string, unknown>): { from: string; to: string } | null {
  const { from, to } = search;
  if (!realDay(from) || !realDay(to) || from > to) return null;
  return { from, to };
}
