// /settings/tax-discount: the discount level of new documents as a settings form, then
// the shop's taxes with their dialog.
import { Archive, Pencil, RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { formatPercentFixed } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { PercentField } from "../../shell/kit/NumberField";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { useShopSettings } from "../../shell/queries";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { errorField, errorText } from "../../strings/messages";
import { useSettingsSave, useTaxArchive, useTaxList, useTaxRestore, useTaxSave, type Tax } from "./queries";
import { addRate, removeRate, type RateChoice } from "./taxRates";

const DISCOUNT_LEVELS = [
  { value: "overall", label: "On Overall Invoice", hint: "One discount on the total of the invoice." },
  { value: "item", label: "On Each Item", hint: "A discount on each line of the invoice." },
];

const NAME_MAX = 40;

function TaxDialog(p: { tax: Tax | null; onClose: () => void }) {
  const save = useTaxSave();
  const [name, setName] = useState(p.tax?.name ?? "");
  const [defaultChecked, setDefaultChecked] = useState(p.tax?.defaultChecked ?? false);
  const [level, setLevel] = useState<Tax["level"]>(p.tax?.level ?? "overall");
  const [inclusive, setInclusive] = useState(p.tax?.inclusive ?? false);
  const [withholding, setWithholding] = useState(p.tax?.withholding ?? false);
  const [choice, setChoice] = useState<RateChoice>({
    rates: p.tax?.rates ?? [],
    selected: p.tax?.rateBp ?? null,
  });
  const [newRate, setNewRate] = useState<number | null>(null);
  const [newRateInvalid, setNewRateInvalid] = useState(false);
  const [errors, setErrors] = useState<{ field: string | null; text: string } | null>(null);
  const errorOf = (field: string | null) => (errors?.field === field ? errors.text : null);

  const submit = async () => {
    setErrors(null);
    try {
      await save.mutateAsync({
        id: p.tax?.id ?? null,
        input: { name, rateBp: choice.selected as number, rates: choice.rates, inclusive, withholding, defaultChecked, level },
      });
      toasts.success("Tax saved");
      p.onClose();
    } catch (e) {
      const field = errorField(e);
      setErrors({ field: field === "name" || field === "rateBp" ? field : null, text: errorText(e) });
    }
  };

  return (
    <Dialog
      open
      title="Tax Settings"
      onClose={p.onClose}
      busy={save.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={save.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void submit()} disabled={save.isPending}>
            Save
          </button>
        </>
      }
    >
      {errorOf(null) && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-sm text-danger">
          {errorOf(null)}
        </p>
      )}
      <TextField label="Name of Tax" maxLength={NAME_MAX} value={name} onChange={setName} error={errorOf("name")} autoFocus />
      <SwitchRow label="Initially Checked" checked={defaultChecked} onChange={setDefaultChecked} />
      <div className="flex flex-col gap-1">
        <span className="text-sm font-medium">Tax</span>
        <SegmentedChoice
          label="Tax"
          value={level}
          onChange={(v) => setLevel(v as Tax["level"])}
          options={[
            { value: "overall", label: "On Overall Invoice" },
            { value: "item", label: "On Per Item" },
          ]}
        />
      </div>
      <div className="flex flex-col gap-1">
        <span className="text-sm font-medium">Tax Type</span>
        <SegmentedChoice
          label="Tax Type"
          value={inclusive ? "inclusive" : "exclusive"}
          onChange={(v) => setInclusive(v === "inclusive")}
          options={[
            { value: "exclusive", label: "Exclusive" },
            { value: "inclusive", label: "Inclusive" },
          ]}
        />
      </div>
      <fieldset className="flex flex-col gap-1">
        <legend className="text-sm font-medium">Manage Tax Rates</legend>
        <div role="radiogroup" aria-label="Tax rates" className="flex flex-col gap-1">
          {choice.rates.map((rate) => (
            <div key={rate} className="flex items-center gap-2">
              <label className="flex flex-1 items-center gap-2 text-sm">
                <input
                  type="radio"
                  name="tax-rate"
                  checked={choice.selected === rate}
                  onChange={() => setChoice({ ...choice, selected: rate })}
                />
                <span className="tabular-nums">{formatPercentFixed(rate)}</span>
                {choice.selected === rate && <span className="text-xs text-muted">Selected</span>}
              </label>
              {choice.rates.length > 1 && (
                <button
                  type="button"
                  className="icon-btn"
                  aria-label={`Remove ${formatPercentFixed(rate)}`}
                  onClick={() => setChoice(removeRate(choice, rate))}
                >
                  <Trash2 aria-hidden className="size-4" />
                </button>
              )}
            </div>
          ))}
        </div>
        <div className="flex items-end gap-2">
          <PercentField
            label="New rate (%)"
            value={newRate}
            error={errorOf("rateBp")}
            onChange={(v, invalid) => {
              setNewRate(v);
              setNewRateInvalid(invalid);
            }}
          />
          <button
            type="button"
            className="btn mb-px"
            disabled={newRate === null || newRateInvalid}
            onClick={() => {
              if (newRate === null) return;
              setChoice(addRate(choice, newRate));
              setNewRate(null);
            }}
          >
            Add Rate
          </button>
        </div>
      </fieldset>
      <SwitchRow label="This is Deducted Tax / Withholding Tax" checked={withholding} onChange={setWithholding} />
    </Dialog>
  );
}

function TaxList() {
  const [archived, setArchived] = useState(false);
  const taxes = useTaxList(archived);
  const archive = useTaxArchive();
  const restore = useTaxRestore();
  const [editing, setEditing] = useState<Tax | "new" | null>(null);
  const [archiving, setArchiving] = useState<Tax | null>(null);
  useAppKey("Ctrl+N", () => setEditing("new"), { inFields: true, enabled: editing === null && archiving === null });

  const list = taxes.data ?? [];
  const active = list.filter((t) => t.archivedAt === null).length;
  const act = async (run: () => Promise<unknown>, done: string) => {
    try {
      await run();
      toasts.success(done);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  return (
    <section aria-label="List of Taxes" className="mt-6 max-w-3xl">
      <header className="mb-2 flex flex-wrap items-center gap-3">
        <h3 className="font-semibold">
          List of Taxes <span className="text-muted">({active})</span>
        </h3>
        <span className="ml-auto">
          <SwitchRow label="Show archived" checked={archived} onChange={setArchived} />
        </span>
        <button type="button" className="btn-primary" onClick={() => setEditing("new")}>
          Add New Tax
        </button>
      </header>
      {taxes.error ? (
        <p role="alert" className="text-danger">
          {errorText(taxes.error)}
        </p>
      ) : list.length === 0 && taxes.isSuccess ? (
        <p className="py-4 text-muted">No taxes added yet</p>
      ) : (
        <table aria-label="Taxes" className="w-full text-sm">
          <thead>
            <tr className="border-b border-line text-left text-muted">
              <th className="py-2 font-medium">Name</th>
              <th className="py-2 text-right font-medium">Rate</th>
              <th className="py-2 pl-4 font-medium">Level</th>
              <th className="py-2 font-medium">Type</th>
              <th className="py-2">
                <span className="sr-only">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {list.map((t) => (
              <tr key={t.id} className="border-b border-line">
                <td className="py-2">
                  {t.name}
                  {t.archivedAt !== null && (
                    <span className="ml-2 rounded bg-field-off px-1.5 py-0.5 text-xs text-muted">Archived</span>
                  )}
                </td>
                <td className="py-2 text-right tabular-nums">{formatPercentFixed(t.rateBp)}</td>
                <td className="py-2 pl-4">{t.level === "item" ? "On Per Item" : "On Overall Invoice"}</td>
                <td className="py-2">{t.inclusive ? "Inclusive" : "Exclusive"}</td>
                <td className="py-1 text-right whitespace-nowrap">
                  {t.archivedAt === null ? (
                    <>
                      <button type="button" className="icon-btn" aria-label={`Edit ${t.name}`} onClick={() => setEditing(t)}>
                        <Pencil aria-hidden className="size-4" />
                      </button>
                      <button
                        type="button"
                        className="icon-btn"
                        aria-label={`Archive ${t.name}`}
                        onClick={() => setArchiving(t)}
                      >
                        <Archive aria-hidden className="size-4" />
                      </button>
                    </>
                  ) : (
                    <button
                      type="button"
                      className="icon-btn"
                      aria-label={`Restore ${t.name}`}
                      onClick={() => void act(() => restore.mutateAsync({ id: t.id }), "Tax restored")}
                    >
                      <RotateCcw aria-hidden className="size-4" />
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {editing && <TaxDialog tax={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
      <ConfirmDialog
        open={archiving !== null}
        title="Archive this tax?"
        text={archiving ? `${archiving.name} is no longer offered on new documents.` : undefined}
        confirmLabel="Archive"
        busy={archive.isPending}
        onCancel={() => setArchiving(null)}
        onConfirm={async () => {
          const tax = archiving!;
          setArchiving(null);
          await act(() => archive.mutateAsync({ id: tax.id }), "Tax archived");
        }}
      />
    </section>
  );
}

export default function TaxDiscountPage() {
  const settings = useShopSettings();
  const save = useSettingsSave();
  const stored = settings.data?.discountLevel === "item" ? "item" : "overall";
  const [level, setLevel] = useState<string | null>(null);
  useEffect(() => {
    if (settings.data) setLevel(stored);
  }, [settings.data, stored]);

  if (settings.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(settings.error)}
      </p>
    );
  }
  if (level === null) return null;
  return (
    <FormPage
      title="Tax & Discount Settings"
      titleHidden
      dirty={level !== stored}
      saving={save.isPending}
      onSave={async () => {
        if (level === stored) return;
        await save.mutateAsync({ patch: { discountLevel: level } });
        toasts.saved();
      }}
    >
      <div className="max-w-3xl">
        <RadioGroup
          label="Discount"
          value={level}
          onChange={setLevel}
          options={DISCOUNT_LEVELS.map(({ value, label }) => ({ value, label }))}
        />
        <ul className="mt-1 text-xs text-muted">
          {DISCOUNT_LEVELS.map((d) => (
            <li key={d.value}>
              {d.label}: {d.hint}
            </li>
          ))}
        </ul>
      </div>
      <TaxList />
    </FormPage>
  );
}
