// /builds/new and /builds/:id/edit: a build's details, its parts picked by slot with their
// stock, the price box with the typed final price (cleared, with its notice, whenever a part
// changes), and the extras its estimates and invoices carry. Only a draft build changes here.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { DomainError } from "../../data/domainError";
import { formatScreenMoney } from "../../data/displayFormat";
import { useDataClient } from "../../data/queryCacheHooks";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { FormSection } from "../../shell/kit/formRows";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField, PercentField, QuantityField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { SelectField } from "../../shell/kit/SelectField";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { pickPicture } from "../../shell/pictures";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { LineTaxFields, SerialPicker, useBillActions } from "../documents/public";
import {
  changeParts,
  finalPriceNote,
  formTotals,
  priceBox,
  NAME_REQUIRED,
  ONLY_DRAFT,
  partRates,
  warrantyTextValid,
  type FormPart,
  type PartDiscount,
} from "./buildRules";
import { useBuildFormLoad, useBuildPartPick, useBuildSave, type FormLoad } from "./queries";

type FormData = FormLoad;

interface Option {
  id: string;
  name: string;
  unit: string;
  salePrice: number;
  service: boolean;
  tracksSerials: boolean;
  onHand: number | null;
  warranty: { value: number; unit: string } | null;
  slot: string;
  taxIds: string[];
  cost?: number;
}

const SLOTS: [string, string][] = [
  ["", "All slots"],
  ["cpu", "CPU"],
  ["motherboard", "Motherboard"],
  ["ram", "RAM"],
  ["storage", "Storage"],
  ["gpu", "Graphics"],
  ["psu", "Power Supply"],
  ["case", "Case"],
  ["cooler", "Cooling"],
  ["monitor", "Monitor"],
  ["other", "Other"],
];
const UNITS = [
  { value: "days", label: "Days" },
  { value: "months", label: "Months" },
  { value: "years", label: "Years" },
];

interface Head {
  name: string;
  party: PartyOption | null;
  builtOn: string;
  builtBy: string;
  warrantyText: string;
  warrantyUnit: string;
  showPartPrices: boolean;
  note: string;
  discount: PartDiscount | null;
  terms: string;
  headNote: string;
  footNote: string;
  image: string | null;
}

let keySeq = 0;
const nextKey = () => `part-${++keySeq}`;

function startOf(data: FormData): { head: Head; parts: FormPart[]; manualTotal: number | null } {
  const b = data.build as any;
  const extras = (b?.extras ?? {}) as Record<string, any>;
  const head: Head = {
    name: b?.name ?? "",
    party: b?.partyId ? ({ id: b.partyId, name: b.partyName ?? "", phone: null } as PartyOption) : null,
    builtOn: b?.builtOn ?? data.defaults.builtOn,
    builtBy: b?.builtBy ?? "",
    warrantyText: String((b?.warranty ?? data.defaults.warranty).value),
    warrantyUnit: (b?.warranty ?? data.defaults.warranty).unit,
    showPartPrices: b?.showPartPrices ?? true,
    note: b?.note ?? "",
    discount: b?.discount ?? null,
    terms: extras.terms ?? "",
    headNote: extras.headNote ?? "",
    footNote: extras.footNote ?? "",
    image: extras.images?.[0] ?? null,
  };
  const parts: FormPart[] = (b?.parts ?? []).map((p: any) => {
    const product = data.products[p.productId] as any;
    return {
      key: nextKey(),
      id: p.id,
      productId: p.productId,
      description: p.description,
      service: product?.service ?? false,
      tracksSerials: product?.tracksSerials ?? false,
      qty: p.qty,
      unitPrice: p.unitPrice,
      discount: p.discount ?? null,
      warranty: p.warranty ?? null,
      taxIds: p.taxIds ?? null,
      taxRates: p.taxRates ?? {},
      productTaxIds: product?.taxIds ?? [],
      unitCost: product?.cost ?? null,
      serials: { ids: p.serials.map((s: any) => s.id), names: p.serials.map((s: any) => s.serial) },
      note: p.note ?? "",
    };
  });
  return { head, parts, manualTotal: b?.manualTotal ?? null };
}

function FinalPriceDialog(p: { partsSum: number; value: number | null; onDone: (value: number | null) => void; onClose: () => void }) {
  const [agreed, setAgreed] = useState<number | null>(p.value ?? p.partsSum);
  return (
    <Dialog
      open
      title="Set final price"
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={() => p.onDone(null)}>
            Use list price
          </button>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={agreed === null} onClick={() => p.onDone(agreed)}>
            Done
          </button>
        </>
      }
    >
      <MoneyField label="Agreed price (before tax)" value={agreed} onChange={(v) => setAgreed(v)} hint={`Parts: ${formatScreenMoney(p.partsSum)}`} autoFocus />
      {agreed !== null && <p className="mt-2 text-sm" aria-live="polite">{finalPriceNote(agreed, p.partsSum, formatScreenMoney)}</p>}
    </Dialog>
  );
}

function PartRow(p: { part: FormPart; taxes: FormData["taxes"]; onChange: (next: FormPart) => void; onRemove: () => void }) {
  const part = p.part;
  const set = <K extends keyof FormPart>(key: K, value: FormPart[K]) => p.onChange({ ...part, [key]: value });
  const units = Math.floor(part.qty / 1000);
  // The product's taxes until one is ticked or unticked here; from then on the part's own,
  // in the shop's order, keeping any the shop no longer lists so the price box still says so.
  const ticked = part.taxIds ?? part.productTaxIds;
  const tick = (id: string, on: boolean) => {
    const listed = p.taxes.filter((t) => (t.id === id ? on : ticked.includes(t.id))).map((t) => t.id);
    set("taxIds", [...listed, ...ticked.filter((x) => !p.taxes.some((t) => t.id === x))]);
  };
  // A rate typed for a ticked tax makes the ticked taxes the part's own too; typed back to the
  // tax's own rate it is no longer kept apart.
  const rate = (id: string, bp: number | null) => {
    const { [id]: _old, ...others } = part.taxRates;
    const own = p.taxes.find((t) => t.id === id)?.rateBp;
    p.onChange({ ...part, taxIds: [...ticked], taxRates: bp === own ? others : { ...others, [id]: bp } });
  };
  return (
    <li className="flex flex-col gap-2 rounded-md border border-line p-2" aria-label={part.description}>
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 font-medium">{part.description}</span>
        <button type="button" className="btn" onClick={p.onRemove}>
          Remove
        </button>
      </div>
      <div className="flex flex-wrap items-end gap-2">
        <QuantityField label="Qty" value={part.qty} onChange={(v) => v !== null && v > 0 && set("qty", v)} />
        <MoneyField label="Price per unit" value={part.unitPrice} onChange={(v) => v !== null && set("unitPrice", v)} />
        <MoneyField
          label="Discount"
          value={part.discount?.kind === "amount" ? part.discount.minor : part.discount ? null : 0}
          onChange={(v) => set("discount", v ? { kind: "amount", minor: v } : null)}
        />
        {!part.service && (
          <>
            <TextField
              label="Part warranty"
              maxLength={3}
              placeholder="Product's"
              value={part.warranty ? String(part.warranty.value) : ""}
              onChange={(v) =>
                set("warranty", v.trim() === "" ? null : warrantyTextValid(v) ? { value: Number(v), unit: part.warranty?.unit ?? "months" } : part.warranty)
              }
            />
            {part.warranty && (
              <SelectField label="Unit" value={part.warranty.unit} options={UNITS} onChange={(u) => set("warranty", { value: part.warranty!.value, unit: u })} />
            )}
            <TextField label="Note" maxLength={500} value={part.note} onChange={(v) => set("note", v)} />
          </>
        )}
      </div>
      {p.taxes.length > 0 && (
        <fieldset className="flex flex-col gap-1">
          <legend className="mb-1 text-sm text-muted">{part.taxIds === null ? "Taxes (product's)" : "Taxes"}</legend>
          <LineTaxFields
            className="flex flex-wrap items-end gap-x-6 gap-y-2"
            idPrefix={`${part.key}-tax`}
            taxes={p.taxes}
            ticked={ticked}
            rates={part.taxRates}
            onTick={tick}
            onRate={rate}
          />
        </fieldset>
      )}
      {part.tracksSerials && units > 0 && (
        <SerialPicker productId={part.productId} mode="pick" max={units} value={part.serials} listen={false} onChange={(v) => set("serials", v)} />
      )}
    </li>
  );
}

function PartSearch(p: { onAdd: (option: Option) => void }) {
  const [text, setText] = useState("");
  const [slot, setSlot] = useState("");
  const found = useBuildPartPick({ text: text.trim(), limit: 20, slot: (slot || null) as any }, text.trim() !== "" || slot !== "");
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-end gap-2">
        <div className="min-w-64 flex-1">
          <TextField label="Add a part" placeholder="Search products by name or code" maxLength={200} value={text} onChange={setText} />
        </div>
        <SelectField label="Slot" value={slot} onChange={setSlot} options={SLOTS.map(([value, label]) => ({ value, label }))} />
      </div>
      {(found.data ?? []).length > 0 && (
        <ul aria-label="Products" className="flex max-h-60 flex-col overflow-auto rounded-md border border-line">
          {(found.data as Option[]).map((o) => (
            <li key={o.id}>
              <button type="button" className="flex w-full justify-between gap-4 px-2 py-1 text-left hover:bg-hover" onClick={() => p.onAdd(o)}>
                <span>{o.name}</span>
                <span className="text-muted">
                  {o.onHand === null ? "" : `Stock ${o.onHand / 1000} · `}
                  {formatScreenMoney(o.salePrice)}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function BuildForm({ id, data }: { id: string | null; data: FormData }) {
  const navigate = useNavigate();
  const client = useDataClient();
  const bill = useBillActions();
  const [source] = useState(() => partyOptionsSource(client, "client"));
  const [start] = useState(() => startOf(data));
  // The version read when the form opened: a change made elsewhere since then is refused.
  const [version] = useState<number | null>(() => (data.build as any)?.version ?? null);
  const [head, setHead] = useState<Head>(start.head);
  const [parts, setParts] = useState<FormPart[]>(start.parts);
  const [manualTotal, setManualTotal] = useState<number | null>(start.manualTotal);
  const [nameError, setNameError] = useState<string | null>(null);
  const [pricing, setPricing] = useState(false);
  const [blocked, setBlocked] = useState(false);
  const announced = useRef(false);
  const save = useBuildSave();
  const overall = data.discountLevel === "overall";
  let box: ReturnType<typeof priceBox> | null = null;
  let boxFailure: unknown = null;
  try {
    box = priceBox(parts, manualTotal, head.discount, overall, data.taxes, data.canSeeCost);
  } catch (failure) {
    boxFailure = failure;
  }
  const totals = box ?? formTotals(parts, manualTotal, head.discount, overall);
  const warrantyOk = warrantyTextValid(head.warrantyText);
  const dirty = JSON.stringify({ head, parts, manualTotal }) !== JSON.stringify(start);

  useEffect(() => {
    if (announced.current || data.stale.length === 0) return;
    announced.current = true;
    toasts.error(`No longer in stock: ${data.stale.flatMap((s: any) => s.serials).join(", ")}`);
  }, [data.stale]);

  const setH = <K extends keyof Head>(key: K, value: Head[K]) => setHead((h) => ({ ...h, [key]: value }));
  const changeAll = (next: FormPart[]) => {
    const changed = changeParts(manualTotal, next);
    setParts(changed.parts);
    setManualTotal(changed.manualTotal);
    if (changed.notice) toasts.info(changed.notice);
  };
  const add = (o: Option) =>
    changeAll([
      ...parts,
      {
        key: nextKey(),
        id: null,
        productId: o.id,
        description: o.name,
        service: o.service,
        tracksSerials: o.tracksSerials,
        qty: 1000,
        unitPrice: o.salePrice,
        discount: null,
        warranty: null,
        taxIds: null,
        taxRates: {},
        productTaxIds: o.taxIds,
        unitCost: o.cost ?? null,
        serials: { ids: [], names: [] },
        note: "",
      },
    ]);

  const input = () => ({
    name: head.name,
    partyId: head.party?.id ?? null,
    builtOn: head.builtOn,
    note: head.note.trim() || null,
    extras: {
      terms: head.terms || null,
      headNote: head.headNote || null,
      footNote: head.footNote || null,
      images: head.image ? [head.image] : null,
    },
    manualTotal,
    discount: overall ? head.discount : null,
    warranty: { value: Number(head.warrantyText), unit: head.warrantyUnit },
    showPartPrices: head.showPartPrices,
    builtBy: head.builtBy || null,
    parts: parts.map((p) => ({
      id: p.id,
      productId: p.productId,
      qty: p.qty,
      unitPrice: p.unitPrice,
      discount: p.discount,
      warranty: p.warranty,
      taxIds: p.taxIds,
      ...(p.taxIds ? { taxRates: partRates(p) } : {}),
      serialIds: p.serials.ids,
      note: p.note.trim() || null,
    })),
  });

  const store = async (): Promise<string | null> => {
    if (blocked) {
      toasts.error(errorText(new DomainError("build.changed", "")));
      return null;
    }
    if (head.name.trim() === "") {
      setNameError(NAME_REQUIRED);
      return null;
    }
    if (!warrantyOk) return null;
    try {
      const made = await save.mutateAsync({ id, input: input() as any, expectedVersion: version });
      return made.id;
    } catch (failure) {
      if (failure instanceof DomainError && failure.code === "build.changed") setBlocked(true);
      if (failure instanceof DomainError && failure.code.startsWith("build.name")) {
        setNameError(errorText(failure));
        return null;
      }
      throw failure;
    }
  };
  const onSave = async () => {
    const saved = await store();
    if (!saved) return;
    toasts.success("Build saved");
    void navigate({ to: `/builds/${encodeURIComponent(saved)}`, replace: true });
  };
  const preview = async () => {
    const saved = await store();
    if (!saved) return;
    if (id === null) void navigate({ to: `/builds/${encodeURIComponent(saved)}/edit`, replace: true });
    bill.open("preview", `b:${saved}`);
  };
  const addPicture = async () => {
    try {
      const reference = await pickPicture();
      if (reference) setH("image", reference);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  const b = data.build as any;
  return (
    <FormPage
      title={id === null ? `New PC Build ${data.nextNumber}` : `Edit PC Build ${b?.number ?? ""}`}
      dirty={dirty}
      saving={save.isPending}
      onSave={onSave}
      moreSaves={[{ label: "Preview Bill", run: preview }]}
    >
      {blocked && (
        <p role="alert" className="text-sm text-danger">
          {errorText(new DomainError("build.changed", ""))}
        </p>
      )}
      <FormSection title="Details">
        <TextField label="Build Name" maxLength={200} value={head.name} error={nameError} onChange={(v) => { setH("name", v); setNameError(null); }} autoFocus />
        <div className="flex items-end gap-2">
          <div className="min-w-0 flex-1">
            <RemoteSearchBox label="Customer" source={source} value={head.party} onChange={(o) => setH("party", o)} />
          </div>
          {head.party && (
            <button type="button" className="btn" onClick={() => setH("party", null)}>
              Walk-in
            </button>
          )}
        </div>
        <DateField label="Build Date" value={head.builtOn} onChange={(v) => v && setH("builtOn", v)} />
        <SelectField
          label="Built By"
          value={head.builtBy}
          onChange={(v) => setH("builtBy", v)}
          options={[{ value: "", label: "Not set" }, ...data.staff.map((s: any) => ({ value: s.id, label: s.name }))]}
        />
        <div className="flex items-end gap-2">
          <TextField
            label="Build Warranty"
            maxLength={3}
            value={head.warrantyText}
            error={warrantyOk ? null : "Enter 1 to 3 digits."}
            onChange={(v) => setH("warrantyText", v)}
          />
          <SelectField label="Warranty Unit" value={head.warrantyUnit} options={UNITS} onChange={(v) => setH("warrantyUnit", v)} />
        </div>
        <Checkbox label="Show part prices on the bill" checked={head.showPartPrices} onChange={(v) => setH("showPartPrices", v)} />
      </FormSection>

      <FormSection title="Parts">
        <PartSearch onAdd={add} />
        <ul aria-label="Parts" className="flex flex-col gap-2">
          {parts.map((part, i) => (
            <PartRow
              key={part.key}
              part={part}
              taxes={data.taxes}
              onChange={(next) => changeAll(parts.map((p, k) => (k === i ? next : p)))}
              onRemove={() => changeAll(parts.filter((_, k) => k !== i))}
            />
          ))}
        </ul>
      </FormSection>

      <FormSection title="Price">
        <dl className="grid grid-cols-[max-content_max-content] gap-x-6 gap-y-1 text-sm" aria-label="Price">
          <dt>Parts total</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(totals.partsTotal)}</dd>
          <dt>Services total</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(totals.servicesTotal)}</dd>
          <dt>Discount</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(totals.discount)}</dd>
          <dt className="font-semibold">{manualTotal !== null ? "Build price (Typed price)" : "Build price"}</dt>
          <dd className="text-right font-semibold tabular-nums">{formatScreenMoney(totals.price)}</dd>
          {box && (
            <>
              {box.taxes.map((tax) => (
                <div key={tax.id} className="contents">
                  <dt>{`${tax.name}${tax.inclusive ? " (incl.)" : ""}`}</dt>
                  <dd className="text-right tabular-nums">{formatScreenMoney(tax.amount)}</dd>
                </div>
              ))}
              <dt className="font-semibold">Invoice total</dt>
              <dd className="text-right font-semibold tabular-nums">{formatScreenMoney(box.invoiceTotal)}</dd>
              {box.cost !== null && (
                <>
                  <dt>Cost</dt>
                  <dd className="text-right tabular-nums">{formatScreenMoney(box.cost)}</dd>
                  <dt>Profit</dt>
                  <dd className="text-right tabular-nums">{formatScreenMoney(box.profit ?? 0)}</dd>
                </>
              )}
            </>
          )}
        </dl>
        {boxFailure !== null && (
          <p role="alert" className="text-sm text-danger">
            {errorText(boxFailure)}
          </p>
        )}
        {overall && manualTotal === null && (
          <div className="w-48">
            <PercentField
              label="Build discount (%)"
              value={head.discount?.kind === "percent" ? head.discount.bp : null}
              onChange={(v) => setH("discount", v ? { kind: "percent", bp: v } : null)}
            />
          </div>
        )}
        <button type="button" className="btn self-start" onClick={() => setPricing(true)}>
          Set final price
        </button>
      </FormSection>

      <FormSection title="More Info">
        <TextAreaField label="Note" maxLength={2000} value={head.note} onChange={(v) => setH("note", v)} />
        <TextAreaField label="Terms" maxLength={2000} value={head.terms} onChange={(v) => setH("terms", v)} />
        <TextAreaField label="Head Note" maxLength={2000} value={head.headNote} onChange={(v) => setH("headNote", v)} />
        <TextAreaField label="Foot Note" maxLength={2000} value={head.footNote} onChange={(v) => setH("footNote", v)} />
        <div className="flex items-center gap-2">
          <span className="text-sm">Picture: {head.image ? head.image.split("/").pop() : "None"}</span>
          <button type="button" className="btn" onClick={() => void addPicture()}>
            {head.image ? "Change Picture" : "Add Picture"}
          </button>
          {head.image && (
            <button type="button" className="btn" onClick={() => setH("image", null)}>
              Remove Picture
            </button>
          )}
        </div>
      </FormSection>
      {pricing && (
        <FinalPriceDialog
          partsSum={formTotals(parts, null, null, false).price}
          value={manualTotal}
          onClose={() => setPricing(false)}
          onDone={(value) => {
            setManualTotal(value);
            setPricing(false);
          }}
        />
      )}
      {bill.dialogs}
    </FormPage>
  );
}

export default function BuildFormPage() {
  const params = useParams({ strict: false }) as { id?: string };
  const id = params.id ?? null;
  const form = useBuildFormLoad(id);
  // Whether the build could change is read when the form opens; a build locked while the form
  // is open keeps the form, and its save is refused with the reason.
  const opened = useRef<{ id: string | null; locked: boolean } | null>(null);
  if (form.isError) return <LoadError error={form.error} onRetry={() => void form.refetch()} />;
  if (!form.data) return null;
  const data = form.data as unknown as FormLoad;
  if (opened.current?.id !== id) opened.current = { id, locked: data.locked };
  if (opened.current.locked && id) {
    return (
      <section aria-label="PC Build" className="flex flex-col gap-2 p-4">
        <p>{ONLY_DRAFT}</p>
        <Link to={`/builds/${encodeURIComponent(id)}`} className="link">
          Open the build
        </Link>
      </section>
    );
  }
  return <BuildForm key={id ?? ""} id={id} data={data} />;
}
