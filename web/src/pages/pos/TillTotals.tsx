// The till's totals: subtotal and taxes, the overall discount and shipping, the total, and on
// an invoice the cash received with the change or the shortfall, the paid and print
// switches; then Save.
import { formatMoney } from "../../data/money";
import { MoneyField, PercentField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { Switch } from "../../shell/kit/Switch";
import type { DraftModel, OfferedTax } from "../documents/public";
import { cashShort, changeDue, setPaidByHand, typeCash, type PaidState, type TillKind } from "./tillRules";
import type { DesktopPrinters } from "../../services/receiptPrintFlow";

export const DISCOUNT_ID = "till-discount";
export const CASH_ID = "till-cash";

export function TillTotals(p: {
  kind: TillKind;
  model: DraftModel;
  taxes: OfferedTax[];
  paid: PaidState;
  onPaid: (next: (now: PaidState) => PaidState) => void;
  change: (fn: (m: DraftModel) => void) => void;
  // A box's text that cannot be read, kept so that Save refuses.
  markInvalid: (id: string, bad: boolean) => void;
  receipts: {
    printers: DesktopPrinters | null;
    hasLast: boolean;
    printLast: () => void;
    setPrintAfterSave: (on: boolean) => Promise<void>;
  };
  saving: boolean;
  onSave: () => void;
}) {
  const { totals, totalsError } = p.model.computed;
  const total = totals.total;
  const change$ = changeDue(p.paid.cash, total);
  const short = p.kind === "invoice" ? cashShort(p.paid.cash, total) : null;
  const discount = p.model.state.overallDiscount;
  const discountKind = discount?.kind ?? "amount";
  return (
    <div aria-label="Totals" role="group" className="flex shrink-0 flex-col gap-1.5 border-t border-line pt-2">
      <dl className="grid grid-cols-[1fr_auto] gap-x-3 gap-y-0.5 text-sm">
        <dt>Subtotal</dt>
        <dd className="text-right tabular-nums">{formatMoney(totals.subtotal)}</dd>
        {p.model.state.docTaxIds.map((id) => {
          const tax = p.taxes.find((t) => t.id === id);
          if (!tax) return null;
          return (
            <div key={id} className="contents">
              <dt>
                {tax.name} ({tax.rateBp / 100}%)
              </dt>
              <dd className="text-right tabular-nums">{formatMoney(totals.taxByTax[id] ?? 0)}</dd>
            </div>
          );
        })}
      </dl>
      <div className="grid grid-cols-[auto_minmax(0,1fr)_minmax(0,1fr)] items-end gap-2">
        <SegmentedChoice
          label="Discount type"
          size="sm"
          keepFocus
          options={[
            { value: "amount", label: "Amount" },
            { value: "percent", label: "%" },
          ]}
          value={discountKind}
          onChange={(v) =>
            // Switching the type clears the discount.
            p.change((m) => m.setOverallDiscount(v === "percent" ? { kind: "percent", bp: 0 } : undefined))
          }
        />
        {discountKind === "percent" ? (
          <PercentField
            id={DISCOUNT_ID}
            label="Discount"
            value={discount?.kind === "percent" ? discount.bp : null}
            onChange={(v, bad) => {
              p.markInvalid(DISCOUNT_ID, bad);
              if (!bad) p.change((m) => m.setOverallDiscount({ kind: "percent", bp: v ?? 0 }));
            }}
          />
        ) : (
          <MoneyField
            id={DISCOUNT_ID}
            label="Discount"
            value={discount?.kind === "amount" ? discount.minor : null}
            onChange={(v, bad) => {
              p.markInvalid(DISCOUNT_ID, bad);
              if (!bad) p.change((m) => m.setOverallDiscount(v ? { kind: "amount", minor: v } : undefined));
            }}
          />
        )}
        <MoneyField
          id="till-shipping"
          label="Shipping charges"
          value={p.model.state.shipping || null}
          onChange={(v, bad) => {
            p.markInvalid("shipping", bad);
            if (!bad) p.change((m) => m.setShipping(v ?? 0));
          }}
        />
      </div>
      <div className="flex items-baseline justify-between border-t border-line pt-1">
        <span className="text-base font-semibold">Total</span>
        <span aria-label="Total" className="text-2xl font-bold tabular-nums">
          {totalsError ? "—" : formatMoney(total)}
        </span>
      </div>
      {p.kind === "invoice" && (
        <>
          <div className="grid grid-cols-2 items-end gap-2">
            <MoneyField
              id={CASH_ID}
              label="Cash received"
              value={p.paid.cash}
              quick={total > 0 ? { label: "Exact", value: total } : undefined}
              onChange={(v, bad) => {
                p.markInvalid(CASH_ID, bad);
                if (!bad) p.onPaid((now) => typeCash(now, v, total));
              }}
            />
            <div className="pb-1 text-right">
              {short !== null ? (
                <span role="status" className="text-sm font-semibold text-danger">
                  Short by {formatMoney(short)}
                </span>
              ) : (
                <>
                  <div className="text-xs text-muted">Change</div>
                  <span aria-label="Change" className="text-lg font-semibold tabular-nums">
                    {change$ === null ? "—" : formatMoney(change$)}
                  </span>
                </>
              )}
            </div>
          </div>
          <div className="flex items-center justify-between gap-3 text-sm">
            <label className="flex items-center gap-2">
              <span>Paid</span>
              <Switch label="Paid" checked={p.paid.paid} onChange={(on) => p.onPaid((now) => setPaidByHand(now, on))} />
            </label>
            <label className="flex items-center gap-2">
              <span>Print receipt</span>
              <Switch
                label="Print receipt"
                checked={!!p.receipts.printers?.printAfterSave}
                disabled={p.receipts.printers === null}
                onChange={(on) => void p.receipts.setPrintAfterSave(on)}
              />
            </label>
          </div>
        </>
      )}
      <div className="flex gap-2">
        {p.kind === "invoice" && (
          <button type="button" className="btn" onClick={p.receipts.printLast} disabled={!p.receipts.hasLast}>
            Print last receipt
          </button>
        )}
        <button type="button" className="btn-primary flex-1" disabled={p.saving} onClick={p.onSave}>
          {p.saving ? "Saving…" : "Save (F12)"}
        </button>
      </div>
    </div>
  );
}
