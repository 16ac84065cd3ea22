// The sizes and colours of a product: its variants, searched; sizes and colours typed as
// lists make every combination; the picked ones take new rates; and the product's shared
// fields can be copied to every one of them.
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { FormSection } from "../../shell/kit/formRows";
import { MoneyField } from "../../shell/kit/NumberField";
import { SearchField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useVariantCopyShared, useVariantList, useVariantMake, useVariantSetRates, type VariantRow } from "./queries";

const OPTIONS_MAX = 2000;

/** A typed list of sizes or colours: split at commas and line breaks, blanks dropped. */
export const optionList = (text: string) =>
  text
    .split(/[,\n]/)
    .map((s) => s.trim())
    .filter((s) => s !== "");

const matches = (v: VariantRow, search: string) => v.name.toLowerCase().includes(search.trim().toLowerCase());

export function VariantsTab(p: { productId: string; readOnly: boolean }) {
  const list = useVariantList(p.productId);
  const make = useVariantMake();
  const setRates = useVariantSetRates();
  const copy = useVariantCopyShared();
  const [search, setSearch] = useState("");
  const [sizes, setSizes] = useState("");
  const [colours, setColours] = useState("");
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [sale, setSale] = useState<number | null>(null);
  const [buy, setBuy] = useState<number | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const run = async (action: () => Promise<void>) => {
    setProblem(null);
    try {
      await action();
    } catch (e) {
      setProblem(errorText(e));
    }
  };
  const makeAll = () =>
    run(async () => {
      const { made } = await make.mutateAsync({ productId: p.productId, sizes: optionList(sizes), colours: optionList(colours) });
      toasts.success(made === 0 ? "These sizes and colours exist already" : `${made} sizes and colours made`);
      setSizes("");
      setColours("");
    });
  const applyRates = () =>
    run(async () => {
      await setRates.mutateAsync({ productId: p.productId, ids: [...picked], saleRate: sale, buyRate: buy });
      toasts.success("Rates set");
      setPicked(new Set());
    });
  const copyShared = () =>
    run(async () => {
      const { copied } = await copy.mutateAsync({ productId: p.productId });
      toasts.success(`Copied to ${copied} sizes and colours`);
    });

  const rows = (list.data ?? []).filter((v) => matches(v, search));
  const pick = (id: string, on: boolean) =>
    setPicked((s) => {
      const next = new Set(s);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  return (
    <div className="flex max-w-4xl flex-col gap-2 p-2">
      {problem && (
        <p role="alert" className="notice-danger">
          {problem}
        </p>
      )}
      <FormSection
        title="Sizes and colours"
        aside={
          !p.readOnly && (
            <button type="button" className="btn" disabled={copy.isPending || (list.data ?? []).length === 0} onClick={() => void copyShared()}>
              Copy shared fields
            </button>
          )
        }
      >
        <SearchField className="w-64" label="Search sizes and colours" placeholder="Search sizes and colours" value={search} onChange={setSearch} />
        {list.isSuccess && rows.length === 0 ? (
          <p className="py-2 text-muted">{search.trim() === "" ? "No sizes or colours yet." : "No sizes or colours match your search."}</p>
        ) : (
          <table aria-label="Sizes and colours" className="w-full text-sm">
            <thead>
              <tr className="text-left text-muted">
                {!p.readOnly && <th className="w-8" aria-label="Pick" />}
                <th className="py-1">Name</th>
                <th>Size</th>
                <th>Colour</th>
                <th className="text-right">Sale rate</th>
                <th className="text-right">Buy rate</th>
                <th className="text-right">Stock</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((v) => (
                <tr key={v.id} className="border-t border-line">
                  {!p.readOnly && (
                    <td>
                      <Checkbox label={`Pick ${v.name}`} checked={picked.has(v.id)} onChange={(on) => pick(v.id, on)} />
                    </td>
                  )}
                  <td className="py-1">{v.name}</td>
                  <td>{v.variantSize ?? ""}</td>
                  <td>{v.variantColour ?? ""}</td>
                  <td className="text-right tabular-nums">{formatScreenMoney(v.saleRate)}</td>
                  <td className="text-right tabular-nums">{formatScreenMoney(v.buyRate)}</td>
                  <td className="text-right tabular-nums">{v.inventoryEnabled ? `${formatQty(v.onHand)} ${v.unit}` : ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </FormSection>
      {!p.readOnly && (
        <>
          {picked.size > 0 && (
            <FormSection title={`Rates of ${picked.size} picked`}>
              <div className="grid grid-cols-3 items-end gap-4 py-2">
                <MoneyField label="New sale rate" value={sale} onChange={(v) => setSale(v)} />
                <MoneyField label="New buy rate" value={buy} onChange={(v) => setBuy(v)} />
                <button type="button" className="btn-primary" disabled={setRates.isPending || (sale === null && buy === null)} onClick={() => void applyRates()}>
                  Set rates
                </button>
              </div>
            </FormSection>
          )}
          <FormSection title="Make sizes and colours">
            <div className="grid grid-cols-2 gap-4 py-2">
              <TextField label="Sizes" placeholder="S, M, L" maxLength={OPTIONS_MAX} value={sizes} onChange={setSizes} />
              <TextField label="Colours" placeholder="Red, Blue" maxLength={OPTIONS_MAX} value={colours} onChange={setColours} />
            </div>
            <button type="button" className="btn-primary self-start" disabled={make.isPending} onClick={() => void makeAll()}>
              Make
            </button>
          </FormSection>
        </>
      )}
    </div>
  );
}
