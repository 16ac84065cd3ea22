// Choosing the serial numbers of a line: ticked from the units in stock (pick), or typed
// and scanned as they arrive (type). The same picker serves the till and the build and
// project pages.
import { useState } from "react";
import { FIELD_BOX } from "../../../../shell/kit/look";
import { useScanHandler } from "../../../../shell/kit/useScanHandler";
import { useEditorReads, useSerials } from "../../queries";

export interface SerialChoice {
  ids: string[];
  names: string[];
}

export interface SerialPickerProps {
  productId: string;
  mode: "pick" | "type";
  // The most that may be chosen; none means no limit.
  max?: number;
  value: SerialChoice;
  onChange: (value: SerialChoice) => void;
  listen?: boolean;
}

function Summary({ count, max }: { count: number; max?: number }) {
  return (
    <div className="flex justify-between text-sm">
      <span className="font-medium">Serial Numbers</span>
      <span className="text-muted">{count === 0 ? "None" : `${count} of ${max ?? count}`}</span>
    </div>
  );
}

export function SerialPicker(p: SerialPickerProps) {
  return p.mode === "pick" ? <PickSerials {...p} /> : <TypeSerials {...p} />;
}

function PickSerials(p: SerialPickerProps) {
  const reads = useEditorReads();
  const [search, setSearch] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const found = useSerials(p.productId, search.trim());
  const full = p.max !== undefined && p.value.ids.length >= p.max;

  const add = (id: string, name: string) => p.onChange({ ids: [...p.value.ids, id], names: [...p.value.names, name] });
  const drop = (id: string) => {
    const at = p.value.ids.indexOf(id);
    p.onChange({ ids: p.value.ids.filter((_, i) => i !== at), names: p.value.names.filter((_, i) => i !== at) });
  };

  useScanHandler(
    (code) => {
      void reads
        .findSerial(p.productId, code)
        .then((unit) => {
          if (unit === null) setMessage("That serial number is not in stock for this product.");
          else if ("refused" in unit) setMessage(unit.refused);
          else if (p.value.ids.includes(unit.id)) setMessage(null);
          else if (full) setMessage(`All ${p.max} are chosen`);
          else {
            add(unit.id, unit.serial);
            setMessage(null);
          }
        })
        .catch(() => setMessage("That serial number is not in stock for this product."));
    },
    p.listen ?? true,
  );

  const chosen = p.value.ids.map((id, i) => ({ id, serial: p.value.names[i] }));
  const others = (found.data?.rows ?? []).filter((r) => !p.value.ids.includes(r.id));
  const rows = [...chosen, ...others];

  return (
    <div className="flex flex-col gap-2 rounded-md border border-line p-2">
      <Summary count={p.value.ids.length} max={p.max} />
      <input
        aria-label="Type or scan a serial number or IMEI"
        placeholder="Type or scan a serial number or IMEI"
        className={FIELD_BOX}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {message && (
        <p role="alert" className="text-xs font-medium text-danger">
          {message}
        </p>
      )}
      {found.isSuccess && rows.length === 0 && <p className="text-sm text-muted">No unit in stock matches.</p>}
      <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto">
        {rows.map((row) => {
          const on = p.value.ids.includes(row.id);
          return (
            <li key={row.id}>
              <label className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  className="size-4 accent-accent"
                  checked={on}
                  disabled={!on && full}
                  onChange={() => (on ? drop(row.id) : add(row.id, row.serial))}
                />
                {row.serial}
              </label>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function TypeSerials(p: SerialPickerProps) {
  const [text, setText] = useState("");
  const full = p.max !== undefined && p.value.names.length >= p.max;

  const add = (typed: string) => {
    const serial = typed.trim();
    if (serial === "" || p.value.names.includes(serial) || full) return;
    p.onChange({ ids: [], names: [...p.value.names, serial] });
  };

  useScanHandler((code) => add(code), p.listen ?? true);

  return (
    <div className="flex flex-col gap-2 rounded-md border border-line p-2">
      <Summary count={p.value.names.length} max={p.max} />
      <div className="flex gap-2">
        <input
          aria-label="Serial number or IMEI"
          placeholder="Serial number or IMEI"
          className={FIELD_BOX}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            e.stopPropagation();
            add(text);
            setText("");
          }}
        />
        <button
          type="button"
          className="btn"
          disabled={full}
          onClick={() => {
            add(text);
            setText("");
          }}
        >
          Add
        </button>
      </div>
      <ul className="flex flex-col gap-1">
        {p.value.names.map((serial) => (
          <li key={serial} className="flex items-center justify-between text-sm">
            <span>{serial}</span>
            <button
              type="button"
              className="btn"
              aria-label={`Remove ${serial}`}
              onClick={() => p.onChange({ ids: [], names: p.value.names.filter((n) => n !== serial) })}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
