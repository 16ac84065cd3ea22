// The build page's sale and return dialogs. The sale dialog takes the customer and, for each
// part that must sell serial numbers from stock, its picks (ticked or scanned; a scanned code
// goes to the first part of its product with room), never the same serial number twice.
// The return dialog takes back chosen lines with their serial numbers, optionally as faulty.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { Dialog } from "../../shell/kit/Dialog";
import { QuantityField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { Switch } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { SerialPicker } from "../documents/public";
import { placeSerial, stillToDo, type ChosenSerial, type SerialNeed } from "./buildRules";
import { useBuildReturn, useBuildReturnable, useBuildSell, useBuildSellForm, useClientOptions, useSerialLookup, type Returnable, type SellForm } from "./queries";

export interface SaleBuild {
  id: string;
  partyId: string | null;
  partyName: string | null;
}

export function SaleDialog({ build, onClose }: { build: SaleBuild; onClose: () => void }) {
  const navigate = useNavigate();
  const sell = useBuildSell();
  const form = useBuildSellForm(build.id);
  const lookup = useSerialLookup();
  const [partyId, setPartyId] = useState(build.partyId ?? "");
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [chosen, setChosen] = useState<Record<string, ChosenSerial[]> | null>(null);
  const [code, setCode] = useState("");
  const clients = useClientOptions("", build.partyId === null);
  const options = build.partyId
    ? [{ value: build.partyId, label: build.partyName ?? "" }]
    : [{ value: "", label: "Choose a client" }, ...(clients.data?.rows ?? []).map((c) => ({ value: c.id, label: c.name }))];

  const rows = (((form.data as unknown as SellForm | undefined)?.serialParts ?? []) as (SerialNeed & { picks: ChosenSerial[] })[]).filter((r) => r.required > 0);
  const needs: SerialNeed[] = rows;
  // The stored picks still in stock start the lists.
  const picks: Record<string, ChosenSerial[]> =
    chosen ?? Object.fromEntries(rows.map((r) => [r.partId, r.picks.slice(0, r.units)]));
  const todo = stillToDo(needs, picks);

  const put = (partId: string, unit: ChosenSerial) => setChosen({ ...picks, [partId]: [...(picks[partId] ?? []), unit] });

  const scan = async (text: string) => {
    const typed = text.trim();
    if (!typed) return;
    setNotice(null);
    const products = [...new Set(needs.map((n) => n.productId))];
    for (const productId of products) {
      const unit = await lookup(productId, typed).catch(() => null);
      if (!unit || "refused" in unit) continue;
      const placed = placeSerial(needs, picks, { id: unit.id, serial: unit.serial, productId });
      if ("refused" in placed) setNotice(placed.refused);
      else put(placed.partId, { id: unit.id, serial: unit.serial });
      setCode("");
      return;
    }
    setNotice(`${typed} is not a serial number of a part in this build.`);
  };
  useScanHandler((scanned) => void scan(scanned), needs.length > 0);

  const pick = (row: SerialNeed, next: { ids: string[]; names: string[] }) => {
    const before = picks[row.partId] ?? [];
    const added = next.ids.findIndex((id) => !before.some((c) => c.id === id));
    if (added < 0) {
      setChosen({ ...picks, [row.partId]: next.ids.map((id, i) => ({ id, serial: next.names[i] })) });
      return;
    }
    const unit = { id: next.ids[added], serial: next.names[added], productId: row.productId };
    const placed = placeSerial(needs, picks, unit, row.partId);
    if ("refused" in placed) return setNotice(placed.refused);
    setNotice(null);
    put(row.partId, unit);
  };

  const create = async () => {
    if (!partyId) return setError("Choose a client for the build first.");
    try {
      const serialPicks = Object.fromEntries(Object.entries(picks).map(([partId, list]) => [partId, list.map((c) => c.id)]));
      const made = await sell.mutateAsync({ id: build.id, partyId, serialPicks });
      toasts.success("Invoice ready. Add payments, then issue it.");
      void navigate({ to: `/invoices/${encodeURIComponent(made.documentId)}/edit` });
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <Dialog
      open
      title="Make Invoice"
      wide
      onClose={onClose}
      busy={sell.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={!partyId || sell.isPending || !form.data || todo.length > 0} onClick={() => void create()}>
            Create Invoice
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <SelectField label="Customer" value={partyId} onChange={setPartyId} options={options} error={error} />
        {rows.length > 0 && (
          <>
            <TextField
              label="Scan a serial number"
              maxLength={200}
              value={code}
              onChange={setCode}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void scan(code);
                }
              }}
            />
            {notice && (
              <p role="alert" className="text-sm text-danger">
                {notice}
              </p>
            )}
            {rows.map((row) => (
              <section key={row.partId} aria-label={`Serial numbers of ${row.productName}`} className="flex flex-col gap-1">
                <h3 className="text-sm font-medium">
                  {row.productName} — {picks[row.partId]?.length ?? 0} of {row.required}
                </h3>
                <SerialPicker
                  productId={row.productId}
                  mode="pick"
                  max={row.units}
                  listen={false}
                  value={{ ids: (picks[row.partId] ?? []).map((c) => c.id), names: (picks[row.partId] ?? []).map((c) => c.serial) }}
                  onChange={(next) => pick(row, next)}
                />
              </section>
            ))}
            {todo.length > 0 && (
              <ul aria-label="Still to do" className="text-sm text-muted">
                {todo.map((n) => (
                  <li key={n.partId}>
                    {n.productName}: {n.required - (picks[n.partId]?.length ?? 0)} more
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </div>
    </Dialog>
  );
}

interface ReturnLine {
  lineId: string;
  description: string;
  returnable: number;
  unitPrice: number;
  serials: ChosenSerial[];
}

export function ReturnDialog({
  buildId,
  start,
  canWriteOff,
  onClose,
}: {
  buildId: string;
  // A line (and its serial number) to start with: a warranty claim's refund.
  start?: { lineId: string; serialId: string | null } | null;
  canWriteOff: boolean;
  onClose: () => void;
}) {
  const navigate = useNavigate();
  const returnable = useBuildReturnable(buildId, true);
  const giveBack = useBuildReturn();
  const [qty, setQty] = useState<Record<string, number>>(start && !start.serialId ? { [start.lineId]: 1000 } : {});
  const [serials, setSerials] = useState<Record<string, string[]>>(start?.serialId ? { [start.lineId]: [start.serialId] } : {});
  const [faulty, setFaulty] = useState(false);
  const [writeOff, setWriteOff] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const lines = ((returnable.data as unknown as Returnable | undefined)?.lines ?? []) as ReturnLine[];
  const chosen = lines
    .map((l) => ({ l, q: l.serials.length > 0 ? (serials[l.lineId]?.length ?? 0) * 1000 : (qty[l.lineId] ?? 0) }))
    .filter((c) => c.q > 0);

  const submit = async () => {
    try {
      const made = await giveBack.mutateAsync({
        id: buildId,
        mode: chosen.map(({ l, q }) => ({ lineId: l.lineId, qty: q, serialIds: l.serials.length > 0 ? serials[l.lineId] : null })),
        faulty: faulty ? { writeOff } : null,
      });
      void navigate({ to: `/sales-returns/${encodeURIComponent(made.returnId)}${made.number ? "" : "/edit"}` });
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <Dialog
      open
      title="Return Parts"
      wide
      onClose={onClose}
      busy={giveBack.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={chosen.length === 0 || giveBack.isPending} onClick={() => void submit()}>
            Return
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {returnable.isError && <p role="alert">{errorText(returnable.error)}</p>}
        {lines.map((l) => (
          <section key={l.lineId} aria-label={l.description} className="flex flex-col gap-1 rounded-md border border-line p-2">
            <div className="flex justify-between text-sm">
              <span className="font-medium">{l.description}</span>
              <span className="text-muted">
                {l.returnable / 1000} returnable · {formatScreenMoney(l.unitPrice)} each
              </span>
            </div>
            {l.serials.length > 0 ? (
              <ul className="flex flex-wrap gap-3 text-sm">
                {l.serials.map((s) => {
                  const on = serials[l.lineId]?.includes(s.id) ?? false;
                  return (
                    <li key={s.id}>
                      <label className="flex items-center gap-1">
                        <input
                          type="checkbox"
                          checked={on}
                          onChange={() =>
                            setSerials({ ...serials, [l.lineId]: on ? serials[l.lineId].filter((x) => x !== s.id) : [...(serials[l.lineId] ?? []), s.id] })
                          }
                        />
                        {s.serial}
                      </label>
                    </li>
                  );
                })}
              </ul>
            ) : (
              <QuantityField
                label={`Quantity to return of ${l.description}`}
                labelHidden
                value={qty[l.lineId] ?? 0}
                onChange={(v) => setQty({ ...qty, [l.lineId]: Math.min(Math.max(v ?? 0, 0), l.returnable) })}
              />
            )}
          </section>
        ))}
        <Switch label="The returned units are faulty" checked={faulty} onChange={setFaulty} disabled={!canWriteOff} />
        {faulty && <Switch label="Write the faulty units off" checked={writeOff} onChange={setWriteOff} />}
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
      </div>
    </Dialog>
  );
}
