// A service made on the spot from the item box: its name, rate and unit.
import { useState } from "react";
import { parseMoney } from "../../../../data/money";
import { Dialog } from "../../../../shell/kit/Dialog";
import { FIELD_BOX } from "../../../../shell/kit/look";
import { errorField, errorText } from "../../../../strings/messages";
import { useCreateService, type EditorProduct } from "../../queries";

type Field = "name" | "rate" | "unit";

export function NewServiceDialog(p: { name: string; onClose: () => void; onSaved: (product: EditorProduct) => void }) {
  const [name, setName] = useState(p.name);
  const [rate, setRate] = useState("");
  const [unit, setUnit] = useState("Pcs");
  const [refusal, setRefusal] = useState<{ field: Field; text: string } | null>(null);
  const create = useCreateService();

  const save = async () => {
    let minor = 0;
    if (rate.trim() !== "") {
      try {
        minor = parseMoney(rate);
      } catch {
        setRefusal({ field: "rate", text: errorText({ code: "money.invalid" }) });
        return;
      }
    }
    setRefusal(null);
    try {
      const product = await create.mutateAsync({ name, rate: minor, unit });
      p.onSaved(product);
    } catch (failure) {
      const field = errorField(failure);
      setRefusal({ field: field === "rate" || field === "unit" ? field : "name", text: errorText(failure) });
    }
  };

  const input = (field: Field, label: string, value: string, set: (v: string) => void, more = {}) => (
    <div className="flex flex-col gap-1 text-sm">
      <label className="flex flex-col gap-1">
        {label}
        <input
          className={FIELD_BOX}
          value={value}
          aria-invalid={refusal?.field === field}
          aria-describedby={refusal?.field === field ? `new-service-${field}-refusal` : undefined}
          onChange={(e) => set(e.target.value)}
          {...more}
        />
      </label>
      {refusal?.field === field && (
        <span id={`new-service-${field}-refusal`} className="text-xs font-medium text-danger">
          {refusal.text}
        </span>
      )}
    </div>
  );

  return (
    <Dialog
      open
      title="New service"
      busy={create.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={create.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={create.isPending} onClick={() => void save()}>
            Save
          </button>
        </>
      }
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        {input("name", "Service name", name, setName, { autoFocus: true })}
        {input("rate", "Rate (per Unit)", rate, setRate, { inputMode: "decimal" })}
        {input("unit", "Unit", unit, setUnit)}
      </form>
    </Dialog>
  );
}
