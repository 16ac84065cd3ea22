// The owners of a line's units as small chips: "Shop" for the shop's own units, each
// partner in one of four colours by its place among the shop's partners. At most two chips,
// then "+N" for the rest.
import { formatQty } from "../../data/qty";

export interface OwnerMark {
  ownerId: string | null;
  name: string;
  // -1 for the shop; 0 to 3 for partners.
  slot: number;
  qty?: number;
}

const PARTNER_TONES = [
  "bg-sky-100 text-sky-900 dark:bg-sky-900/50 dark:text-sky-100",
  "bg-amber-100 text-amber-900 dark:bg-amber-900/50 dark:text-amber-100",
  "bg-violet-100 text-violet-900 dark:bg-violet-900/50 dark:text-violet-100",
  "bg-emerald-100 text-emerald-900 dark:bg-emerald-900/50 dark:text-emerald-100",
];
const SHOP_TONE = "bg-slate-100 text-slate-800 dark:bg-slate-700 dark:text-slate-100";

export const toneOfSlot = (slot: number) => (slot < 0 ? SHOP_TONE : PARTNER_TONES[slot % PARTNER_TONES.length]);

export function OwnerMarks({ marks, withQty = false }: { marks: OwnerMark[]; withQty?: boolean }) {
  if (marks.length === 0) return null;
  const shown = marks.slice(0, 2);
  const more = marks.length - shown.length;
  return (
    <span className="inline-flex flex-wrap gap-1">
      {shown.map((mark) => (
        <span key={mark.ownerId ?? "shop"} className={`whitespace-nowrap rounded px-1 text-xs ${toneOfSlot(mark.slot)}`}>
          {withQty && mark.qty !== undefined ? `${mark.name} ${formatQty(mark.qty)}` : mark.name}
        </span>
      ))}
      {more > 0 && <span className="whitespace-nowrap rounded px-1 text-xs text-muted">{`+${more}`}</span>}
    </span>
  );
}
