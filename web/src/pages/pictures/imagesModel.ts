// What the pictures page computes: the names to size, the size texts, the total, and the
// linked-documents text of each row.
import { pictureNameOf } from "../../shell/pictures";
import type { ImageRow, ImageTab, LinkedDocument } from "./queries";

export const SIZE_SLICE = 500;
export const ROWS_SHOWN = 10;

// The titles of the document kinds, for drafts that have no number yet.
const KIND_TITLES: Record<string, string> = {
  invoice: "Invoice",
  sales_return: "Sales Return",
  credit_note: "Credit Note",
  estimate: "Estimate",
  sale_order: "Sale Order",
  purchase: "Purchase",
  purchase_return: "Purchase Return",
  purchase_order: "Purchase Order",
  delivery_note: "Delivery Note",
};

/** The distinct picture names of every row of every tab; rows without a valid name are left out. */
export function distinctNames(lists: ImageRow[][]): string[] {
  const names = new Set<string>();
  for (const rows of lists) {
    for (const row of rows) {
      const name = pictureNameOf(row.uri);
      if (name) names.add(name);
    }
  }
  return [...names];
}

/** Asks for the sizes in slices of 500 names, one slice after another. */
export async function loadSizes(
  names: string[],
  sizesOf: (names: string[]) => Promise<{ name: string; size: number }[]>,
): Promise<Map<string, number>> {
  const sizes = new Map<string, number>();
  for (let at = 0; at < names.length; at += SIZE_SLICE) {
    for (const row of await sizesOf(names.slice(at, at + SIZE_SLICE))) sizes.set(row.name, row.size);
  }
  return sizes;
}

/** "-" when unknown; below 1024 KB whole KB (at least 1); else MB with one decimal. */
export function sizeText(bytes: number | undefined): string {
  if (bytes === undefined) return "-";
  const kb = bytes / 1024;
  if (kb < 1024) return `${Math.max(1, Math.round(kb))} KB`;
  return `${(kb / 1024).toFixed(1)} MB`;
}

/** The total of the known sizes of the distinct pictures, in MB with two decimals. */
export function totalText(names: string[], sizes: Map<string, number> | null): string {
  if (sizes === null) return "-";
  const bytes = names.reduce((sum, name) => sum + (sizes.get(name) ?? 0), 0);
  return `${(bytes / 1_048_576).toFixed(2)} MB`;
}

export function documentLabel(doc: LinkedDocument): string {
  if (doc.number) return doc.number;
  return `${KIND_TITLES[doc.type] ?? doc.type} (draft)`;
}

export const SIGNATURE_TEXT = "Signature of your business";

export function linkedLabels(tab: ImageTab, row: ImageRow): string[] {
  return tab === "signature" ? [SIGNATURE_TEXT] : row.documents.map(documentLabel);
}
