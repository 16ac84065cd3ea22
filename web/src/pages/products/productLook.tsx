// The small marks the product pages share: the stock chip in its tone, the picture or
// initials of a product, and the texts of a product's stock and details.
import { formatQty } from "../../data/qty";
import { StatusChip } from "../../shell/kit/listPieces";
import { initialsOf, stockTone, type StockTone } from "./productRules";

const CHIP_TONE = { ok: "success", low: "warning", out: "danger" } as const;
const TONE_LABEL = { ok: "In stock", low: "Low stock", out: "Out of stock" } as const;

export const stockText = (p: { onHand: number | null; unit: string }) => `${formatQty(p.onHand ?? 0)} ${p.unit}`;

export function StockChip(p: { tone: StockTone; text: string }) {
  if (p.tone === "none") return null;
  return <StatusChip tone={CHIP_TONE[p.tone]} label={`${p.text} · ${TONE_LABEL[p.tone]}`} />;
}

export function StockCell(p: { inventoryEnabled: boolean; onHand: number | null; minStock: number; unit: string }) {
  const tone = stockTone(p);
  if (tone === "none") return null;
  return (
    <span data-tone={tone} className={tone === "ok" ? "tabular-nums" : "tabular-nums text-danger"}>
      {formatQty(p.onHand ?? 0)}
    </span>
  );
}

export function ProductPicture(p: { name: string; imageUri: string | null; size: "sm" | "lg" }) {
  const box = p.size === "sm" ? "size-7 text-xs" : "h-24 w-full text-2xl";
  if (p.imageUri) return <img src={p.imageUri} alt="" className={`${box} rounded object-cover`} />;
  return (
    <span aria-hidden className={`${box} flex shrink-0 items-center justify-center rounded bg-field-off font-semibold text-muted`}>
      {initialsOf(p.name)}
    </span>
  );
}

// Brand and model, the warranty and the description, as one line.
export function detailsText(p: { brand: string | null; model: string | null; warrantyValue: number; warrantyUnit: string; description: string | null }) {
  const parts = [[p.brand, p.model].filter(Boolean).join(" "), p.warrantyValue > 0 ? `${p.warrantyValue} ${p.warrantyUnit} warranty` : "", p.description ?? ""];
  return parts.filter((x) => x.trim() !== "").join(" · ");
}
