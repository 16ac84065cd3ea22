// A line's taxes: a tick per tax of the shop and, beside a ticked one, the rate the line
// charges for it (the tax's own until changed). A tax chosen for the whole invoice keeps the
// invoice's rate, so it has no rate of its own here. The host keeps what is ticked and the
// rates; an emptied rate is null and counts as the tax's own.
import { Checkbox } from "../../../../shell/kit/Checkbox";
import { PercentField } from "../../../../shell/kit/NumberField";

export interface LineTax {
  id: string;
  name: string;
  rateBp: number;
  level?: string;
}

export function LineTaxFields(p: {
  // Makes each rate field's id (`${idPrefix}-${tax id}`) for the form's invalid-field register.
  idPrefix: string;
  taxes: LineTax[];
  ticked: string[];
  rates: Record<string, number | null>;
  onTick: (taxId: string, on: boolean) => void;
  onRate: (taxId: string, bp: number | null) => void;
  className?: string;
}) {
  return (
    <div className={p.className ?? "flex flex-col gap-2"}>
      {p.taxes.map((t) => {
        const rated = p.ticked.includes(t.id) && t.level !== "overall";
        return (
          <div key={t.id} className={rated ? "grid grid-cols-[1fr_8rem] items-center gap-2" : "flex min-h-9 items-center"}>
            <Checkbox label={t.name} checked={p.ticked.includes(t.id)} onChange={(on) => p.onTick(t.id, on)} />
            {rated && (
              <PercentField
                id={`${p.idPrefix}-${t.id}`}
                label={`${t.name} rate`}
                labelHidden
                value={Object.hasOwn(p.rates, t.id) ? p.rates[t.id] : t.rateBp}
                onChange={(v) => p.onRate(t.id, v)}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
