// The details of one line: name, quantity, rate and discount, taxes, serial numbers,
// batches, owner, technician and the rest. Nothing reaches the draft until Update passes
// its checks.
import { useState } from "react";
import { formatMoney, type Money } from "../../../../data/money";
import { qtyAmount, type Quantity } from "../../../../data/qty";
import { Dialog } from "../../../../shell/kit/Dialog";
import { createInvalidRegister, InvalidRegisterContext } from "../../../../shell/kit/invalidFields";
import { FIELD_BOX, TEXT_AREA_BOX } from "../../../../shell/kit/look";
import { MoneyField, PercentField, QuantityField } from "../../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { SelectField } from "../../../../shell/kit/SelectField";
import { toasts } from "../../../../shell/toasts";
import { errorText } from "../../../../strings/messages";
import type { Discount } from "../../model/documentTotals";
import { cutPicks, lineDiscountAmount, lineNote, type Commission, type DraftLine } from "../../model/draftModel";
import { useEditor } from "../editorSession";
import { BatchEntryFields, BatchPicker, type BatchEntry, type BatchPick } from "./BatchPicker";
import { useEditorProduct } from "../../queries";
import { BUILD_NOTICE, firstLine, QTY_ABOVE_ZERO, TOO_MANY_SERIALS } from "./lineText";
import { LineTaxFields } from "./LineTaxFields";
import { SerialPicker, type SerialChoice } from "./SerialPicker";
import type { ItemLevelSwitch } from "./useItemLevelSwitch";

type Kind = "percent" | "amount";

function Text(p: { label: string; value: string; onChange: (v: string) => void; disabled?: boolean; placeholder?: string; maxLength?: number }) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="font-medium">{p.label}</span>
      <input
        className={FIELD_BOX}
        value={p.value}
        disabled={p.disabled}
        placeholder={p.placeholder}
        maxLength={p.maxLength}
        onChange={(e) => p.onChange(e.target.value)}
      />
    </label>
  );
}

export function LineDialog(p: { line: DraftLine; itemLevel: ItemLevelSwitch; onClose: () => void; onRemove: () => void }) {
  const s = useEditor();
  const { config, view } = s;
  const line = p.line;
  const product = useEditorProduct(line.productId).data ?? null;
  const [register] = useState(createInvalidRegister);

  const [name, setName] = useState(firstLine(line));
  const [qty, setQty] = useState<Quantity | null>(line.qty);
  const [rate, setRate] = useState<Money | null>(line.rate);
  const [discountKind, setDiscountKind] = useState<Kind>(line.discount?.kind ?? "percent");
  const [discountValue, setDiscountValue] = useState<number | null>(
    line.discount ? (line.discount.kind === "percent" ? line.discount.bp : line.discount.minor) : null,
  );
  const itemTaxes = s.figures.itemTaxes;
  const [taxIds, setTaxIds] = useState<string[]>(line.taxIds.filter((id) => itemTaxes.some((t) => t.id === id)));
  const [taxRates, setTaxRates] = useState<Record<string, number | null>>(() =>
    Object.fromEntries(itemTaxes.map((t) => [t.id, line.taxRates?.[t.id] ?? t.rateBp])),
  );
  const [serials, setSerials] = useState<SerialChoice>({ ids: line.serialIds ?? [], names: line.serialNames ?? [] });
  const [picks, setPicks] = useState<BatchPick[]>(line.batchPicks ?? []);
  const [batch, setBatch] = useState<BatchEntry | undefined>(line.batch);
  const [owner, setOwner] = useState(line.partnerId ?? "");
  const [technician, setTechnician] = useState(line.technician?.staffId ?? "");
  const [commission, setCommission] = useState<Commission | null>(line.technician?.commission ?? null);
  const [unit, setUnit] = useState(line.unit ?? "");
  const [code, setCode] = useState(line.code ?? "");
  const [note, setNote] = useState(lineNote(line));
  const [custom, setCustom] = useState<Record<string, string>>(() =>
    Object.fromEntries(view.layout.itemFields.map((f) => [f.label, line.customValues?.find((v) => v.label === f.label)?.value ?? ""])),
  );
  const [problem, setProblem] = useState<string | null>(null);
  const [emptiedQty, setEmptiedQty] = useState(0);

  const showDiscount = !config.goodsOnly && (config.priceKey === "saleRate" || s.model.state.discountLevel === "item");
  const showSerials = config.serialMode !== null && !!line.productId && !!product?.trackSerials;
  const showBatches = config.batchMode !== null && !!line.productId && !!product && product.batchMode !== "off";
  const keepsStock = !!product?.inventoryEnabled;
  const showOwner = config.owners && keepsStock && (view.partners.length > 0 || !!line.partnerId);
  const showTechnician = config.technicians && !!line.service;
  const commissionOn = view.commission.enabled;

  const discount: Discount | undefined =
    discountValue === null || discountValue === 0
      ? undefined
      : discountKind === "percent"
        ? { kind: "percent", bp: discountValue }
        : { kind: "amount", minor: discountValue };
  const gross = qtyAmount(rate ?? 0, qty ?? 0);
  const cut = lineDiscountAmount({ qty: qty ?? 0, rate: rate ?? 0, discount });
  const amount = Math.max(0, gross - cut);

  const chooseTechnician = (id: string) => {
    if (id && !technician) {
      const bp = product?.commissionBp ?? 0;
      setCommission(bp > 0 ? { kind: "percent", value: bp } : null);
    }
    if (!id) setCommission(null);
    setTechnician(id);
  };

  const update = () => {
    if (register.any()) return setProblem("Fix the fields marked in red first.");
    const title = (line.productId ? firstLine(line) : name).trim();
    if (title === "") return setProblem("Please Add Product");
    if (qty === null) return setProblem("Please Enter Qty Value");
    if (qty <= 0) {
      setQty(null);
      setEmptiedQty((n) => n + 1);
      return setProblem(QTY_ABOVE_ZERO);
    }
    if (showSerials && serials.names.length > Math.floor(qty / 1000)) return setProblem(TOO_MANY_SERIALS);
    if (
      config.technicians &&
      line.service &&
      technician &&
      commission?.kind === "amount" &&
      commission.value > qtyAmount(rate ?? 0, qty)
    ) {
      return setProblem(errorText({ code: "commission.amount_too_high" }));
    }

    const chosenTech = view.technicians.find((t) => t.id === technician);
    const ticked = itemTaxes.length > 0 ? taxIds : line.taxIds;
    const rates: Record<string, number> = {};
    if (itemTaxes.length > 0) {
      for (const id of taxIds) {
        const own = itemTaxes.find((t) => t.id === id)?.rateBp;
        const r = taxRates[id];
        if (r !== null && r !== undefined && r !== own) rates[id] = r;
      }
    }
    const customValues = view.layout.itemFields.map((f) => ({ label: f.label, value: custom[f.label] ?? "" }));
    const build = (withDiscount: Discount | undefined): Omit<DraftLine, "key"> => {
      const { key: _k, discount: _d, cutPerUnit, taxRates: _r, customValues: _c, technician: _t, partnerId: _p, ...kept } = line;
      const next: Omit<DraftLine, "key"> = {
        ...kept,
        description: note.trim() ? `${title}\n${note.trim()}` : title,
        ...(code.trim() ? { code: code.trim() } : { code: undefined }),
        ...(unit.trim() ? { unit: unit.trim() } : {}),
        qty,
        rate: rate ?? 0,
        taxIds: [...ticked],
        ...(itemTaxes.length > 0 ? (Object.keys(rates).length ? { taxRates: rates } : {}) : line.taxRates ? { taxRates: line.taxRates } : {}),
        ...(withDiscount ? { discount: withDiscount } : {}),
        // A cut stays only while the discount is still the one it made.
        ...(cutPerUnit !== undefined && JSON.stringify(withDiscount) === JSON.stringify(line.discount) ? { cutPerUnit } : {}),
        ...(customValues.some((v) => v.value.trim()) ? { customValues } : {}),
      };
      if (config.owners) next.partnerId = keepsStock ? owner || null : null;
      if (line.service) {
        next.service = true;
        if (config.technicians && technician) {
          next.technician = { staffId: technician, name: chosenTech?.name ?? line.technician?.name, commission };
        }
      }
      if (showSerials) {
        next.serialIds = serials.ids;
        next.serialNames = serials.names;
      }
      if (showBatches) {
        if (config.batchMode === "pick") next.batchPicks = cutPicks(picks, qty);
        else next.batch = batch;
      }
      return next;
    };
    const finish = (withDiscount: Discount | undefined) => {
      s.change((m) => m.updateLine(line.key, build(withDiscount)));
      if (line.buildId) toasts.info(BUILD_NOTICE);
      p.onClose();
    };
    if (showDiscount && discount) {
      p.itemLevel.ask(
        () => finish(discount),
        () => finish(line.discount),
      );
    } else {
      finish(showDiscount ? discount : line.discount);
    }
  };

  return (
    <Dialog
      open
      title="Product Info"
      onClose={p.onClose}
      footer={
        <>
          <button
            type="button"
            className="btn-danger mr-auto"
            onClick={() => {
              if (line.buildId) toasts.info(BUILD_NOTICE);
              p.onRemove();
              p.onClose();
            }}
          >
            Delete
          </button>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={update}>
            Update
          </button>
        </>
      }
    >
      <InvalidRegisterContext.Provider value={register}>
        <form
          title={line.description}
          className="grid max-h-[70vh] grid-cols-2 gap-3 overflow-y-auto pr-1"
          onSubmit={(e) => {
            e.preventDefault();
            update();
          }}
        >
          {problem && (
            <p role="alert" className="col-span-2 text-sm font-medium text-danger">
              {problem}
            </p>
          )}
          <div className="col-span-2">
            <Text label="Product Name" value={line.productId ? firstLine(line) : name} onChange={setName} disabled={!!line.productId} />
          </div>
          <QuantityField key={`qty-${emptiedQty}`} id="line-dialog-qty" label="Qty" value={qty} onChange={(v) => setQty(v)} />
          <MoneyField id="line-dialog-rate" label="Rate" value={rate} onChange={(v) => setRate(v)} />
          <div className="col-span-2 flex justify-between text-sm">
            <span className="font-medium">Amount</span>
            <span className="tabular-nums" aria-label="Amount">
              {formatMoney(amount)}
            </span>
          </div>
          {showDiscount && (
            <div className="col-span-2 grid grid-cols-[1fr_auto] items-end gap-2">
              {discountKind === "percent" ? (
                <PercentField id="line-dialog-discount" label="Discount" value={discountValue} onChange={(v) => setDiscountValue(v)} />
              ) : (
                <MoneyField id="line-dialog-discount" label="Discount" value={discountValue} onChange={(v) => setDiscountValue(v)} />
              )}
              <SegmentedChoice
                label="Discount type"
                value={discountKind}
                onChange={(v) => {
                  setDiscountKind(v as Kind);
                  setDiscountValue(null);
                }}
                options={[
                  { value: "percent", label: "%" },
                  { value: "amount", label: "Rs" },
                ]}
              />
              <span className="col-span-2 text-xs text-muted">{formatMoney(cut)}</span>
            </div>
          )}
          {itemTaxes.length > 0 && (
            <LineTaxFields
              className="col-span-2 flex flex-col gap-2"
              idPrefix="line-dialog-tax"
              taxes={itemTaxes}
              ticked={taxIds}
              rates={taxRates}
              onTick={(id, on) => setTaxIds((ids) => (on ? [...ids, id] : ids.filter((x) => x !== id)))}
              onRate={(id, v) => setTaxRates((r) => ({ ...r, [id]: v }))}
            />
          )}
          {showSerials && line.productId && (
            <div className="col-span-2">
              <SerialPicker
                productId={line.productId}
                mode={config.serialMode!}
                value={serials}
                onChange={(next) => {
                  setSerials(next);
                  if (next.names.length > 0) setQty(next.names.length * 1000);
                }}
              />
            </div>
          )}
          {showBatches && line.productId && (
            <div className="col-span-2">
              {config.batchMode === "pick" ? (
                <BatchPicker productId={line.productId} qty={qty ?? 0} value={picks} onChange={setPicks} />
              ) : (
                <BatchEntryFields
                  value={batch}
                  expiry={product?.batchMode === "track_expiry"}
                  madeOn={!!product?.trackMadeOn}
                  onChange={setBatch}
                />
              )}
            </div>
          )}
          {showOwner && (
            <SelectField
              label="Owner"
              value={owner}
              onChange={setOwner}
              options={[
                { value: "", label: "Shop" },
                ...view.partners.map((pt) => ({ value: pt.id, label: pt.name })),
                ...(owner && !view.partners.some((pt) => pt.id === owner) ? [{ value: owner, label: owner }] : []),
              ]}
            />
          )}
          {showTechnician && (
            <SelectField
              label="Technician"
              value={technician}
              onChange={chooseTechnician}
              options={[
                { value: "", label: "None" },
                ...view.technicians.map((t) => ({ value: t.id, label: t.name })),
                ...(technician && !view.technicians.some((t) => t.id === technician)
                  ? [{ value: technician, label: line.technician?.name ?? technician }]
                  : []),
              ]}
            />
          )}
          {showTechnician && technician && commissionOn && (
            <div className="grid grid-cols-[1fr_auto] items-end gap-2">
              {(commission?.kind ?? "percent") === "percent" ? (
                <PercentField
                  id="line-dialog-commission"
                  label="Technician Commission (%)"
                  value={commission?.value ?? null}
                  onChange={(v) => setCommission(v ? { kind: "percent", value: v } : null)}
                />
              ) : (
                <MoneyField
                  id="line-dialog-commission"
                  label="Technician Commission (Rs)"
                  value={commission?.value ?? null}
                  onChange={(v) => setCommission({ kind: "amount", value: v ?? 0 })}
                />
              )}
              <SegmentedChoice
                label="Commission type"
                value={commission?.kind ?? "percent"}
                onChange={(v) => setCommission(v === "amount" ? { kind: "amount", value: 0 } : null)}
                options={[
                  { value: "percent", label: "%" },
                  { value: "amount", label: "Rs" },
                ]}
              />
            </div>
          )}
          <Text label="Measurement Unit" value={unit} onChange={setUnit} placeholder="e.g. Kg, Ltr, Pcs" />
          <Text label="Product Code" value={code} onChange={setCode} />
          <label className="col-span-2 flex flex-col gap-1 text-sm">
            <span className="font-medium">Description</span>
            <textarea className={TEXT_AREA_BOX} rows={3} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          {view.layout.itemFields.map((f) => (
            <Text
              key={f.id}
              label={f.label}
              maxLength={100}
              value={custom[f.label] ?? ""}
              onChange={(v) => setCustom((c) => ({ ...c, [f.label]: v }))}
            />
          ))}
          <button type="submit" hidden />
        </form>
      </InvalidRegisterContext.Provider>
    </Dialog>
  );
}
