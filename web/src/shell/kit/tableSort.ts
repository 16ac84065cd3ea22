// The table's own sorting and column sizing.

export interface Sort {
  id: string;
  desc: boolean;
}

// A click on the sorted column: ascending → descending → no sort; on another column:
// ascending.
export function nextSort(current: Sort | null, id: string): Sort | null {
  if (!current || current.id !== id) return { id, desc: false };
  return current.desc ? null : { id, desc: true };
}

const collator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

export function compareValues(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return collator.compare(String(a ?? ""), String(b ?? ""));
}

export function sortRows<R>(rows: R[], sort: Sort | null, valueOf: (row: R, id: string) => unknown): R[] {
  if (!sort) return rows;
  const sign = sort.desc ? -1 : 1;
  return rows
    .map((row, i) => ({ row, i }))
    .sort((x, y) => sign * compareValues(valueOf(x.row, sort.id), valueOf(y.row, sort.id)) || x.i - y.i)
    .map((x) => x.row);
}

/** A column's minimum width in rem, from its header and, end-aligned, its longest cell. */
export function columnMinRem(header: string, sortable: boolean, endAligned: boolean, longestCell: number): number {
  let rem = header.length * 0.58 + 2.1 + (sortable ? 1.4 : 0);
  if (endAligned) rem = Math.max(rem, longestCell * 0.62 + 2.1);
  return Math.min(rem, 22);
}

/** Rows of a Page Down: the whole rows between header and footer, at least one. */
export function pageRows(bodyPx: number, rowPx: number): number {
  return Math.max(1, Math.floor(bodyPx / rowPx));
}

/** Whether the list should ask for its next page now. */
export function wantsMore(lastDrawn: number, loaded: number, loading: boolean, askedAt: number | null): boolean {
  return loaded > 0 && !loading && lastDrawn >= loaded - 1 - 10 && askedAt !== loaded;
}
