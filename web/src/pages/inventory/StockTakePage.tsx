// /inventory/stock-take: count every inventory product (per batch for batch-tracked ones),
// review the differences, and apply them. The counts are kept as a draft per shop while
// typing (500 ms after the last change and when the page is left); a draft older than 30
// days is dropped when the page opens.
import { useNavigate } from "@tanstack/react-router";
import { Plus, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { formatQty } from "../../data/qty";
import { pageStorage } from "../../services/pageStorage";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { ListFrame } from "../../shell/kit/ListFrame";
import { QuantityField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  useBatchMatches,
  useCountBatches,
  useHeldBatches,
  useShopId,
  useStockCalls,
  useStockTakeApply,
  useStockTakeList,
  type ScanVariant,
  type StockBatch,
  type StockCount,
  type StockProduct,
} from "./queries";
import { focusWhenDrawn, notFoundText, notInCountText, VariantChooser } from "./stockScan";
import { countOf, DRAFT_PREFIX, readDraft, type BatchCount } from "./stockTakeDraft";

type CountRow =
  | { type: "product"; product: StockProduct }
  | { type: "batch"; product: StockProduct; key: string; batch: StockBatch | null; sys: number; fresh?: BatchCount }
  | { type: "more"; product: StockProduct };

interface Difference {
  product: StockProduct;
  system: number;
  counted: number;
}

const UNBATCHED = "-";

// The draft is a convenience: a write the host could not keep leaves the counts on screen.
const keep = (write: Promise<void>) => void write.catch(() => undefined);
const batchKey = (productId: string, batchId: string) => `${productId}:${batchId}`;
// A batch first met during the count has no id yet: its row is known by its number.
const FRESH = "new:";
const freshKey = (productId: string, batchNo: string) => `${productId}:${FRESH}${batchNo.trim().replace(/\s+/g, " ").toLowerCase()}`;
const countFieldId = (key: string) => `count-${key}`;

interface NewBatch {
  product: StockProduct;
  batchNo: string;
  expiryOn: string | null;
  madeOn: string | null;
}

// A batch number met during the count: counted on its batch when the product has one by
// that number, else a new batch row counted from nothing.
function NewBatchDialog(p: { product: StockProduct | null; today: string | null; onAdd: (batch: NewBatch) => Promise<void>; onClose: () => void }) {
  const [batchNo, setBatchNo] = useState("");
  const [expiryOn, setExpiryOn] = useState<string | null>(null);
  const [madeOn, setMadeOn] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setBatchNo("");
    setExpiryOn(null);
    setMadeOn(null);
    setProblem(null);
  }, [p.product]);
  const add = async () => {
    if (!p.product) return;
    if (batchNo.trim() === "") return setProblem("Enter the batch number.");
    if (p.product.expiryRequired && expiryOn === null) return setProblem("Enter the expiry date.");
    setBusy(true);
    try {
      await p.onAdd({ product: p.product, batchNo: batchNo.trim(), expiryOn, madeOn });
    } catch (failure) {
      setProblem(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open={p.product !== null}
      title="New Batch"
      text={p.product ? `A batch of ${p.product.name} found during the count.` : undefined}
      onClose={p.onClose}
      busy={busy}
      keepFocusOnClose
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={busy}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void add()} disabled={busy}>
            Add
          </button>
        </>
      }
    >
      <TextField label="Batch number" maxLength={40} value={batchNo} onChange={setBatchNo} />
      <DateField label="Expiry" value={expiryOn} clearable onChange={setExpiryOn} />
      <DateField label="Made on" value={madeOn} clearable onChange={setMadeOn} max={p.today} />
      {problem && (
        <p role="alert" className="text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}

function CountStep(p: {
  typed: string;
  setTyped: (text: string) => void;
  // The products a scanned code could be, when it named more than one.
  narrow: string[] | null;
  reveal: { key: string } | null;
  onNewBatch: (product: StockProduct) => void;
  rows: StockProduct[];
  batchInfo: Record<string, StockBatch[]>;
  // Products with batches not loaded yet, and asking for their next page.
  moreBatches: Record<string, boolean>;
  onMoreBatches: (productId: string) => void;
  counts: Record<string, number>;
  batchCounts: Record<string, BatchCount>;
  setCount: (productId: string, qty: number | null) => void;
  setBatchCount: (key: string, count: BatchCount | null) => void;
  setInvalid: (key: string, invalid: boolean) => void;
}) {
  const { typed, setTyped } = p;
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim().toLowerCase();
  const batchMatches = useBatchMatches(search);
  const rows = useMemo(() => {
    const byBatch = new Set(search === "" ? [] : (batchMatches.data ?? []));
    const out: CountRow[] = [];
    for (const product of p.rows) {
      const batches = p.batchInfo[product.id] ?? [];
      if (p.narrow && !p.narrow.includes(product.id)) continue;
      const matches = search === "" || product.name.toLowerCase().includes(search) || byBatch.has(product.id);
      if (!matches) continue;
      out.push({ type: "product", product });
      if (!product.batchTracked) continue;
      for (const batch of batches) out.push({ type: "batch", product, key: batchKey(product.id, batch.id), batch, sys: batch.qty });
      // Batches counted on a page not loaded yet (a restored draft, a number typed) stay in view.
      const loaded = new Set(batches.map((b) => batchKey(product.id, b.id)));
      for (const [key, count] of Object.entries(p.batchCounts)) {
        if (!key.startsWith(`${product.id}:`) || count.fresh || loaded.has(key) || key === batchKey(product.id, UNBATCHED)) continue;
        const batch = { id: key.slice(key.indexOf(":") + 1), batchNo: count.batchNo, expiryOn: count.expiryOn, qty: count.sys };
        out.push({ type: "batch", product, key, batch, sys: count.sys });
      }
      if (p.moreBatches[product.id]) out.push({ type: "more", product });
      for (const [key, fresh] of Object.entries(p.batchCounts)) {
        if (fresh.fresh && key.startsWith(`${product.id}:${FRESH}`)) out.push({ type: "batch", product, key, batch: null, sys: 0, fresh });
      }
      // What no batch holds is known once every batch is.
      if (!p.moreBatches[product.id]) {
        const inBatches = batches.reduce((sum, b) => sum + b.qty, 0);
        out.push({ type: "batch", product, key: batchKey(product.id, UNBATCHED), batch: null, sys: product.onHand - inBatches });
      }
    }
    return out;
  }, [p.rows, p.batchInfo, p.moreBatches, p.batchCounts, p.narrow, search, batchMatches.data]);

  const columns: Column<CountRow>[] = [
    {
      id: "name",
      header: "Product",
      grow: true,
      text: (r) => (r.type === "product" ? r.product.name : r.type === "more" ? "" : (r.batch?.batchNo ?? "Without batch")),
      cell: (r) => {
        if (r.type === "product") return r.product.name;
        if (r.type === "more") {
          return (
            <span className="pl-6">
              <button type="button" className="btn px-2 py-0.5" aria-label={`More batches of ${r.product.name}`} onClick={() => p.onMoreBatches(r.product.id)}>
                More batches
              </button>
            </span>
          );
        }
        const name = r.batch ? `Batch ${r.batch.batchNo}` : r.fresh ? `New batch ${r.fresh.batchNo}` : "Without batch";
        return <span className="pl-6 text-muted">{name}</span>;
      },
    },
    {
      id: "system",
      header: "In Stock",
      align: "end",
      width: 140,
      text: (r) => (r.type === "more" ? "" : `${formatQty(r.type === "product" ? r.product.onHand : r.sys)} ${r.product.unit}`),
    },
    {
      id: "count",
      header: "Counted",
      width: 180,
      text: () => "",
      cell: (r) => {
        if (r.type === "more") return null;
        if (r.type === "product") {
          if (r.product.batchTracked) {
            return (
              <button type="button" className="btn px-2 py-0.5" aria-label={`New batch of ${r.product.name}`} onClick={() => p.onNewBatch(r.product)}>
                <Plus aria-hidden className="size-4" />
                New batch
              </button>
            );
          }
          return (
            <QuantityField
              label={`Counted ${r.product.name}`}
              labelHidden
              id={countFieldId(r.product.id)}
              value={p.counts[r.product.id] ?? null}
              onChange={(v, invalid) => {
                p.setInvalid(r.product.id, invalid);
                p.setCount(r.product.id, v);
              }}
            />
          );
        }
        const name = r.batch ? `batch ${r.batch.batchNo}` : r.fresh ? `new batch ${r.fresh.batchNo}` : "without batch";
        return (
          <QuantityField
            label={`Counted ${r.product.name} ${name}`}
            labelHidden
            id={countFieldId(r.key)}
            value={p.batchCounts[r.key]?.qty ?? null}
            onChange={(v, invalid) => {
              p.setInvalid(r.key, invalid);
              // A new batch's row stays while it is on screen; its count starts from nothing.
              if (r.fresh) p.setBatchCount(r.key, { ...r.fresh, qty: v ?? 0 });
              else p.setBatchCount(r.key, v === null ? null : { qty: v, sys: r.sys, batchNo: r.batch?.batchNo ?? "", expiryOn: r.batch?.expiryOn ?? null });
            }}
          />
        );
      },
    },
  ];
  return (
    <ListFrame title="Count" search={typed} onSearch={setTyped} searchPlaceholder="Search name or batch" empty={rows.length === 0 ? { title: "No products match" } : null}>
      <DataTable label="Counts" rows={rows} columns={columns} rowKey={(r) => (r.type === "product" ? r.product.id : r.type === "more" ? `${r.product.id}:more` : r.key)} reveal={p.reveal} />
    </ListFrame>
  );
}

export default function StockTakePage() {
  const navigate = useNavigate();
  const list = useStockTakeList();
  const shopId = useShopId();
  const apply = useStockTakeApply();
  const [date, setDate] = useState<string | null>(null);
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [batchCounts, setBatchCounts] = useState<Record<string, BatchCount>>({});
  const [notes, setNotes] = useState<Record<string, string>>({});
  const [owners, setOwners] = useState<Record<string, string>>({});
  const [invalid, setInvalid] = useState<Set<string>>(new Set());
  const [step, setStep] = useState<"count" | "review">("count");
  const [notice, setNotice] = useState<{ text: string; restored: boolean } | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [askStartOver, setAskStartOver] = useState(false);
  const [typed, setTyped] = useState("");
  const [narrow, setNarrow] = useState<string[] | null>(null);
  const [reveal, setReveal] = useState<{ key: string } | null>(null);
  const [chooser, setChooser] = useState<{ name: string; variants: ScanVariant[] } | null>(null);
  const [newBatchOf, setNewBatchOf] = useState<StockProduct | null>(null);
  const calls = useStockCalls();
  const loaded = useRef(false);
  const key = shopId ? DRAFT_PREFIX + shopId : null;
  const occurredOn = date ?? list.data?.today ?? null;

  // The draft comes back once, when the shop is known.
  useEffect(() => {
    if (!key || loaded.current) return;
    loaded.current = true;
    const reading = readDraft(pageStorage.getItem(key), Date.now());
    if (reading.kind === "expired") {
      keep(pageStorage.removeItem(key));
      setNotice({ text: "The saved count was more than 30 days old and has been removed.", restored: false });
    } else if (reading.kind === "restored") {
      setCounts(reading.draft.counts);
      setBatchCounts(reading.draft.batchCounts);
      setNotes(reading.draft.notes);
      const n = countOf(reading.draft);
      setNotice({ text: `${n === 1 ? "1 count" : `${n} counts`} came back from your last visit.`, restored: true });
    }
  }, [key]);

  // Kept 500 ms after the last change, and when the page is left.
  const latest = useRef({ counts, batchCounts, notes });
  latest.current = { counts, batchCounts, notes };
  const writeDraft = () => {
    if (!key || !loaded.current) return;
    const d = latest.current;
    if (countOf(d) === 0) keep(pageStorage.removeItem(key));
    else keep(pageStorage.setItem(key, JSON.stringify({ ...d, savedAt: Date.now() })));
  };
  const cleared = useRef(false);
  useEffect(() => {
    if (cleared.current) return;
    const timer = setTimeout(writeDraft, 500);
    return () => clearTimeout(timer);
  }, [counts, batchCounts, notes, key]);
  useEffect(
    () => () => {
      if (!cleared.current) writeDraft();
    },
    [key],
  );

  const rows = list.data?.rows ?? [];
  // The batches are read a page at a time per product, so a product with many batches
  // does not hold up the list.
  const [batchPages, setBatchPages] = useState<Record<string, number>>({});
  const trackedIds = useMemo(() => rows.filter((r) => r.batchTracked).map((r) => r.id), [rows]);
  const countBatches = useCountBatches(trackedIds, batchPages);
  const batchInfo = countBatches.batches;
  const partners = list.data?.partners ?? [];

  // A batch count is set against what the batch holds now: the draft may be days old.
  const countedBatchIds = useMemo(
    () =>
      step === "review"
        ? Object.keys(batchCounts)
            .map((k) => k.slice(k.indexOf(":") + 1))
            .filter((id) => id !== UNBATCHED && !id.startsWith(FRESH))
        : [],
    [batchCounts, step],
  );
  const held = useHeldBatches(countedBatchIds).data ?? {};
  const systemOf = (key: string, count: BatchCount) => held[key.slice(key.indexOf(":") + 1)] ?? count.sys;

  const differences = useMemo(() => {
    const out: Difference[] = [];
    for (const product of rows) {
      if (product.batchTracked) {
        const counted = Object.entries(batchCounts).filter(([k]) => k.startsWith(`${product.id}:`));
        if (counted.length === 0) continue;
        const change = counted.reduce((sum, [k, c]) => sum + c.qty - systemOf(k, c), 0);
        out.push({ product, system: product.onHand, counted: product.onHand + change });
      } else if (product.id in counts) {
        out.push({ product, system: product.onHand, counted: counts[product.id] });
      }
    }
    return out;
  }, [rows, counts, batchCounts, held]);

  const setBatchCount = (k: string, count: BatchCount | null) =>
    setBatchCounts((all) => {
      if (count === null) {
        const { [k]: _, ...rest } = all;
        return rest;
      }
      return { ...all, [k]: count };
    });

  // Jumps to a product's count field: its own, or its first batch's.
  const jumpTo = (product: StockProduct) => {
    setTyped("");
    setNarrow(null);
    setProblem(null);
    const first = product.batchTracked ? (batchInfo[product.id] ?? [])[0] : undefined;
    const key = !product.batchTracked ? product.id : batchKey(product.id, first ? first.id : UNBATCHED);
    setReveal({ key });
    focusWhenDrawn(countFieldId(key));
  };
  const jumpToId = (id: string, name: string) => {
    const product = rows.find((r) => r.id === id);
    if (product) jumpTo(product);
    else setProblem(notInCountText(name));
  };

  const takeScan = async (code: string) => {
    try {
      const hit = await calls.scan(code);
      if (hit.kind === "product" || hit.kind === "untracked") jumpToId(hit.id, hit.name);
      else if (hit.kind === "variants") setChooser(hit);
      else if (hit.kind === "ambiguous") {
        setTyped("");
        setNarrow(hit.ids);
        setProblem(hit.text);
      } else if (hit.kind === "unknown") setProblem(notFoundText(hit.code));
    } catch (failure) {
      setProblem(errorText(failure));
    }
  };
  // Taken also while a count field has the focus, as it has between scans.
  useScanHandler((code) => void takeScan(code), step === "count" && chooser === null && newBatchOf === null, { anywhere: true });

  const addNewBatch = async (batch: NewBatch) => {
    const found = await calls.findBatch(batch.product.id, batch.batchNo);
    setNewBatchOf(null);
    if (found) {
      const key = batchKey(batch.product.id, found.id);
      if (!(batchInfo[batch.product.id] ?? []).some((b) => b.id === found.id) && !(key in batchCounts)) {
        // On a page not loaded yet: its row comes with its count, from what it holds.
        setBatchCount(key, { qty: found.qty, sys: found.qty, batchNo: found.batchNo, expiryOn: found.expiryOn });
      }
      setReveal({ key });
      focusWhenDrawn(countFieldId(key));
      return;
    }
    const key = freshKey(batch.product.id, batch.batchNo);
    if (!(key in batchCounts)) {
      setBatchCount(key, { qty: 0, sys: 0, batchNo: batch.batchNo, expiryOn: batch.expiryOn, fresh: true, madeOn: batch.madeOn });
    }
    setReveal({ key });
    focusWhenDrawn(countFieldId(key));
  };

  const toReview = () => {
    if (!occurredOn) return setProblem("Enter a valid date.");
    if (invalid.size > 0) return setProblem("Correct the counts marked in red first.");
    if (countOf({ counts, batchCounts }) === 0) return setProblem("Enter at least one count.");
    setProblem(null);
    setStep("review");
  };

  const removeProduct = (productId: string) => {
    setCounts(({ [productId]: _, ...rest }) => rest);
    setBatchCounts((all) => Object.fromEntries(Object.entries(all).filter(([k]) => !k.startsWith(`${productId}:`))));
    setNotes(({ [productId]: _, ...rest }) => rest);
  };

  const done = async () => {
    const payload: StockCount[] = differences.map(({ product }) => {
      const count: StockCount = { productId: product.id, note: notes[product.id] ?? "", partnerId: owners[product.id] || null };
      if (product.batchTracked) {
        count.batches = Object.entries(batchCounts)
          .filter(([k]) => k.startsWith(`${product.id}:`))
          .map(([k, c]) => {
            const id = k.slice(product.id.length + 1);
            if (c.fresh) return { entry: { batchNo: c.batchNo, expiryOn: c.expiryOn, madeOn: c.madeOn ?? null }, counted: c.qty };
            return { batchId: id === UNBATCHED ? null : id, counted: c.qty };
          });
      } else {
        count.counted = counts[product.id];
      }
      return count;
    });
    const { posted } = await apply.mutateAsync({ occurredOn: occurredOn!, counts: payload });
    cleared.current = true;
    if (key) keep(pageStorage.removeItem(key));
    setCounts({});
    setBatchCounts({});
    setNotes({});
    toasts.success(posted === 0 ? "There were no differences: nothing was changed." : `Stock updated for ${posted === 1 ? "1 product" : `${posted} products`}.`);
    await navigate({ to: "/inventory" });
  };

  return (
    <FormPage
      title="Stock Take"
      // The counts live in the draft: leaving loses nothing, so it asks nothing.
      dirty={false}
      saving={apply.isPending}
      hideButtons={step === "count"}
      saveLabel="Done"
      onSave={done}
      actions={
        step === "count" ? (
          <button type="button" className="btn-primary" onClick={toReview}>
            Apply
          </button>
        ) : (
          <button type="button" className="btn" onClick={() => setStep("count")}>
            Back to counting
          </button>
        )
      }
    >
      <div className="flex h-[calc(100vh-11rem)] flex-col gap-3">
        <div className="flex flex-wrap items-end gap-4">
          <div className="w-48">
            <DateField label="Date" value={occurredOn} onChange={setDate} max={list.data?.today ?? null} />
          </div>
          {notice && (
            <p role="status" className="flex items-center gap-3 rounded border border-line px-3 py-2">
              {notice.text}
              {notice.restored && (
                <button type="button" className="btn" onClick={() => setAskStartOver(true)}>
                  Start over
                </button>
              )}
            </p>
          )}
          {problem && (
            <p role="alert" className="text-danger">
              {problem}
            </p>
          )}
        </div>
        {list.isError && <p role="alert">{errorText(list.error)}</p>}
        {countBatches.error && <p role="alert">{errorText(countBatches.error)}</p>}
        {step === "count" ? (
          <CountStep
            typed={typed}
            setTyped={(text) => {
              setTyped(text);
              setNarrow(null);
            }}
            narrow={narrow}
            reveal={reveal}
            onNewBatch={setNewBatchOf}
            rows={rows}
            batchInfo={batchInfo}
            moreBatches={countBatches.more}
            onMoreBatches={(id) => setBatchPages((all) => ({ ...all, [id]: (all[id] ?? 1) + 1 }))}
            counts={counts}
            batchCounts={batchCounts}
            setCount={(id, qty) =>
              setCounts((all) => {
                if (qty === null) {
                  const { [id]: _, ...rest } = all;
                  return rest;
                }
                return { ...all, [id]: qty };
              })
            }
            setBatchCount={setBatchCount}
            setInvalid={(k, bad) =>
              setInvalid((all) => {
                const next = new Set(all);
                if (bad) next.add(k);
                else next.delete(k);
                return next;
              })
            }
          />
        ) : (
          <table className="w-full border-collapse" aria-label="Differences">
            <thead>
              <tr className="border-b border-line text-left text-muted">
                <th className="py-1 font-medium">Product</th>
                <th className="py-1 text-right font-medium">In Stock</th>
                <th className="py-1 text-right font-medium">Counted</th>
                <th className="py-1 text-right font-medium">Difference</th>
                <th className="py-1 pl-3 font-medium">Note</th>
                {partners.length > 0 && <th className="py-1 font-medium">Owner</th>}
                <th className="w-10" />
              </tr>
            </thead>
            <tbody>
              {differences.map(({ product, system, counted }) => {
                const diff = counted - system;
                return (
                  <tr key={product.id} className="border-b border-line">
                    <td className="py-1">{product.name}</td>
                    <td className="py-1 text-right tabular-nums">{formatQty(system)}</td>
                    <td className="py-1 text-right tabular-nums">{formatQty(counted)}</td>
                    <td className={`py-1 text-right tabular-nums ${diff < 0 ? "text-danger" : ""}`}>
                      {diff > 0 ? "+" : ""}
                      {formatQty(diff)}
                    </td>
                    <td className="py-1 pl-3">
                      <TextField label={`Note for ${product.name}`} labelHidden maxLength={200} value={notes[product.id] ?? ""} onChange={(t) => setNotes((n) => ({ ...n, [product.id]: t }))} />
                    </td>
                    {partners.length > 0 && (
                      <td className="py-1">
                        <SelectField
                          label={`Owner of ${product.name}`}
                          labelHidden
                          value={owners[product.id] ?? ""}
                          onChange={(v) => setOwners((o) => ({ ...o, [product.id]: v }))}
                          options={[{ value: "", label: "Shop" }, ...partners.map((x) => ({ value: x.id, label: x.name }))]}
                        />
                      </td>
                    )}
                    <td className="py-1 text-right">
                      <button type="button" className="btn px-1.5 py-0.5" aria-label={`Remove ${product.name}`} onClick={() => removeProduct(product.id)}>
                        <Trash2 aria-hidden className="size-4" />
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
      <VariantChooser
        parent={chooser}
        onClose={() => setChooser(null)}
        onPick={(variant) => {
          setChooser(null);
          jumpToId(variant.id, variant.name);
        }}
      />
      <NewBatchDialog product={newBatchOf} today={list.data?.today ?? null} onAdd={addNewBatch} onClose={() => setNewBatchOf(null)} />
      <ConfirmDialog
        open={askStartOver}
        kind="discard"
        title="Start over?"
        text="Every count typed so far is cleared."
        onCancel={() => setAskStartOver(false)}
        onConfirm={() => {
          setAskStartOver(false);
          setCounts({});
          setBatchCounts({});
          setNotes({});
          setNotice(null);
          if (key) keep(pageStorage.removeItem(key));
        }}
      />
    </FormPage>
  );
}
