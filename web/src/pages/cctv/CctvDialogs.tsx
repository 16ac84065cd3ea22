// The project page's dialogs: sending items to the site, taking them back, noting what
// stays at the site unused, completing into an invoice, and taking an advance.
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { BatchPicker } from "../documents/public";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField, QuantityField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  completionDate,
  completionDateProblem,
  moveLines,
  remainingProblem,
  returnAll,
  returnRows,
  scanReturn,
  sendRows,
  type CctvProjectView,
  type MoveRow,
} from "./cctvRules";
import {
  useCctvAdvance,
  useCctvComplete,
  useCctvPreview,
  useCctvReads,
  useCctvRemaining,
  useCctvReturn,
  useCctvSend,
} from "./queries";

/** The texts of serial numbers by their ids; an id not read yet shows as itself. */
export function useSerialTexts(ids: string[]): (id: string) => string {
  const reads = useCctvReads();
  const [texts, setTexts] = useState<Map<string, string>>(new Map());
  const key = [...new Set(ids)].join(",");
  useEffect(() => {
    let live = true;
    void (async () => {
      const found = new Map<string, string>();
      for (const id of key === "" ? [] : key.split(",")) {
        const text = await reads.serialText(id).catch(() => null);
        if (text !== null) found.set(id, text);
      }
      if (live) setTexts(found);
    })();
    return () => {
      live = false;
    };
  }, [key, reads]);
  return (id) => texts.get(id) ?? id;
}

// The serial numbers the dialog may tick, by id with their text: for a send, the stored picks
// and every number of the product in stock; for a return, the numbers at the site.
function useSerialChoices(rows: MoveRow[], sending: boolean) {
  const reads = useCctvReads();
  const [texts, setTexts] = useState<Map<string, string>>(new Map());
  const [inStock, setInStock] = useState<Map<string, string[]>>(new Map());
  const known = rows.flatMap((r) => r.serialChoices).join(",");
  const products = sending ? [...new Set(rows.map((r) => r.productId))].join(",") : "";
  useEffect(() => {
    let live = true;
    const ids = known === "" ? [] : known.split(",");
    const productIds = products === "" ? [] : products.split(",");
    void (async () => {
      const found = new Map<string, string>();
      const stock = new Map<string, string[]>();
      for (const productId of productIds) {
        const page = await reads.serialsInStock(productId).catch(() => null);
        stock.set(productId, page?.rows.map((r) => r.id) ?? []);
        for (const r of page?.rows ?? []) found.set(r.id, r.serial);
      }
      for (const id of ids) {
        if (found.has(id)) continue;
        const text = await reads.serialText(id).catch(() => null);
        if (text !== null) found.set(id, text);
      }
      if (live) {
        setTexts(found);
        setInStock(stock);
      }
    })();
    return () => {
      live = false;
    };
  }, [known, products, reads]);
  return { texts, inStock };
}

function Footer(p: { busy: boolean; onClose: () => void; onDone: () => void; doneLabel: string; disabled?: boolean }) {
  return (
    <>
      <button type="button" className="btn" onClick={p.onClose} disabled={p.busy}>
        Cancel
      </button>
      <button type="button" className="btn-primary" onClick={p.onDone} disabled={p.busy || p.disabled}>
        {p.doneLabel}
      </button>
    </>
  );
}

/** Sending to or returning from the site: one row per item, its quantity and serial numbers. */
export function MoveDialog(p: { project: CctvProjectView; kind: "send" | "return"; onClose: () => void }) {
  const sending = p.kind === "send";
  const [rows, setRows] = useState<MoveRow[]>(() => (sending ? sendRows(p.project.items) : returnRows(p.project.items)));
  const [date, setDate] = useState<string | null>(todayIso());
  const [note, setNote] = useState("");
  const [problem, setProblem] = useState<{ itemId: string | null; text: string } | null>(null);
  const [scan, setScan] = useState("");
  const serials = useSerialChoices(rows, sending);
  const choicesOf = (r: MoveRow) => [...new Set([...r.serialChoices, ...(serials.inStock.get(r.productId) ?? [])])];
  const send = useCctvSend();
  const back = useCctvReturn();
  const busy = send.isPending || back.isPending;
  const change = (itemId: string, patch: Partial<MoveRow>) => {
    setRows((all) => all.map((r) => (r.itemId === itemId ? { ...r, ...patch } : r)));
    setProblem(null);
  };
  const save = async () => {
    const lines = moveLines(rows, p.kind);
    if (!Array.isArray(lines)) {
      setProblem(lines);
      return;
    }
    const args = { id: p.project.id, occurredOn: date, note: note.trim() || null, lines };
    try {
      if (sending) await send.mutateAsync(args);
      else await back.mutateAsync(args);
      toasts.success(sending ? "Items sent to the site" : "Items returned from the site");
      p.onClose();
    } catch (e) {
      setProblem({ itemId: null, text: errorText(e) });
    }
  };
  const title = sending ? "Send to Site" : "Return Items";
  return (
    <Dialog
      open
      title={title}
      onClose={p.onClose}
      busy={busy}
      footer={<Footer busy={busy} onClose={p.onClose} onDone={() => void save()} doneLabel={sending ? "Send" : "Return"} disabled={rows.length === 0} />}
    >
      <div className="flex flex-col gap-3">
        {rows.length === 0 ? (
          <p>{sending ? "Nothing is left to send." : "Nothing is at the site."}</p>
        ) : (
          <ul aria-label={sending ? "Items to send" : "Items to return"} className="flex flex-col gap-3">
            {rows.map((r) => (
              <li key={r.itemId} className="flex flex-col gap-1 rounded border border-line p-2">
                <QuantityField
                  label={r.description.split("\n")[0]}
                  hint={`${sending ? "Left to send" : "At site"}: ${formatQty(r.most)}`}
                  value={r.qty}
                  error={problem?.itemId === r.itemId ? problem.text : null}
                  onChange={(v) => change(r.itemId, { qty: v })}
                />
                {sending && r.batchTracked && r.qty !== null && r.qty > 0 && (
                  <BatchPicker
                    productId={r.productId}
                    qty={r.qty}
                    value={r.batchPicks.map((b) => ({ batchId: b.batchId, qty: b.qty, batchNo: b.batchNo ?? "", expiryOn: b.expiryOn ?? null }))}
                    onChange={(picks) => change(r.itemId, { batchPicks: picks })}
                  />
                )}
                {choicesOf(r).map((s) => (
                  <Checkbox
                    key={s}
                    label={serials.texts.get(s) ?? s}
                    checked={r.serialIds.includes(s)}
                    onChange={(on) => change(r.itemId, { serialIds: on ? [...r.serialIds, s] : r.serialIds.filter((x) => x !== s) })}
                  />
                ))}
              </li>
            ))}
          </ul>
        )}
        {!sending && rows.length > 0 && (
          <>
            <button type="button" className="btn self-start" onClick={() => setRows(returnAll)}>
              Return all
            </button>
            <TextField
              label="Scan Serial Number"
              maxLength={100}
              value={scan}
              onChange={setScan}
              error={problem?.itemId === "scan" ? problem.text : null}
              onKeyDown={(e) => {
                if (e.key !== "Enter") return;
                e.preventDefault();
                const next = scanReturn(rows, scan, serials.texts);
                if (next) {
                  setRows(next);
                  setScan("");
                  setProblem(null);
                } else if (scan.trim() !== "") {
                  setProblem({ itemId: "scan", text: `${scan.trim()} is not at this site.` });
                }
              }}
            />
            <p className="text-sm text-muted">Items that do not come back stay on the bill.</p>
          </>
        )}
        <DateField label="Date" value={date} onChange={setDate} />
        <TextField label="Note" maxLength={500} value={note} onChange={setNote} />
        {problem && problem.itemId === null && (
          <p role="alert" className="text-sm text-danger">
            {problem.text}
          </p>
        )}
      </div>
    </Dialog>
  );
}

/** The remaining quantities: unused items left at the site, offered later as what to return. */
export function RemainingDialog(p: { project: CctvProjectView; onClose: () => void }) {
  const atSite = p.project.items.filter((i) => i.atSite > 0);
  const [qty, setQty] = useState<Record<string, number | null>>(() => Object.fromEntries(atSite.map((i) => [i.id, i.remaining])));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const save = useCctvRemaining();
  const run = async () => {
    const found: Record<string, string> = {};
    for (const i of atSite) {
      const text = remainingProblem(qty[i.id] ?? null, i.atSite);
      if (text) found[i.id] = text;
    }
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    try {
      await save.mutateAsync({ id: p.project.id, lines: atSite.map((i) => ({ itemId: i.id, qty: qty[i.id] ?? null })) });
      toasts.success("Remaining quantities saved");
      p.onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Remaining Qty"
      onClose={p.onClose}
      busy={save.isPending}
      footer={<Footer busy={save.isPending} onClose={p.onClose} onDone={() => void run()} doneLabel="Save" disabled={atSite.length === 0} />}
    >
      <div className="flex flex-col gap-3">
        {atSite.length === 0 && <p>Nothing is at the site.</p>}
        {atSite.map((i) => (
          <QuantityField
            key={i.id}
            label={i.description.split("\n")[0]}
            hint={`At site: ${formatQty(i.atSite)}. Leave empty to clear.`}
            value={qty[i.id] ?? null}
            error={errors[i.id] ?? null}
            onChange={(v) => setQty((all) => ({ ...all, [i.id]: v }))}
          />
        ))}
        {failure && (
          <p role="alert" className="text-sm text-danger">
            {failure}
          </p>
        )}
      </div>
    </Dialog>
  );
}

/** Completing: the bill completion would make, the date (never before the last move) and the invoice. */
export function CompleteDialog(p: { project: CctvProjectView; onClose: () => void }) {
  const navigate = useNavigate();
  const preview = useCctvPreview(p.project.id);
  const complete = useCctvComplete();
  const dates = completionDate(p.project.entries, preview.data?.today ?? todayIso());
  // Untouched, the date follows the start; a cleared or unreadable date stays null and is refused.
  const [date, setDate] = useState<string | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const chosen = date === undefined ? dates.start : date;
  const run = async () => {
    const problem = completionDateProblem(chosen, dates.min);
    if (problem) {
      setError(problem);
      return;
    }
    try {
      const made = await complete.mutateAsync({ id: p.project.id, completedOn: chosen });
      toasts.success(`Invoice ${made.number} made`);
      void navigate({ to: `/invoices/${encodeURIComponent(made.documentId)}` });
    } catch (e) {
      setError(errorText(e));
    }
  };
  const bill = preview.data;
  return (
    <Dialog
      open
      title="Complete Project"
      onClose={p.onClose}
      busy={complete.isPending}
      footer={
        <Footer busy={complete.isPending} onClose={p.onClose} onDone={() => void run()} doneLabel="Complete and make invoice" disabled={!bill} />
      }
    >
      {preview.isError ? (
        <LoadError error={preview.error} onRetry={() => void preview.refetch()} />
      ) : !bill ? null : (
        <div className="flex flex-col gap-3">
          <ul aria-label="Bill" className="flex flex-col gap-1">
            {bill.lines.map((l) => (
              <li key={l.itemId} className="flex flex-col">
                <span className="flex gap-2">
                  <span className="flex-1">{l.description.split("\n")[0]}</span>
                  <span className="tabular-nums">
                    {formatQty(l.qty)} × {formatScreenMoney(l.rate)}
                    {l.discount > 0 ? ` − ${formatScreenMoney(l.discount)}` : ""} = {formatScreenMoney(l.amount - l.discount)}
                    {l.tax !== 0 ? ` + tax ${formatScreenMoney(l.tax)}` : ""}
                  </span>
                </span>
                {l.leftOver > 0 && (
                  <span className="text-sm text-muted">
                    {formatQty(l.leftOver)} left over and not returned, billed as lost or damaged.
                  </span>
                )}
              </li>
            ))}
          </ul>
          {bill.notSent.length > 0 && (
            <ul aria-label="Not sent" className="text-sm text-muted">
              {bill.notSent.map((n) => (
                <li key={n.itemId}>{n.description.split("\n")[0]}: not sent, not billed.</li>
              ))}
            </ul>
          )}
          <dl aria-label="Totals" className="ml-auto grid grid-cols-[max-content_max-content] gap-x-6 gap-y-1">
            {bill.taxTotal !== 0 && (
              <>
                <dt>Taxes</dt>
                <dd className="text-right tabular-nums">{formatScreenMoney(bill.taxTotal)}</dd>
              </>
            )}
            <dt>Total</dt>
            <dd className="text-right tabular-nums">{formatScreenMoney(bill.total)}</dd>
            <dt>Advance</dt>
            <dd className="text-right tabular-nums">{formatScreenMoney(bill.advances)}</dd>
            <dt className="font-semibold">Balance</dt>
            <dd className="text-right font-semibold tabular-nums">{formatScreenMoney(bill.balance)}</dd>
          </dl>
          <DateField
            label="Completion Date"
            value={chosen}
            hint={dates.min ? `Not before ${formatDateText(dates.min)}` : undefined}
            error={error}
            onChange={(v) => {
              setDate(v);
              setError(null);
            }}
          />
        </div>
      )}
    </Dialog>
  );
}

export function AdvanceDialog(p: { projectId: string; methods: { id: string; name: string }[]; defaultMethodId: string | null; onClose: () => void }) {
  const [amount, setAmount] = useState<number | null>(null);
  const [methodId, setMethodId] = useState<string>(p.defaultMethodId ?? p.methods[0]?.id ?? "");
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  const take = useCctvAdvance();
  const save = async () => {
    if (amount === null || amount <= 0) {
      setError("Enter an advance above 0.");
      return;
    }
    try {
      await take.mutateAsync({ id: p.projectId, amount, methodId: methodId || null, note: note.trim() || null });
      toasts.success("Advance recorded");
      p.onClose();
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Take Advance"
      onClose={p.onClose}
      busy={take.isPending}
      footer={<Footer busy={take.isPending} onClose={p.onClose} onDone={() => void save()} doneLabel="Save" />}
    >
      <div className="flex flex-col gap-3">
        <MoneyField
          label="Amount"
          value={amount}
          error={error}
          autoFocus
          onChange={(v) => {
            setAmount(v);
            setError(null);
          }}
        />
        {p.methods.length > 0 && (
          <SelectField label="Payment Mode" value={methodId} options={p.methods.map((m) => ({ value: m.id, label: m.name }))} onChange={setMethodId} />
        )}
        <TextField label="Note" maxLength={500} value={note} onChange={setNote} />
      </div>
    </Dialog>
  );
}
