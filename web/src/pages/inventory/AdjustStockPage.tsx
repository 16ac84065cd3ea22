// /inventory/adjust: stock in at a rate, or stock out, for one or more products on one
// date. A line needs a product, a quantity above 0, a rate for stock in and, unless the
// shop allows negative stock, no more out than on hand. "Done" saves every line with the
// filled form line in one go and returns to the stock page.
import { useNavigate, useRouter } from "@tanstack/react-router";
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { MoneyField, QuantityField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import { ProductPicker } from "./ProductPicker";
import { useAdjustContext, useAdjustProduct, useAdjustStockSave, useStockCalls, type AdjustLine, type ScanVariant, type StockProduct } from "./queries";
import { focusWhenDrawn, ProductNotFound, VariantChooser } from "./stockScan";

type Direction = "in" | "out";

interface FormLine {
  product: StockProduct | null;
  qty: number | null;
  rate: number | null;
  note: string;
  partnerId: string;
  batchNo: string;
  expiryOn: string | null;
  batchId: string;
  invalid: boolean;
}

interface ShownLine {
  line: AdjustLine;
  name: string;
  unit: string;
}

const EMPTY: FormLine = { product: null, qty: null, rate: null, note: "", partnerId: "", batchNo: "", expiryOn: null, batchId: "", invalid: false };

const typedSomething = (f: FormLine) =>
  f.product !== null || f.qty !== null || f.rate !== null || f.note.trim() !== "" || f.batchNo.trim() !== "" || f.invalid;

// What is wrong with the form line, or null when it makes a line.
export function lineProblem(f: FormLine, direction: Direction, allowNegative: boolean): string | null {
  if (f.invalid) return "Correct the numbers of the line first.";
  if (!f.product) return "Choose a product.";
  if (f.qty === null || f.qty <= 0) return "Enter a quantity above 0.";
  if (direction === "in" && f.rate === null) return "Enter a cost for the stock being added.";
  if (direction === "in" && f.product.batchTracked && f.batchNo.trim() === "") return "Enter the batch number.";
  if (direction === "out" && !allowNegative && f.qty > f.product.onHand) return "There is not enough stock for this.";
  return null;
}

function toLine(f: FormLine, direction: Direction): ShownLine {
  const product = f.product!;
  const line: AdjustLine = {
    productId: product.id,
    qty: direction === "in" ? f.qty! : -f.qty!,
    unitCost: direction === "in" ? f.rate : null,
    note: f.note.trim(),
    partnerId: f.partnerId === "" ? null : f.partnerId,
  };
  if (product.batchTracked && direction === "in") line.batch = { entry: { batchNo: f.batchNo.trim(), expiryOn: f.expiryOn } };
  if (product.batchTracked && direction === "out" && f.batchId !== "") line.batch = { picks: [{ batchId: f.batchId, qty: f.qty! }] };
  return { line, name: product.name, unit: product.unit };
}

export default function AdjustStockPage() {
  const navigate = useNavigate();
  const router = useRouter();
  const canAddProduct = useAccess().can("products.manage");
  const calls = useStockCalls();
  const [pickerSearch, setPickerSearch] = useState("");
  const [chooser, setChooser] = useState<{ name: string; variants: ScanVariant[] } | null>(null);
  const [unknownCode, setUnknownCode] = useState<string | null>(null);
  const context = useAdjustContext();
  const save = useAdjustStockSave();
  const [date, setDate] = useState<string | null>(null);
  const [direction, setDirection] = useState<Direction>("in");
  const [lines, setLines] = useState<ShownLine[]>([]);
  const [form, setForm] = useState<FormLine>(EMPTY);
  const [problem, setProblem] = useState<string | null>(null);
  const chosen = useAdjustProduct(form.product?.id ?? null);
  const batches = chosen.data?.batches ?? [];
  const allowNegative = context.data?.allowNegative ?? false;
  const partners = context.data?.partners ?? [];
  const occurredOn = date ?? context.data?.today ?? null;
  const set = (patch: Partial<FormLine>) => setForm((f) => ({ ...f, ...patch }));

  // A product found by a scan goes into the line form; one that keeps no stock is said.
  const takeProduct = async (productId: string) => {
    const loaded = await calls.product(productId);
    if (!loaded) return setProblem(messageText("stock.inventory_disabled"));
    setProblem(null);
    setPickerSearch("");
    set({ product: loaded.product, batchId: "", batchNo: "" });
    focusWhenDrawn("adjust-qty");
  };

  const takeScan = async (code: string) => {
    try {
      const hit = await calls.scan(code);
      if (hit.kind === "product") await takeProduct(hit.id);
      else if (hit.kind === "untracked") setProblem(messageText("stock.inventory_disabled"));
      else if (hit.kind === "variants") setChooser(hit);
      else if (hit.kind === "ambiguous") {
        setProblem(hit.text);
        if (hit.search !== null) {
          set({ product: null });
          setPickerSearch(hit.search);
        }
      } else if (hit.kind === "unknown") setUnknownCode(hit.code);
    } catch (failure) {
      setProblem(errorText(failure));
    }
  };
  // Taken also while a field of the line has the focus, where a scanner is used.
  useScanHandler((code) => void takeScan(code), chooser === null && unknownCode === null, { anywhere: true });

  const addLine = () => {
    const wrong = lineProblem(form, direction, allowNegative);
    setProblem(wrong);
    if (wrong) return;
    setLines((l) => [...l, toLine(form, direction)]);
    setForm(EMPTY);
  };

  const done = async () => {
    let all = lines;
    if (typedSomething(form)) {
      if (lineProblem(form, direction, allowNegative) !== null) {
        setProblem("Finish or clear the line you are typing first.");
        return;
      }
      all = [...lines, toLine(form, direction)];
    }
    if (all.length === 0) {
      setProblem("Choose a product.");
      return;
    }
    if (!occurredOn) return;
    setProblem(null);
    await save.mutateAsync({ occurredOn, lines: all.map((l) => l.line) });
    toasts.success("Stock adjusted");
    await navigate({ to: "/inventory" });
  };

  const product = form.product;
  return (
    <FormPage title="Adjust Stock" dirty={lines.length > 0 || typedSomething(form)} saving={save.isPending} onSave={done} saveLabel="Done">
      <div className="flex max-w-4xl flex-col gap-4">
        <div className="flex flex-wrap items-end gap-4">
          <div className="w-48">
            <DateField label="Date" value={occurredOn} onChange={setDate} />
          </div>
          <SegmentedChoice
            label="Direction"
            value={direction}
            onChange={(v) => {
              setDirection(v as Direction);
              setProblem(null);
            }}
            options={[
              { value: "in", label: "Stock in" },
              { value: "out", label: "Stock out" },
            ]}
          />
        </div>
        <fieldset className="grid grid-cols-2 gap-3 rounded border border-line p-3 lg:grid-cols-3">
          <legend className="px-1 font-semibold">{direction === "in" ? "Add stock" : "Take stock out"}</legend>
          <div className="col-span-2 lg:col-span-1">
            <ProductPicker value={product} onChange={(p) => set({ product: p, batchId: "", batchNo: "" })} search={pickerSearch} onSearch={setPickerSearch} />
          </div>
          <QuantityField label="Quantity" id="adjust-qty" value={form.qty} onChange={(v, invalid) => set({ qty: v, invalid })} />
          {direction === "in" ? (
            <MoneyField label="Rate" value={form.rate} onChange={(v, invalid) => set({ rate: v, invalid })} />
          ) : (
            <div className="flex flex-col gap-1">
              <span className="text-sm font-medium">Average cost</span>
              <span className="flex h-9 items-center text-muted">{product ? formatScreenMoney(product.avgCost) : "—"}</span>
            </div>
          )}
          <TextField label="Comment" maxLength={200} value={form.note} onChange={(note) => set({ note })} />
          {partners.length > 0 && (
            <SelectField
              label="Owner"
              value={form.partnerId}
              onChange={(partnerId) => set({ partnerId })}
              options={[{ value: "", label: "Shop" }, ...partners.map((p) => ({ value: p.id, label: p.name }))]}
            />
          )}
          {product?.batchTracked && direction === "in" && (
            <>
              <TextField label="Batch number" maxLength={40} value={form.batchNo} onChange={(batchNo) => set({ batchNo })} />
              <DateField label="Expiry" value={form.expiryOn} clearable onChange={(expiryOn) => set({ expiryOn })} />
            </>
          )}
          {product?.batchTracked && direction === "out" && (
            <SelectField
              label="Batch"
              value={form.batchId}
              onChange={(batchId) => set({ batchId })}
              options={[
                { value: "", label: "Earliest expiry first" },
                ...batches.filter((b) => b.qty > 0).map((b) => ({ value: b.id, label: `${b.batchNo} (${formatQty(b.qty)})` })),
              ]}
            />
          )}
          <div className="col-span-full flex items-center gap-3">
            <button type="button" className="btn" onClick={addLine}>
              Add line
            </button>
            {problem && (
              <span role="alert" className="text-danger">
                {problem}
              </span>
            )}
          </div>
        </fieldset>
        {lines.length > 0 && (
          <table className="w-full border-collapse" aria-label="Lines">
            <thead>
              <tr className="border-b border-line text-left text-muted">
                <th className="py-1 font-medium">Product</th>
                <th className="py-1 text-right font-medium">Quantity</th>
                <th className="py-1 text-right font-medium">Rate</th>
                <th className="py-1 font-medium">Comment</th>
                <th className="w-10" />
              </tr>
            </thead>
            <tbody>
              {lines.map((l, i) => (
                <tr key={i} className="border-b border-line">
                  <td className="py-1">{l.name}</td>
                  <td className={`py-1 text-right tabular-nums ${l.line.qty < 0 ? "text-danger" : ""}`}>
                    {l.line.qty > 0 ? "+" : "−"}
                    {formatQty(Math.abs(l.line.qty))} {l.unit}
                  </td>
                  <td className="py-1 text-right tabular-nums">{l.line.unitCost === null ? "" : formatScreenMoney(l.line.unitCost)}</td>
                  <td className="py-1">{l.line.note}</td>
                  <td className="py-1 text-right">
                    <button type="button" className="btn px-1.5 py-0.5" aria-label={`Remove ${l.name}`} onClick={() => setLines((all) => all.filter((_, j) => j !== i))}>
                      <Trash2 aria-hidden className="size-4" />
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <VariantChooser
        parent={chooser}
        onClose={() => setChooser(null)}
        onPick={(variant) => {
          setChooser(null);
          void takeProduct(variant.id).catch((failure: unknown) => setProblem(errorText(failure)));
        }}
      />
      <ProductNotFound
        code={unknownCode}
        canAdd={canAddProduct}
        onClose={() => setUnknownCode(null)}
        onAdd={(code) => {
          setUnknownCode(null);
          router.history.push(`/products/new?barcode=${encodeURIComponent(code)}`);
        }}
      />
    </FormPage>
  );
}
