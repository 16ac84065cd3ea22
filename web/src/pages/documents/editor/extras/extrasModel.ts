// The rules behind the editor's extras, apart from their controls: which tabs a type shows
// under the shop's hidden fields and which of them are filled, how a saved term is ticked
// into the document's terms, and the signature's text form (written by the pad, read back
// for the tab and the bill). Pure functions; the tabs and dialogs call them on each render.
import type { DraftState } from "../../model/draftModel";
import type { EditorType } from "../editorSession";

// The free texts of a document (notes, terms) have no limit of their own in the shop; the
// boxes take this much, far beyond any bill's room.
export const EXTRAS_TEXT_MAX = 20_000;

export type ExtrasSection = "note" | "terms" | "headfoot" | "signature" | "image" | "custom";

// What the extras need to know of a document type.
export interface ExtrasKind {
  noteLabel: string;
  termsTab: boolean;
  pictureTab: boolean;
  // The signature stands alone: no head and foot notes beside it.
  signatureOnly: boolean;
  signatureTitle: string;
  customTitle: string;
}

const SIGNATURE = "Signature";
const CUSTOM_FIELDS = "Custom Fields";

// The types whose extras differ from the rest beyond their configuration's flags.
const KIND_TITLES: Partial<Record<EditorType, Partial<ExtrasKind>>> = {
  delivery_note: { signatureOnly: true, signatureTitle: SIGNATURE, customTitle: "Custom Fields on Delivery Note" },
};

export function extrasKind(
  type: EditorType,
  config: { noteLabel: string; termsTab: boolean; pictureTab: boolean },
): ExtrasKind {
  return {
    noteLabel: config.noteLabel,
    termsTab: config.termsTab,
    pictureTab: config.pictureTab,
    signatureOnly: false,
    signatureTitle: SIGNATURE,
    customTitle: CUSTOM_FIELDS,
    ...KIND_TITLES[type],
  };
}

export interface ExtrasTab {
  id: ExtrasSection;
  title: string;
}

/** The tabs shown, in their order, for a type under the shop's hidden form keys. */
export function visibleTabs(kind: ExtrasKind, formHidden: readonly string[]): ExtrasTab[] {
  const hidden = new Set(formHidden);
  const tabs: ExtrasTab[] = [];
  if (!hidden.has("note")) tabs.push({ id: "note", title: "Note" });
  if (kind.termsTab && !hidden.has("terms")) tabs.push({ id: "terms", title: "Please Note" });
  if (!kind.signatureOnly && !hidden.has("signature")) tabs.push({ id: "headfoot", title: "Head Note & Foot Note" });
  if (!hidden.has("signature")) tabs.push({ id: "signature", title: kind.signatureTitle });
  if (kind.pictureTab && !hidden.has("image")) tabs.push({ id: "image", title: "Image" });
  if (!hidden.has("custom_fields")) tabs.push({ id: "custom", title: kind.customTitle });
  return tabs;
}

const blank = (text: string) => text.trim() === "";

/** Whether a tab holds something of the document. */
export function isFilled(section: ExtrasSection, state: DraftState): boolean {
  switch (section) {
    case "note":
      return !blank(state.note);
    case "terms":
      return !blank(state.terms);
    case "headfoot":
      return !blank(state.headNote) || !blank(state.footNote);
    case "signature":
      return readSignature(state.signature) !== null;
    case "image":
      return state.images.length > 0;
    case "custom":
      return state.customValues.some((v) => !blank(v.value));
  }
}

// ---- terms ----

const termLines = (terms: string) => terms.split(/\r?\n/).filter((line) => !blank(line));

/** Whether the document's terms hold the text as one of their lines. */
export function hasTerm(terms: string, text: string): boolean {
  return termLines(terms).includes(text);
}

/** The terms with the text appended as a line (ticked) or its lines removed (unticked). */
export function tickTerm(terms: string, text: string, ticked: boolean): string {
  const lines = termLines(terms);
  return (ticked ? [...lines, text] : lines.filter((line) => line !== text)).join("\n");
}

// ---- signature ----

export const SIGNATURE_BOX = { width: 320, height: 160 } as const;

export interface Signature {
  by: string;
  paths: string[];
}

const PATH_TEXT = /^[MmLlHhVvCcSsQqTtAaZzEe0-9.,+\- ]*$/;

/** A stored signature as the tab and the bill read it: null when there is none to draw. */
export function readSignature(text: string | null | undefined): Signature | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { by, paths } = value as { by?: unknown; paths?: unknown };
  if (typeof by !== "string" || !Array.isArray(paths)) return null;
  const kept = paths.filter((p): p is string => typeof p === "string" && PATH_TEXT.test(p));
  return kept.length ? { by, paths: kept } : null;
}

export interface Point {
  x: number;
  y: number;
}

/** A point of the drawing area in the signature's box, clamped to it. */
export function toBox(clientX: number, clientY: number, area: { left: number; top: number; width: number; height: number }): Point {
  const scale = (v: number, from: number, size: number, to: number) =>
    size > 0 ? Math.min(to, Math.max(0, ((v - from) / size) * to)) : 0;
  return {
    x: scale(clientX, area.left, area.width, SIGNATURE_BOX.width),
    y: scale(clientY, area.top, area.height, SIGNATURE_BOX.height),
  };
}

const oneDecimal = (v: number) => String(Math.round(v * 10) / 10);

/** A stroke as path text; a stroke of one point becomes a dot a tenth wide. */
export function strokePath(points: readonly Point[]): string {
  if (points.length === 0) return "";
  const drawn = points.length === 1 ? [points[0], { x: points[0].x + 0.1, y: points[0].y }] : points;
  return drawn.map((p, i) => `${i === 0 ? "M" : "L"} ${oneDecimal(p.x)} ${oneDecimal(p.y)}`).join(" ");
}

/** The draft's signature text of a signer and strokes. */
export function writeSignature(by: string, strokes: readonly (readonly Point[])[]): string {
  const paths = strokes.filter((s) => s.length > 0).map(strokePath);
  return JSON.stringify({ by: by.trim(), paths });
}
