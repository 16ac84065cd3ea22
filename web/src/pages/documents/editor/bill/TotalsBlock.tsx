// The bill's totals: the subtotal, the discount of the whole bill (or the lines' discounts
// read only), the document taxes to tick, shipping and the adjustment.
import * as RadixCheckbox from "@radix-ui/react-checkbox";
import { Check } from "lucide-react";
import { useId, useState } from "react";
import { formatPercentShort, formatScreenMoney } from "../../../../data/displayFormat";
import { messageText } from "../../../../strings/messages";
import { MoneyField, PercentField } from "../../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { SelectField } from "../../../../shell/kit/SelectField";
import { TICK_BOX } from "../../../../shell/kit/look";
import type { OfferedTax } from "../../model/draftModel";
import { useEditor } from "../editorSession";
import { BillRow, DISCOUNT_FIELD_ID } from "./billPieces";

export const BAD_PERCENT = "Enter a percent from 0 to 100, for example 12.5.";
export const BAD_AMOUNT = "Enter an amount, for example 1250.50.";

// The discount of the whole bill; `bare` leaves out its label (on the subtotal's row).
function OverallDiscount({ bare = false }: { bare?: boolean }) {
  const s = useEditor();
  const current = s.model.state.overallDiscount;
  const [kind, setKind] = useState<"percent" | "amount">(current?.kind ?? "amount");
  return (
    <div className="flex items-start justify-between gap-2">
      {!bare && <span className="pt-1.5 text-sm font-medium">Discount</span>}
      <div className="flex items-start gap-2">
        <div className="w-32">
          {kind === "percent" ? (
            <PercentField
              key="percent"
              id={DISCOUNT_FIELD_ID}
              label="Discount"
              labelHidden
              disabled={s.readOnly}
              value={current?.kind === "percent" ? current.bp : null}
              invalidText={BAD_PERCENT}
              onChange={(bp) => s.change((m) => m.setOverallDiscount(bp ? { kind: "percent", bp } : undefined))}
            />
          ) : (
            <MoneyField
              key="amount"
              id={DISCOUNT_FIELD_ID}
              label="Discount"
              labelHidden
              disabled={s.readOnly}
              value={current?.kind === "amount" ? current.minor : null}
              invalidText={BAD_AMOUNT}
              onChange={(minor) => s.change((m) => m.setOverallDiscount(minor ? { kind: "amount", minor } : undefined))}
            />
          )}
        </div>
        <SegmentedChoice
          label="Discount type"
          size="sm"
          square
          options={[
            { value: "percent", label: "%" },
            { value: "amount", label: "Rs" },
          ]}
          value={kind}
          onChange={(v) => {
            setKind(v as "percent" | "amount");
            s.change((m) => m.setOverallDiscount(undefined));
          }}
        />
      </div>
    </div>
  );
}

function TaxRow({ tax, ticked, amount }: { tax: OfferedTax; ticked: boolean; amount: number }) {
  const s = useEditor();
  const id = useId();
  const rate = Object.hasOwn(s.model.state.taxRates, tax.id) ? s.model.state.taxRates[tax.id] : tax.rateBp;
  const toggle = (on: boolean) =>
    s.change((m) => {
      const ids = m.state.docTaxIds;
      m.setDocTaxIds(on ? [...ids, tax.id] : ids.filter((x) => x !== tax.id));
    });
  return (
    <div className="flex min-h-8 items-center justify-between gap-2 text-sm">
      <span className="flex min-w-0 items-center gap-2">
        <RadixCheckbox.Root
          id={id}
          className={TICK_BOX}
          checked={ticked}
          disabled={s.readOnly}
          aria-label={`${tax.name} ${formatPercentShort(rate)}`}
          onCheckedChange={(c) => toggle(c === true)}
        >
          <RadixCheckbox.Indicator>
            <Check aria-hidden className="size-3.5" strokeWidth={3} />
          </RadixCheckbox.Indicator>
        </RadixCheckbox.Root>
        <label htmlFor={id} className="truncate font-medium">
          {tax.name}
        </label>
        {ticked && tax.rates.length > 1 ? (
          <span className="w-24">
            <SelectField
              label={`${tax.name} Tax rate`}
              labelHidden
              value={String(rate)}
              disabled={s.readOnly}
              options={tax.rates.map((bp) => ({ value: String(bp), label: formatPercentShort(bp) }))}
              onChange={(v) => s.change((m) => m.setTaxRate(tax.id, Number(v)))}
            />
          </span>
        ) : (
          <span className="text-muted">{formatPercentShort(rate)}</span>
        )}
      </span>
      {ticked && <span className="tabular-nums">{formatScreenMoney(amount)}</span>}
    </div>
  );
}

// The main part (subtotal and discount) and the extras part (taxes, shipping and the
// adjustment): both in the pane on a desktop; on a touch terminal the pane holds the main
// part, compact, and the extras dialog the other.
export function TotalsBlock({ part = "all" }: { part?: "all" | "main" | "extras" }) {
  const s = useEditor();
  if (s.config.goodsOnly) return null;
  const state = s.model.state;
  const { totals, totalsError } = s.model.computed;
  const lineDiscounts = state.discountLevel === "item" && state.lines.some((l) => l.discount);
  const main = part !== "extras";
  const extras = part !== "main";
  const compact = part === "main";
  return (
    <section aria-label={part === "extras" ? "Taxes and charges" : "Totals"} className="flex flex-col gap-1 border-b border-line py-3">
      {main && !compact && (
        <BillRow label="Subtotal">
          <span className="tabular-nums">{formatScreenMoney(totals.subtotal)}</span>
        </BillRow>
      )}
      {compact && (
        <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
          <span className="whitespace-nowrap text-sm font-medium">Subtotal</span>
          <span className="whitespace-nowrap tabular-nums">{formatScreenMoney(totals.subtotal)}</span>
          {state.discountLevel === "overall" && (
            <span className="ml-auto">
              <OverallDiscount bare />
            </span>
          )}
        </div>
      )}
      {main && !compact && state.discountLevel === "overall" && <OverallDiscount />}
      {main && lineDiscounts && (
        <BillRow label={<span className="flex flex-col">Discount<span className="text-xs font-normal text-muted">Line discounts {formatScreenMoney(totals.discountTotal)}</span></span>}>
          <span className="tabular-nums text-danger">{formatScreenMoney(totals.discountTotal)}</span>
        </BillRow>
      )}
      {extras &&
        s.figures.overallTaxes.map((tax) => (
          <TaxRow key={tax.id} tax={tax} ticked={state.docTaxIds.includes(tax.id)} amount={totals.taxByTax[tax.id] ?? 0} />
        ))}
      {extras && (
      <>
      <div className="flex items-start justify-between gap-2">
        <span aria-hidden className="pt-1.5 text-sm font-medium">
          Shipping Charges
        </span>
        <div className="w-32">
          <MoneyField
            id="editor-shipping"
            label="Shipping Charges"
            labelHidden
            disabled={s.readOnly}
            value={state.shipping || null}
            invalidText={BAD_AMOUNT}
            onChange={(v) => s.change((m) => m.setShipping(v ?? 0))}
          />
        </div>
      </div>
      <div className="flex items-start justify-between gap-2">
        <span aria-hidden className="pt-1.5 text-sm font-medium">
          Adjustment / Round off
        </span>
        <div className="w-32">
          <MoneyField
            id="editor-adjustment"
            label="Adjustment / Round off"
            labelHidden
            allowNegative
            disabled={s.readOnly}
            value={state.adjustment || null}
            invalidText={BAD_AMOUNT}
            error={totalsError === "document.adjustment_too_large" ? messageText("document.adjustment_too_large") : null}
            onChange={(v) => s.change((m) => m.setAdjustment(v ?? 0))}
          />
        </div>
      </div>
      </>
      )}
    </section>
  );
}
