// /cctv/new and /cctv/:id/edit: a project's details and its planned items and services, each
// with its discount, taxes, warranty and serial picks, and a service with its technician and
// commission. The form opens from the worker's form data, which holds every stored field of
// every item, and sends them all back, so a save changes only what the user changed. Save,
// save and send everything to the site, or save and complete into an invoice. A completed,
// cancelled or invoiced project is not changed here; the customer stays while the project
// holds an advance.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useMemo, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatScreenMoney } from "../../data/displayFormat";
import { DomainError } from "../../data/domainError";
import { useDataClient } from "../../data/queryCacheHooks";
import { partyOptionsSource, productOptionsSource, type PartyOption, type ProductOption } from "../../shell/queries";
import { DateField } from "../../shell/kit/DateField";
import { FormSection } from "../../shell/kit/formRows";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField, PercentField, QuantityField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { SelectField } from "../../shell/kit/SelectField";
import { useSerialTexts } from "./CctvDialogs";
import { formProblem, formStart, inputOf, newItem, plannedTotal, type CctvFormState, type FormField, type FormItem } from "./cctvRules";
import { useCctvCreate, useCctvForm, useCctvReads, useCctvSerialsInStock, useCctvUpdate } from "./queries";

type Then = "send" | "complete" | null;
type FormData = NonNullable<ReturnType<typeof useCctvForm>["data"]>;

const DISCOUNT_KINDS = [
  { value: "", label: "No discount" },
  { value: "percent", label: "Percent" },
  { value: "amount", label: "Amount" },
];
const COMMISSION_KINDS = [
  { value: "", label: "No commission" },
  { value: "percent", label: "Percent" },
  { value: "amount", label: "Amount" },
];
const WARRANTY_UNITS = [
  { value: "days", label: "Days" },
  { value: "months", label: "Months" },
  { value: "years", label: "Years" },
];

// The serial numbers picked for an item: those in stock of its product, and the picks already
// stored (which may be at the site or sold since).
function SerialPicks(p: { item: FormItem; onChange: (ids: string[]) => void }) {
  const inStock = useCctvSerialsInStock(p.item.productId);
  const choices = [...new Set([...p.item.serialIds, ...(inStock.data?.rows.map((r) => r.id) ?? [])])];
  const known = new Map(inStock.data?.rows.map((r) => [r.id, r.serial]) ?? []);
  const text = useSerialTexts(p.item.serialIds.filter((id) => !known.has(id)));
  if (choices.length === 0) return <p className="text-sm text-muted">No serial numbers of this product are in stock.</p>;
  return (
    <fieldset className="flex flex-wrap gap-3">
      <legend className="text-sm text-muted">Serial Numbers</legend>
      {choices.map((id) => (
        <Checkbox
          key={id}
          label={known.get(id) ?? text(id)}
          checked={p.item.serialIds.includes(id)}
          onChange={(on) => p.onChange(on ? [...p.item.serialIds, id] : p.item.serialIds.filter((s) => s !== id))}
        />
      ))}
    </fieldset>
  );
}

function ItemRow(p: {
  item: FormItem;
  data: FormData;
  error: string | null;
  onChange: (patch: Partial<FormItem>) => void;
  onRemove: () => void;
}) {
  const it = p.item;
  const taxes = p.data.taxes;
  const staff = p.data.staff;
  return (
    <li aria-label={it.name} className="flex flex-col gap-2 rounded border border-line p-2">
      <span className="flex items-center gap-2">
        <span className="min-w-0 flex-1 break-words font-medium">
          {it.name}
          {it.service ? <span className="text-muted"> (service)</span> : null}
        </span>
        {it.onHand !== null && <span className="text-sm text-muted tabular-nums">In stock {formatQty(it.onHand)}</span>}
        <button type="button" className="btn-link" onClick={p.onRemove}>
          Remove
        </button>
      </span>
      <div className="grid grid-cols-2 gap-2">
        <QuantityField label="Quantity" value={it.qty} onChange={(v) => p.onChange({ qty: v })} error={p.error} />
        <MoneyField label="Price" value={it.rate} onChange={(v) => p.onChange({ rate: v })} />
        <SelectField
          label="Discount"
          value={it.discount?.kind ?? ""}
          options={DISCOUNT_KINDS}
          onChange={(k) => p.onChange({ discount: k === "" ? null : { kind: k as "percent" | "amount", value: 0 } })}
        />
        {it.discount?.kind === "percent" && (
          <PercentField
            label="Discount Percent"
            value={it.discount.value}
            onChange={(v) => p.onChange({ discount: { kind: "percent", value: v ?? 0 } })}
          />
        )}
        {it.discount?.kind === "amount" && (
          <MoneyField
            label="Discount Amount"
            value={it.discount.value}
            onChange={(v) => p.onChange({ discount: { kind: "amount", value: v ?? 0 } })}
          />
        )}
      </div>
      {taxes.length > 0 && (
        <fieldset className="flex flex-wrap gap-3">
          <legend className="text-sm text-muted">Taxes</legend>
          {taxes.map((t) => (
            <Checkbox
              key={t.id}
              label={t.name}
              checked={it.taxIds.includes(t.id)}
              disabled={t.archived && !it.taxIds.includes(t.id)}
              onChange={(on) => p.onChange({ taxIds: on ? [...it.taxIds, t.id] : it.taxIds.filter((x) => x !== t.id) })}
            />
          ))}
        </fieldset>
      )}
      {it.service ? (
        <div className="grid grid-cols-2 gap-2">
          {/* A row of its own: a staff name is up to 60 characters, more than half the item's width shows. */}
          <SelectField
            label="Technician"
            className="col-span-2"
            value={it.technicianId ?? ""}
            options={[{ value: "", label: "Not set" }, ...staff.map((s) => ({ value: s.id, label: s.name }))]}
            onChange={(v) => p.onChange({ technicianId: v === "" ? null : v })}
          />
          <SelectField
            label="Commission"
            value={it.commission?.kind ?? ""}
            options={COMMISSION_KINDS}
            onChange={(k) => p.onChange({ commission: k === "" ? null : { kind: k as "percent" | "amount", value: 0 } })}
          />
          {it.commission?.kind === "percent" && (
            <PercentField
              label="Commission Percent"
              value={it.commission.value}
              onChange={(v) => p.onChange({ commission: { kind: "percent", value: v ?? 0 } })}
            />
          )}
          {it.commission?.kind === "amount" && (
            <MoneyField
              label="Commission Amount"
              value={it.commission.value}
              onChange={(v) => p.onChange({ commission: { kind: "amount", value: v ?? 0 } })}
            />
          )}
        </div>
      ) : (
        <div className="grid grid-cols-2 gap-2">
          <TextField
            label="Warranty"
            maxLength={3}
            value={it.warranty ? String(it.warranty.value) : ""}
            onChange={(v) => {
              const digits = v.replace(/\D/g, "");
              p.onChange({ warranty: digits === "" ? null : { value: Number(digits), unit: it.warranty?.unit ?? "months" } });
            }}
          />
          <SelectField
            label="Warranty Unit"
            value={it.warranty?.unit ?? "months"}
            options={WARRANTY_UNITS}
            disabled={!it.warranty}
            onChange={(u) => it.warranty && p.onChange({ warranty: { value: it.warranty.value, unit: u as "days" | "months" | "years" } })}
          />
        </div>
      )}
      {it.trackSerials && <SerialPicks item={it} onChange={(ids) => p.onChange({ serialIds: ids })} />}
      <TextField label="Note" maxLength={500} value={it.note} onChange={(v) => p.onChange({ note: v })} />
    </li>
  );
}

function CctvForm(p: { data: FormData }) {
  const navigate = useNavigate();
  const client = useDataClient();
  const reads = useCctvReads();
  const project = p.data.project;
  const isNew = project === null;
  const [form, setForm] = useState<CctvFormState>(() => formStart(p.data, todayIso()));
  const [party, setParty] = useState<PartyOption | null>(() =>
    project ? ({ id: project.partyId, name: project.partyName, phone: project.partyPhone } as PartyOption) : null,
  );
  const [dirty, setDirty] = useState(false);
  const [added, setAdded] = useState(0);
  const [problem, setProblem] = useState<{ field: FormField; text: string } | null>(null);
  const create = useCctvCreate();
  const update = useCctvUpdate();
  const parties = useMemo(() => partyOptionsSource(client, "client"), [client]);
  const products = useMemo(() => productOptionsSource(client), [client]);
  const partyLocked = p.data.partyLocked;

  const set = <K extends keyof CctvFormState>(key: K, value: CctvFormState[K]) => {
    setForm((f) => ({ ...f, [key]: value }));
    setDirty(true);
    setProblem(null);
  };
  const setItem = (at: number, patch: Partial<FormItem>) =>
    set(
      "items",
      form.items.map((it, i) => (i === at ? { ...it, ...patch } : it)),
    );
  const addProduct = async (o: ProductOption) => {
    try {
      const defaults = await reads.productDefaults(o.id);
      const onHand = defaults.inventory ? await reads.onHand(o.id) : null;
      setForm((f) => ({ ...f, items: [...f.items, newItem(o, defaults, onHand)] }));
      // A fresh search box for the next item: the chosen name does not stay in it.
      setAdded((n) => n + 1);
      setDirty(true);
      setProblem(null);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const errorOf = (field: FormField) => (problem?.field === field ? problem.text : null);

  const save = async (then: Then) => {
    const found = formProblem(form);
    if (found) {
      setProblem(found);
      return;
    }
    try {
      if (isNew) {
        const made = await create.mutateAsync({ input: inputOf(form, null), then });
        if (then === "complete" && made.documentId) {
          toasts.success("Saved and the invoice was made.");
          void navigate({ to: `/invoices/${encodeURIComponent(made.documentId)}`, replace: true });
          return;
        }
        toasts.success(then === "send" ? "Saved and marked as sent to site." : "Project saved");
        void navigate({ to: `/cctv/${encodeURIComponent(made.id)}`, replace: true });
      } else {
        await update.mutateAsync({ id: project.id, input: inputOf(form, project.version) });
        toasts.success("Project saved");
        void navigate({ to: `/cctv/${encodeURIComponent(project.id)}`, replace: true });
      }
    } catch (failure) {
      const code = failure instanceof DomainError ? failure.code : "";
      if (code === "cctv.name_required") setProblem({ field: "name", text: errorText(failure) });
      else if (code.startsWith("cctv.party")) setProblem({ field: "party", text: errorText(failure) });
      else toasts.error(errorText(failure));
    }
  };

  return (
    <FormPage
      title={isNew ? "New CCTV Project" : `Edit CCTV Project ${project.number}`}
      dirty={dirty}
      saving={create.isPending || update.isPending}
      onSave={() => save(null)}
      moreSaves={
        isNew
          ? [
              { label: "Save and Send All", run: () => save("send") },
              { label: "Save and Complete", run: () => save("complete") },
            ]
          : undefined
      }
    >
      <FormSection title="Details">
        <TextField label="Project Name" maxLength={200} value={form.name} onChange={(v) => set("name", v)} error={errorOf("name")} />
        <TextField label="Site" maxLength={500} value={form.site} onChange={(v) => set("site", v)} />
        <RemoteSearchBox
          label="Customer"
          source={parties}
          value={party}
          disabled={partyLocked}
          error={errorOf("party")}
          onChange={(o) => {
            setParty(o);
            set("partyId", o.id);
          }}
        />
        {partyLocked && <p className="text-sm text-muted">The customer cannot change while the project has an advance.</p>}
        <DateField label="Start Date" value={form.startedOn} onChange={(v) => set("startedOn", v)} error={errorOf("startedOn")} />
        <TextAreaField label="Note" maxLength={2000} value={form.note} onChange={(v) => set("note", v)} />
      </FormSection>
      <FormSection title="Items and Services">
        <RemoteSearchBox
          key={added}
          label="Add Product"
          source={products}
          value={null}
          autoFocus={added > 0}
          onChange={(o) => void addProduct(o)}
        />
        <ul aria-label="Items" className="flex flex-col gap-2">
          {form.items.map((it, i) => (
            <ItemRow
              key={it.itemId ?? `new-${i}`}
              item={it}
              data={p.data}
              error={errorOf(`item:${i}`)}
              onChange={(patch) => setItem(i, patch)}
              onRemove={() => set("items", form.items.filter((_, k) => k !== i))}
            />
          ))}
        </ul>
      </FormSection>
      <FormSection title="Summary">
        <p>
          Planned total <span className="tabular-nums font-semibold">{formatScreenMoney(plannedTotal(form.items))}</span>
        </p>
      </FormSection>
    </FormPage>
  );
}

export default function CctvFormPage() {
  const params = useParams({ strict: false }) as { id?: string };
  const id = params.id ?? null;
  const data = useCctvForm(id);
  if (data.isError) return <LoadError error={data.error} onRetry={() => void data.refetch()} />;
  if (!data.data) return null;
  const project = data.data.project;
  if (project && data.data.locked) {
    return (
      <section aria-label="CCTV project" className="p-4">
        <p>A completed, cancelled or invoiced project cannot be changed.</p>
        <Link to={`/cctv/${encodeURIComponent(project.id)}`} className="btn-link">
          Open the project
        </Link>
      </section>
    );
  }
  return <CctvForm key={id ?? "new"} data={data.data} />;
}
