// The notices bar's store: lasting messages about background work that needs attention
// (a failed safety copy, data restored from a safety copy, a failed backup). One list for
// the whole page; a notice with an id already shown replaces it in place.
export type NoticeTone = "info" | "warn" | "danger";

export interface Notice {
  id: string;
  tone: NoticeTone;
  text: string;
  action?: { label: string; run: () => void | Promise<void> };
}

let list: readonly Notice[] = [];
const listeners = new Set<(notices: readonly Notice[]) => void>();

function publish(next: readonly Notice[]) {
  list = next;
  for (const listener of [...listeners]) listener(next);
}

export function showNotice(notice: Notice): void {
  const at = list.findIndex((n) => n.id === notice.id);
  if (at < 0) publish([...list, notice]);
  else publish(list.map((n, i) => (i === at ? notice : n)));
}

export function clearNotice(id: string): void {
  if (list.some((n) => n.id === id)) publish(list.filter((n) => n.id !== id));
}

export function currentNotices(): readonly Notice[] {
  return list;
}

export function subscribeNotices(listener: (notices: readonly Notice[]) => void): () => void {
  const entry = (n: readonly Notice[]) => listener(n);
  listeners.add(entry);
  return () => listeners.delete(entry);
}

// The texts of the notices the data layer raises.
export const MIRROR_FAILED_TEXT =
  "The safety copy of your data could not be saved. Your data is still on this PC; check that the disk has free space.";
