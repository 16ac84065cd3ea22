// The serial numbers tab of the product form: the product's serials with a state filter and
// a search, how many are in each state and the gap between serials in stock and units on
// hand; and, unless the form is read-only, registering typed or pasted serial numbers,
// checked against this product's and other products' serials as they are typed, optionally
// receiving the units at a unit cost (the buy rate unless changed).
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useMemo, useState } from "react";
import { formatDateText } from "../../../data/displayFormat";
import { Checkbox } from "../../../shell/kit/Checkbox";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { LoadError, StatusChip } from "../../../shell/kit/listPieces";
import { useDebouncedText } from "../../../shell/kit/listState";
import { MoneyField } from "../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../shell/kit/SegmentedChoice";
import { SearchField, TextAreaField } from "../../../shell/kit/TextField";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import { imeiValid, repeatedText, SERIAL_STATUS_TEXT, serialChip, splitSerials, type SerialStatus } from "./lotRules";
import {
  useProductForm,
  useProductStock,
  useSerialCheck,
  useSerialCounts,
  useSerialList,
  useSerialRegister,
  type SerialCheck,
  type SerialRow,
} from "../queries";

// Whole units on hand against serials in stock.
export function serialGapText(onHand: number, inStock: number): string | null {
  const units = Math.floor(onHand / 1000);
  const gap = units - inStock;
  if (gap > 0) return gap === 1 ? "1 unit in stock has no serial number." : `${gap} units in stock have no serial number.`;
  if (gap < 0) return `${-gap} more serial numbers in stock than units on hand.`;
  return null;
}

// What the check found of one typed serial, or null when it is new everywhere.
export function checkNote(c: SerialCheck): string | null {
  const notes: string[] = [];
  if (c.own && c.own !== "void") notes.push(`already registered (${SERIAL_STATUS_TEXT[c.own]})`);
  if (c.own === "void") notes.push("void: registering it puts it back in stock");
  if (c.elsewhere.length > 0) notes.push(`also on ${c.elsewhere.join(", ")}`);
  if (imeiValid(c.serial) === false) notes.push("the IMEI check digit does not match");
  return notes.length ? notes.join("; ") : null;
}

const FILTERS = [
  { value: "all", label: "All" },
  ...(["in_stock", "sold", "faulty", "void"] as SerialStatus[]).map((s) => ({ value: s, label: SERIAL_STATUS_TEXT[s] })),
];

const PASTE_MAX = 20000;

function Register({ productId, buyRate, inventory }: { productId: string; buyRate: number; inventory: boolean }) {
  const register = useSerialRegister();
  const [text, setText] = useState("");
  const [receive, setReceive] = useState(false);
  const [cost, setCost] = useState<number | null>(buyRate);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => setCost(buyRate), [buyRate]);
  const split = useMemo(() => splitSerials(text), [text]);
  const checked = useDebouncedText(split.serials.join("\n"));
  const serials = checked === "" ? [] : checked.split("\n");
  const check = useSerialCheck(productId, serials);
  const notes = (check.data ?? []).map((c) => [c.serial, checkNote(c)] as const).filter(([, n]) => n !== null);
  const repeated = repeatedText(split.repeated);

  const save = async () => {
    setFailure(null);
    try {
      const done = await register.mutateAsync({
        productId,
        serials: split.serials,
        ...(receive ? { receive: { unitCost: cost ?? 0 } } : {}),
      });
      const skipped = done.duplicates.length ? ` ${repeatedText(done.duplicates)?.replace("repeated", "already registered")}` : "";
      toasts.success(`${done.added === 1 ? "1 serial number" : `${done.added} serial numbers`} added.${skipped}`);
      setText("");
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  return (
    <section aria-label="Register serial numbers" className="flex flex-col gap-2 rounded border border-line p-3">
      <h3 className="font-semibold">Register serial numbers</h3>
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <TextAreaField
        label="Serial numbers"
        hint="One a line, or separated by commas or semicolons."
        maxLength={PASTE_MAX}
        rows={4}
        value={text}
        onChange={setText}
      />
      <p role="status" className="text-sm">
        {split.serials.length === 0 ? "No serial number typed." : `${split.serials.length} to add.`}
        {repeated && ` ${repeated}.`}
      </p>
      {check.isError && <p className="text-sm text-danger">{errorText(check.error)}</p>}
      {notes.length > 0 && (
        <ul aria-label="Checked serial numbers" className="text-sm text-amber-700 dark:text-amber-300">
          {notes.map(([serial, note]) => (
            <li key={serial}>{`${serial}: ${note}`}</li>
          ))}
        </ul>
      )}
      {inventory && (
        <div className="flex flex-wrap items-end gap-3">
          <Checkbox label="Receive these units into stock" checked={receive} onChange={setReceive} />
          {receive && <MoneyField label="Unit cost" value={cost} onChange={(v) => setCost(v)} />}
        </div>
      )}
      <div>
        <button
          type="button"
          className="btn-primary"
          disabled={register.isPending || split.serials.length === 0}
          onClick={() => void save()}
        >
          {receive ? "Add and receive" : "Add serial numbers"}
        </button>
      </div>
    </section>
  );
}

export function ProductSerialsTab({ productId, readOnly }: { productId: string; readOnly: boolean }) {
  const navigate = useNavigate();
  const [filter, setFilter] = useState("all");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim();
  const list = useSerialList(productId, filter === "all" ? null : (filter as SerialStatus), search);
  const counts = useSerialCounts(productId);
  const stock = useProductStock(productId);
  const form = useProductForm(productId);
  const product = form.data?.product;

  const columns: Column<SerialRow>[] = [
    { id: "serial", header: "Serial number", grow: true, text: (r) => r.serial },
    {
      id: "state",
      header: "State",
      width: 120,
      text: (r) => SERIAL_STATUS_TEXT[r.status],
      cell: (r) => {
        const chip = serialChip(r.status);
        return <StatusChip tone={chip.tone} label={chip.label} />;
      },
    },
    { id: "received", header: "Received", width: 120, text: (r) => (r.receivedOn ? formatDateText(r.receivedOn) : "") },
    { id: "sold", header: "Sold", width: 120, text: (r) => (r.soldOn ? formatDateText(r.soldOn) : "") },
  ];
  const c = counts.data;
  const gap = c && stock.data && product?.inventoryEnabled ? serialGapText(stock.data.onHand, c.inStock) : null;

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 p-3">
      {c && (
        <dl aria-label="Serial counts" className="flex flex-wrap gap-4">
          {(
            [
              ["In stock", c.inStock],
              ["Sold", c.sold],
              ["Faulty", c.faulty],
              ["Void", c.void],
              ...(stock.data && product?.inventoryEnabled ? [["Units on hand", Math.floor(stock.data.onHand / 1000)] as const] : []),
            ] as const
          ).map(([label, n]) => (
            <div key={label} className="flex gap-1">
              <dt className="text-muted">{label}</dt>
              <dd className="font-semibold tabular-nums">{n}</dd>
            </div>
          ))}
        </dl>
      )}
      {gap && (
        <p role="note" className="rounded border border-amber-500 px-3 py-2 text-amber-700 dark:text-amber-300">
          {gap}
        </p>
      )}
      {!readOnly && product && (
        <Register productId={productId} buyRate={product.buyRate} inventory={product.inventoryEnabled} />
      )}
      <div role="toolbar" aria-label="Serial filters" className="flex flex-wrap items-center gap-2">
        <SearchField className="w-64" label="Search serial numbers" placeholder="Search serial numbers" value={typed} onChange={setTyped} />
        <SegmentedChoice label="State" options={FILTERS} value={filter} onChange={setFilter} size="sm" />
      </div>
      <div className="flex min-h-64 flex-1 flex-col">
        {list.query.isError ? (
          <LoadError error={list.query.error} onRetry={() => void list.query.refetch()} />
        ) : (
          <DataTable
            label="Serial numbers"
            rows={list.rows}
            columns={columns}
            rowKey={(r) => r.id}
            onOpen={(r) => void navigate({ to: `/serials/${encodeURIComponent(r.id)}` })}
            onEndReached={list.onEndReached}
            loadingMore={list.loadingMore}
            empty={list.query.isSuccess ? <p className="p-3 text-muted">No serial numbers.</p> : undefined}
          />
        )}
      </div>
    </div>
  );
}
