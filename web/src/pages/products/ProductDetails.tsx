// The details tab of a product: every field the shop shows (and any the product already
// uses), the margin line under the rates, the barcode with its generate button and the
// check of who else uses it, the stock fields (opening stock locked once stock has moved)
// and, for a saved stock product, its stock on hand. Saving sends the whole form; a
// refusal shows under its field, or above the form, and what was typed stays.
import { Link, useNavigate } from "@tanstack/react-router";
import { useEffect, useState, type ReactNode } from "react";
import { formatPercent, formatScreenMoney } from "../../data/displayFormat";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { FormSection } from "../../shell/kit/formRows";
import { MoneyField, QuantityField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { DigitsField, TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { StockChip, stockText } from "./productLook";
import { emptyProductFields, openingValue, productFieldsOf, productInputOf, type ProductFormFields } from "./productFormFields";
import { marginOf, stockTone } from "./productRules";
import {
  useAddCategory,
  useNewBarcode,
  useProductChoices,
  useProductReads,
  useProductSave,
  useProductStock,
  useTaxChoices,
  type Named,
  type ProductFormData,
} from "./queries";

const NAME_MAX = 200;
const SHORT_MAX = 80;
const TECHNICAL_DETAILS_MAX = 1000;
const CODE_MAX = 50;
const UNIT_MAX = 20;
const DESCRIPTION_MAX = 1000;
const BATCH_MAX = 50;

const same = (a: ProductFormFields, b: ProductFormFields) => JSON.stringify(a) === JSON.stringify(b);

function CategoryDialog(p: { open: boolean; onClose: () => void; onAdded: (made: Named) => void }) {
  const add = useAddCategory();
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (p.open) {
      setName("");
      setError(null);
    }
  }, [p.open]);
  const run = async () => {
    setError(null);
    try {
      p.onAdded(await add.mutateAsync({ name }));
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open={p.open}
      title="Add Category"
      busy={add.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={add.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void run()} disabled={add.isPending}>
            Add
          </button>
        </>
      }
    >
      <TextField label="Category name" maxLength={NAME_MAX} value={name} error={error} autoFocus onChange={setName} />
    </Dialog>
  );
}

function Grid(p: { children: ReactNode }) {
  return <div className="grid grid-cols-2 gap-4 py-2">{p.children}</div>;
}

export function ProductDetails(p: {
  data: ProductFormData;
  readOnly: boolean;
  partners: Named[];
  startBarcode: string;
  actions?: ReactNode;
  title: string;
}) {
  const navigate = useNavigate();
  const product = p.data.product;
  const choices = useProductChoices().data;
  const taxChoices = useTaxChoices().data ?? [];
  const stock = useProductStock(product && product.inventoryEnabled ? product.id : null).data;
  const save = useProductSave();
  const newBarcode = useNewBarcode();
  const reads = useProductReads();

  const start = () => (product ? productFieldsOf(product, p.data.taxes) : emptyProductFields(p.startBarcode));
  const [initial, setInitial] = useState<ProductFormFields>(start);
  const [fields, setFields] = useState<ProductFormFields>(start);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [usedBy, setUsedBy] = useState<string | null>(null);
  const [addingCategory, setAddingCategory] = useState(false);
  const [madeCategories, setMadeCategories] = useState<Named[]>([]);

  const set = (patch: Partial<ProductFormFields>) => {
    setFields((f) => ({ ...f, ...patch }));
    setErrors((e) => Object.fromEntries(Object.entries(e).filter(([key]) => !(key in patch))));
  };
  const shown = (field: string) => p.data.fields.includes(field);
  const locked = p.data.openingLocked;
  const owners = p.partners.length > 0;

  async function onSave() {
    setErrors({});
    const saved = await save.mutateAsync({ id: product?.id ?? null, input: productInputOf(fields, { openingLocked: locked, owners }) });
    setInitial(fields);
    toasts.success("Product saved");
    if (!product) await navigate({ to: `/products/${encodeURIComponent(saved.id)}/edit`, replace: true });
  }

  const checkBarcode = async () => {
    const code = fields.barcode.trim();
    setUsedBy(null);
    if (code === "") return;
    try {
      const other = await reads.byBarcode(code);
      if (other && other.id !== product?.id) setUsedBy(`Used by ${other.name}`);
    } catch {
      // The check is a courtesy: the save refuses a taken barcode itself.
    }
  };
  const generate = async () => {
    try {
      set({ barcode: await newBarcode.mutateAsync({}) });
      setUsedBy(null);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const toggleTax = (taxId: string, rateBp: number, on: boolean) =>
    set({ taxes: on ? [...fields.taxes, { taxId, rateBp }] : fields.taxes.filter((t) => t.taxId !== taxId) });

  const margin = marginOf(fields.saleRate, fields.buyRate);
  const categories = [...(choices?.categories ?? []), ...madeCategories.filter((m) => !choices?.categories.some((c) => c.id === m.id))];
  const isService = fields.kind === "service";

  return (
    <FormPage
      title={p.title}
      titleHidden
      dirty={!p.readOnly && !same(fields, initial)}
      hideButtons={p.readOnly}
      onSave={onSave}
      actions={p.actions}
      onFieldError={(field, text) => {
        const known = ["name", "unit", "barcode", "minStock", "openingQty", "saleRate", "warrantyValue"];
        if (!known.includes(field)) return false;
        setErrors({ [field]: text });
      }}
    >
      <fieldset disabled={p.readOnly} className="flex max-w-3xl flex-col">
        <FormSection title="Details">
          <Grid>
            <TextField label="Name" maxLength={NAME_MAX} value={fields.name} error={errors.name} onChange={(name) => set({ name })} />
            <div className="flex flex-col gap-1">
              <span className="text-sm font-medium">Kind</span>
              <div className="self-start">
                <SegmentedChoice
                  label="Kind"
                  options={[
                    { value: "item", label: "Item" },
                    { value: "service", label: "Service" },
                  ]}
                  value={fields.kind}
                  onChange={(kind) => set({ kind: kind as "item" | "service", ...(kind === "service" ? { trackSerials: false, batchMode: "off" } : {}) })}
                />
              </div>
            </div>
            {shown("code") && <TextField label="Code" maxLength={CODE_MAX} value={fields.code} onChange={(code) => set({ code })} />}
            {shown("category") && (
              <div className="flex items-end gap-2">
                <div className="flex-1">
                  <SelectField
                    label="Category"
                    value={fields.categoryId}
                    options={[{ value: "", label: "No category" }, ...categories.map((c) => ({ value: c.id, label: c.name }))]}
                    onChange={(categoryId) => set({ categoryId })}
                  />
                </div>
                {!p.readOnly && (
                  <button type="button" className="btn" onClick={() => setAddingCategory(true)}>
                    Add Category
                  </button>
                )}
              </div>
            )}
            {shown("brand") && <TextField label="Brand" maxLength={SHORT_MAX} value={fields.brand} onChange={(brand) => set({ brand })} />}
            {shown("model") && <TextField label="Model" maxLength={SHORT_MAX} value={fields.model} onChange={(model) => set({ model })} />}
            <TextField label="Unit" placeholder="Pcs" maxLength={UNIT_MAX} value={fields.unit} error={errors.unit} onChange={(unit) => set({ unit })} />
            {shown("specs") && (
              <div className="col-span-2">
                <TextAreaField label="Specifications" maxLength={TECHNICAL_DETAILS_MAX} rows={2} value={fields.specs} onChange={(specs) => set({ specs })} />
              </div>
            )}
            {shown("description") && (
              <div className="col-span-2">
                <TextAreaField label="Description" maxLength={DESCRIPTION_MAX} rows={2} value={fields.description} onChange={(description) => set({ description })} />
              </div>
            )}
          </Grid>
        </FormSection>
        <FormSection title="Price">
          <Grid>
            <MoneyField id="saleRate" label="Sale rate" value={fields.saleRate} error={errors.saleRate} onChange={(saleRate) => set({ saleRate })} />
            {shown("buyRate") && <MoneyField id="buyRate" label="Buy rate" value={fields.buyRate} onChange={(buyRate) => set({ buyRate })} />}
            {margin && (
              <p className="col-span-2 text-sm" aria-label="Margin">
                Profit {formatScreenMoney(margin.profit)} · Margin {formatPercent(margin.marginBp)}
              </p>
            )}
            {shown("warranty") && !isService && (
              <div className="col-span-2 grid grid-cols-2 gap-4">
                <DigitsField id="warrantyValue" label="Warranty" maxLength={4} value={fields.warrantyValue === null ? "" : String(fields.warrantyValue)} error={errors.warrantyValue} onChange={(v) => set({ warrantyValue: v === "" ? null : Number(v) })} />
                <SelectField
                  label="Warranty unit"
                  value={fields.warrantyUnit}
                  options={[
                    { value: "days", label: "Days" },
                    { value: "months", label: "Months" },
                    { value: "years", label: "Years" },
                  ]}
                  onChange={(warrantyUnit) => set({ warrantyUnit })}
                />
              </div>
            )}
            {shown("taxes") && (
              <div className="col-span-2 flex flex-col gap-1">
                <span className="text-sm font-medium">Taxes</span>
                {taxChoices.length === 0 && <p className="text-sm text-muted">No taxes yet.</p>}
                <div className="flex flex-wrap gap-4">
                  {taxChoices.map((t) => (
                    <Checkbox
                      key={t.id}
                      label={`${t.name} ${formatPercent(t.rateBp)}`}
                      checked={fields.taxes.some((x) => x.taxId === t.id)}
                      onChange={(on) => toggleTax(t.id, t.rateBp, on)}
                    />
                  ))}
                </div>
                <Link className="link-btn self-start" to="/settings/tax-discount">
                  Tax settings
                </Link>
              </div>
            )}
          </Grid>
        </FormSection>
        {shown("barcode") && (
          <FormSection title="Barcode">
            <div className="flex items-end gap-2 py-2">
              <div className="flex-1" onBlur={() => void checkBarcode()}>
                <TextField label="Barcode" maxLength={CODE_MAX} value={fields.barcode} error={errors.barcode ?? usedBy} onChange={(barcode) => (set({ barcode }), setUsedBy(null))} />
              </div>
              {!p.readOnly && (
                <button type="button" className="btn" disabled={newBarcode.isPending} onClick={() => void generate()}>
                  Generate
                </button>
              )}
            </div>
          </FormSection>
        )}
        {shown("inventory") && !isService && (
          <FormSection
            title="Stock"
            aside={
              product && product.inventoryEnabled && stock ? (
                <span aria-label="On hand" className="flex items-center gap-2 text-sm">
                  On hand <StockChip tone={stockTone({ inventoryEnabled: true, onHand: stock.onHand, minStock: stock.minStock })} text={stockText(stock)} />
                </span>
              ) : undefined
            }
          >
            <SwitchRow label="Track stock" checked={fields.inventoryEnabled} onChange={(inventoryEnabled) => set({ inventoryEnabled })} />
            {fields.inventoryEnabled && (
              <>
                <SwitchRow label="Allow fraction quantities" checked={fields.allowFraction} onChange={(allowFraction) => set({ allowFraction, ...(allowFraction ? { trackSerials: false } : {}) })} />
                <Grid>
                  <QuantityField id="openingQty" label="Opening stock" disabled={locked} value={fields.openingQty} error={errors.openingQty} onChange={(openingQty) => set({ openingQty })} />
                  <MoneyField id="openingCost" label="Opening rate" disabled={locked} value={fields.openingCost} onChange={(openingCost) => set({ openingCost })} />
                  <p className="self-end pb-2 text-sm">
                    <span className="text-muted">Opening value </span>
                    <span className="tabular-nums">{formatScreenMoney(openingValue(fields.openingQty, fields.openingCost))}</span>
                  </p>
                  <DateField label="Opening date" disabled={locked} clearable value={fields.openingDate} onChange={(openingDate) => set({ openingDate })} />
                  {fields.batchMode !== "off" && !locked && (
                    <>
                      <TextField label="Opening batch number" maxLength={BATCH_MAX} value={fields.openingBatchNo} onChange={(openingBatchNo) => set({ openingBatchNo })} />
                      <DateField label="Opening batch expiry" clearable value={fields.openingBatchExpiry} onChange={(openingBatchExpiry) => set({ openingBatchExpiry })} />
                    </>
                  )}
                  <QuantityField id="minStock" label="Alert level" hint="Minimum stock before the product counts as low." value={fields.minStock} error={errors.minStock} onChange={(minStock) => set({ minStock })} />
                </Grid>
                {locked && <p className="text-sm text-muted">Opening stock cannot change once stock has moved. Use a stock adjustment instead.</p>}
                {shown("trackSerials") && (
                  <SwitchRow label="Track serial numbers" hint="Needs whole quantities." checked={fields.trackSerials} onChange={(trackSerials) => set({ trackSerials, ...(trackSerials ? { allowFraction: false, batchMode: "off" } : {}) })} />
                )}
                {shown("batch") && (
                  <div className="max-w-xs py-2">
                    <SelectField
                      label="Batches"
                      value={fields.batchMode}
                      options={[
                        { value: "off", label: "No batches" },
                        { value: "track", label: "Track batches" },
                        { value: "track_expiry", label: "Track batches and expiry" },
                      ]}
                      onChange={(batchMode) => set({ batchMode, ...(batchMode !== "off" ? { trackSerials: false } : {}) })}
                    />
                  </div>
                )}
              </>
            )}
            {owners && (
              <div className="max-w-xs py-2">
                <SelectField label="Owner" value={fields.partnerId} options={[{ value: "", label: "The shop" }, ...p.partners.map((x) => ({ value: x.id, label: x.name }))]} onChange={(partnerId) => set({ partnerId })} />
              </div>
            )}
          </FormSection>
        )}
      </fieldset>
      <CategoryDialog
        open={addingCategory}
        onClose={() => setAddingCategory(false)}
        onAdded={(made) => {
          setAddingCategory(false);
          setMadeCategories((m) => [...m, made]);
          set({ categoryId: made.id });
        }}
      />
    </FormPage>
  );
}
