// /inventory/stock-take: count every inventory product (per batch for batch-tracked ones),
// review the differences, and apply them. The counts are kept as a draft per shop while
// typing (500 ms after the last change and when the page is left); a draft older than 30
// days is dropped when the page opens.
import { useNavigate } from "@tanstack/react-router";
import { Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { formatQty } from "../../data/qty";
import { pageStorage } from "../../services/pageStorage";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { ListFrame } from "../../shell/kit/ListFrame";
import { QuantityField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useShopId, useStockTakeApply, useStockTakeList, type StockBatch, type StockCount, type StockProduct } from "./queries";
import { countOf, DRAFT_PREFIX, readDraft, type BatchCount } from "./stockTakeDraft";

type CountRow = { type: "product"; product: StockProduct } | { type: "batch"; product: StockProduct; key: string; batch: StockBatch | null; sys: number };

interface Difference {
  product: StockProduct;
  system: number;
  counted: number;
}

const UNBATCHED = "-";

// The draft is a convenience: a write the host could not keep leaves the counts on screen.
const keep = (write: Promise<void>) => void write.catch(() => undefined);
const batchKey = (productId: string, batchId: string) => `${productId}:${batchId}`;

function CountStep(p: {
  rows: StockProduct[];
  batchInfo: Record<string, StockBatch[]>;
  counts: Record<string, number>;
  batchCounts: Record<string, BatchCount>;
  setCount: (productId: string, qty: number | null) => void;
  setBatchCount: (key: string, count: BatchCount | null) => void;
  setInvalid: (key: string, invalid: boolean) => void;
}) {
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim().toLowerCase();
  const rows = useMemo(() => {
    const out: CountRow[] = [];
    for (const product of p.rows) {
      const batches = p.batchInfo[product.id] ?? [];
      const matches =
        search === "" || product.name.toLowerCase().includes(search) || batches.some((b) => b.batchNo.toLowerCase().includes(search));
      if (!matches) continue;
      out.push({ type: "product", product });
      if (!product.batchTracked) continue;
      const inBatches = batches.reduce((sum, b) => sum + b.qty, 0);
      for (const batch of batches) out.push({ type: "batch", product, key: batchKey(product.id, batch.id), batch, sys: batch.qty });
      out.push({ type: "batch", product, key: batchKey(product.id, UNBATCHED), batch: null, sys: product.onHand - inBatches });
    }
    return out;
  }, [p.rows, p.batchInfo, search]);

  const columns: Column<CountRow>[] = [
    {
      id: "name",
      header: "Product",
      grow: true,
      text: (r) => (r.type === "product" ? r.product.name : (r.batch?.batchNo ?? "Without batch")),
      cell: (r) => (r.type === "product" ? r.product.name : <span className="pl-6 text-muted">{r.batch ? `Batch ${r.batch.batchNo}` : "Without batch"}</span>),
    },
    {
      id: "system",
      header: "In Stock",
      align: "end",
      width: 140,
      text: (r) => `${formatQty(r.type === "product" ? r.product.onHand : r.sys)} ${r.product.unit}`,
    },
    {
      id: "count",
      header: "Counted",
      width: 180,
      text: () => "",
      cell: (r) => {
        if (r.type === "product") {
          if (r.product.batchTracked) return <span className="text-muted">Count each batch</span>;
          return (
            <QuantityField
              label={`Counted ${r.product.name}`}
              labelHidden
              id={`count-${r.product.id}`}
              value={p.counts[r.product.id] ?? null}
              onChange={(v, invalid) => {
                p.setInvalid(r.product.id, invalid);
                p.setCount(r.product.id, v);
              }}
            />
          );
        }
        const name = r.batch ? `batch ${r.batch.batchNo}` : "without batch";
        return (
          <QuantityField
            label={`Counted ${r.product.name} ${name}`}
            labelHidden
            id={`count-${r.key}`}
            value={p.batchCounts[r.key]?.qty ?? null}
            onChange={(v, invalid) => {
              p.setInvalid(r.key, invalid);
              p.setBatchCount(r.key, v === null ? null : { qty: v, sys: r.sys, batchNo: r.batch?.batchNo ?? "", expiryOn: r.batch?.expiryOn ?? null });
            }}
          />
        );
      },
    },
  ];
  return (
    <ListFrame title="Count" search={typed} onSearch={setTyped} searchPlaceholder="Search name or batch" empty={rows.length === 0 ? { title: "No products match" } : null}>
      <DataTable label="Counts" rows={rows} columns={columns} rowKey={(r) => (r.type === "product" ? r.product.id : r.key)} />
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
  const batchInfo = list.data?.batchInfo ?? {};
  const partners = list.data?.partners ?? [];

  const differences = useMemo(() => {
    const out: Difference[] = [];
    for (const product of rows) {
      if (product.batchTracked) {
        const counted = Object.entries(batchCounts).filter(([k]) => k.startsWith(`${product.id}:`));
        if (counted.length === 0) continue;
        const change = counted.reduce((sum, [, c]) => sum + c.qty - c.sys, 0);
        out.push({ product, system: product.onHand, counted: product.onHand + change });
      } else if (product.id in counts) {
        out.push({ product, system: product.onHand, counted: counts[product.id] });
      }
    }
    return out;
  }, [rows, counts, batchCounts]);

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
          .map(([k, c]) => ({ batchId: k.slice(product.id.length + 1) === UNBATCHED ? null : k.slice(product.id.length + 1), counted: c.qty }));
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
        {step === "count" ? (
          <CountStep
            rows={rows}
            batchInfo={batchInfo}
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
            setBatchCount={(k, count) =>
              setBatchCounts((all) => {
                if (count === null) {
                  const { [k]: _, ...rest } = all;
                  return rest;
                }
                return { ...all, [k]: count };
              })
            }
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
