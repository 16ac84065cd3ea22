// How the shop's stock is valued: average cost or first in, first out. Saving rebuilds
// every product's costs at the next read.
import { useEffect, useState } from "react";
import { useShopSettings } from "../../shell/queries";
import { Dialog } from "../../shell/kit/Dialog";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { errorText } from "../../strings/messages";
import { useSetValuation } from "./queries";

const METHODS = [
  { value: "average", label: "Average cost" },
  { value: "fifo", label: "First in, first out (FIFO)" },
];

export function ValuationMethodDialog(p: { open: boolean; onClose: () => void }) {
  const settings = useShopSettings();
  const stored = settings.data?.inventoryValuation === "fifo" ? "fifo" : "average";
  const [method, setMethod] = useState(stored);
  const [failure, setFailure] = useState<string | null>(null);
  const save = useSetValuation();
  useEffect(() => {
    if (p.open) {
      setMethod(stored);
      setFailure(null);
    }
  }, [p.open, stored]);
  return (
    <Dialog
      open={p.open}
      title="Valuation method"
      text="How the value of your stock is worked out."
      onClose={p.onClose}
      busy={save.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={save.isPending}
            onClick={async () => {
              try {
                await save.mutateAsync({ method: method as "average" | "fifo" });
                p.onClose();
              } catch (e) {
                setFailure(errorText(e));
              }
            }}
          >
            Save
          </button>
        </>
      }
    >
      <RadioGroup label="Valuation method" value={method} onChange={setMethod} options={METHODS} error={failure} />
    </Dialog>
  );
}
