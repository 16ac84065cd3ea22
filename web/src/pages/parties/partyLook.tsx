// The small marks the party pages share: the archived badge and the colour of a balance
// by its sign (money still to come in or go out, or an advance).
export function ArchivedBadge() {
  return <span className="shrink-0 rounded-full border border-line px-2 py-0.5 text-xs text-muted">Archived</span>;
}

export const balanceTone = (balance: number) =>
  balance > 0 ? "text-danger" : balance < 0 ? "text-emerald-700 dark:text-emerald-400" : "";
