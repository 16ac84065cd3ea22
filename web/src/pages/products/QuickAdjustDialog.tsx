// The quick stock dialog of the product list: stock in (with its cost) or out (beside the
// average cost) for one product, today, with its owner when the shop has partners and a
// note. Out above on hand is refused unless the shop allows negative stock; the worker's
// refusal shows in the dialog and what was typed stays.
import { useEffect, useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField, QuantityField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { quickAdjustProblem } from "./productRules";
import { useProductStock, useQuickAdjust, type Named } from "./queries";

const NOTE_MAX = 200;

interface Typed {
  direction: "in" | "out";
  qty: number | null;
  rate: number | null;
  partnerId: string;
  note: string;
  invalid: Record<string, boolean>;
}

const EMPTY: Typed = { direction: "in", qty: null, rate: null, partnerId: "", note: "", invalid: {} };

export function QuickAdjustDialog(p: { product: { id: string; name: string; unit: string; buyRate: number } | null; partners: Named[]; onClose: () => void }) {
  const stock = useProductStock(p.product?.id ?? null);
  const adjust = useQuickAdjust();
  const [typed, setTyped] = useState<Typed>(EMPTY);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    setTyped(EMPTY);
    setProblem(null);
  }, [p.product?.id]);

  const set = (patch: Partial<Typed>) => {
    setTyped((t) => ({ ...t, ...patch }));
    setProblem(null);
  };
  const number = (key: "qty" | "rate") => (value: number | null, invalid: boolean) =>
    setTyped((t) => ({ ...t, [key]: value, invalid: { ...t.invalid, [key]: invalid } }));

  const save = async () => {
    if (!p.product) return;
    const position = stock.data ? { onHand: stock.data.onHand, allowNegative: stock.data.allowNegative } : null;
    const wrong = quickAdjustProblem({ ...typed, invalid: Object.values(typed.invalid).some(Boolean) }, position);
    setProblem(wrong);
    if (wrong) return;
    try {
      await adjust.mutateAsync({
        productId: p.product.id,
        qty: typed.direction === "in" ? typed.qty! : -typed.qty!,
        unitCost: typed.direction === "in" ? typed.rate : null,
        partnerId: typed.partnerId === "" ? null : typed.partnerId,
        note: typed.note.trim() === "" ? null : typed.note.trim(),
      });
      toasts.success("Stock adjusted");
      p.onClose();
    } catch (e) {
      setProblem(errorText(e));
    }
  };

  const onHand = stock.data ? `${formatQty(stock.data.onHand)} ${stock.data.unit}` : "";
  return (
    <Dialog
      open={p.product !== null}
      title="Adjust Stock"
      text={p.product ? `${p.product.name}: ${onHand} on hand` : undefined}
      busy={adjust.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={adjust.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void save()} disabled={adjust.isPending || !stock.data}>
            Save
          </button>
        </>
      }
    >
      <SegmentedChoice
        label="Direction"
        options={[
          { value: "in", label: "Stock in" },
          { value: "out", label: "Stock out" },
        ]}
        value={typed.direction}
        onChange={(direction) => set({ direction: direction as "in" | "out" })}
      />
      <div className="grid grid-cols-2 gap-3">
        <QuantityField label="Quantity" value={typed.qty} autoFocus onChange={number("qty")} />
        {typed.direction === "in" ? (
          <MoneyField label="Rate" value={typed.rate} placeholder={formatScreenMoney(p.product?.buyRate ?? 0)} onChange={number("rate")} />
        ) : (
          <div className="flex flex-col justify-end pb-2 text-sm">
            <span className="text-muted">Average cost</span>
            <span className="tabular-nums">{formatScreenMoney(stock.data?.avgCost ?? 0)}</span>
          </div>
        )}
      </div>
      {p.partners.length > 0 && (
        <SelectField
          label="Owner"
          value={typed.partnerId}
          options={[{ value: "", label: "The shop" }, ...p.partners.map((x) => ({ value: x.id, label: x.name }))]}
          onChange={(partnerId) => set({ partnerId })}
        />
      )}
      <TextField label="Note" maxLength={NOTE_MAX} value={typed.note} onChange={(note) => set({ note })} />
      {problem && (
        <p role="alert" className="text-sm text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}
