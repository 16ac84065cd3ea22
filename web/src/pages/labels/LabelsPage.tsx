// /inventory/labels: products collected into a print queue, the label design beside it,
// and the pages printed (Ctrl+P) or saved as PDF through the page printing functions. The
// worker lays the labels out and writes the page HTML; the page only drives it.
import { useSearch } from "@tanstack/react-router";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke } from "../../services/hostCommands";
import { oneJobAtATime, printLabels, saveLabelsPdf } from "../../services/pagePrint";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { Checkbox } from "../../shell/kit/Checkbox";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { formatMoney } from "../../data/money";
import { errorText, fillText, messageText } from "../../strings/messages";
import { addToQueue, clampCopies, problemText, queueLabels, useStockQuantity, WARNING_TEXT } from "./labelQueue";
import { purchaseQueue, readLabelLink } from "./labelLink";
import { LabelPagesDialog, PagePreview } from "./LabelPagesDialog";
import { LabelSize } from "./LabelSize";
import { LabelTemplates } from "./LabelTemplates";
import {
  useLabelFilters,
  useLabelGenerateBarcodes,
  useLabelProducts,
  useLabelReads,
  useLabelSaveSettings,
  useLabelState,
  type Chip,
  type LabelDesign,
  type LabelPages,
  type LabelProblem,
  type LabelRow,
  type LabelSettings,
  type QueueItem,
} from "./queries";

const CHIPS: { value: Chip; label: string }[] = [
  { value: "all", label: "All" },
  { value: "low", label: "Low stock" },
  { value: "recent", label: "New" },
  { value: "barcode", label: "With barcode" },
  { value: "nobarcode", label: "Without barcode" },
  { value: "changed", label: "Changed since last print" },
];
const FIRST_ROWS = 100;
const MORE_ROWS = 200;
const MAX_ROWS = 400;
const SAVE_DELAY_MS = 800;
const MAX_LABELS = 20000;
const SWITCHES: [keyof LabelDesign, string][] = [
  ["showShop", "Shop name"],
  ["showName", "Product name"],
  ["showVariant", "Size and colour"],
  ["showPrice", "Price"],
  ["currency", "Currency"],
  ["boldPrice", "Bold price"],
  ["showBarcode", "Barcode"],
  ["showBarcodeText", "Barcode text"],
  ["showCode", "Product code"],
  ["showDate", "Date"],
  ["showWarranty", "Warranty"],
  ["rotate", "Turn 90 degrees"],
  ["mirror", "Mirror"],
];

function failureText(failure: unknown): string {
  const code = typeof failure === "object" && failure !== null && "code" in failure ? String(failure.code) : "";
  if (code === "print.no_printer") return "The chosen printer is not on this PC. Choose another in Label design, More options.";
  if (code === "labels.too_many") return fillText(messageText(code), { max: MAX_LABELS.toLocaleString("en-US") });
  if (code !== "") return errorText(failure);
  const text = failure instanceof Error ? failure.message : "";
  if (text === "print.no_printer") return "The chosen printer is not on this PC. Choose another in Label design, More options.";
  return text.includes(".") ? errorText({ code: text }) : "Could not print the labels";
}

export default function LabelsPage() {
  const state = useLabelState();
  const reads = useLabelReads();
  const saveSettings = useLabelSaveSettings();
  const generate = useLabelGenerateBarcodes();
  const filters = useLabelFilters();
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [chip, setChip] = useState<Chip>("all");
  const [categoryId, setCategoryId] = useState<string | null>(null);
  const [supplierId, setSupplierId] = useState<string | null>(null);
  const [limit, setLimit] = useState(FIRST_ROWS);
  const products = useLabelProducts({ search: search.trim(), chip, categoryId, supplierId, limit });
  const [queue, setQueue] = useState<QueueItem[]>([]);
  const [start, setStart] = useState(1);
  const [scan, setScan] = useState("");
  const [design, setDesign] = useState<LabelDesign | null>(null);
  const [pages, setPages] = useState<LabelPages | null>(null);
  const [problems, setProblems] = useState<LabelProblem[]>([]);
  const [askGenerate, setAskGenerate] = useState<string[] | null>(null);
  const [showPages, setShowPages] = useState(false);
  const runJob = useRef(oneJobAtATime()).current;
  const settings = state.data?.settings ?? null;
  const [printers, setPrinters] = useState<string[]>([]);

  // The design shown: the default template's, else the saved one.
  useEffect(() => {
    if (!settings || design) return;
    const chosen = settings.templates.find((t) => t.id === settings.defaultTemplate);
    setDesign(chosen ? chosen.design : settings.design);
  }, [settings, design]);

  useEffect(() => {
    invoke("list_printers")
      .then((list) => setPrinters(list.map((p) => p.name)))
      .catch(() => setPrinters([]));
  }, []);

  // The design is kept 800 ms after the last change, and when the page is left.
  const pendingSave = useRef<{ timer: ReturnType<typeof setTimeout>; run: () => void } | null>(null);
  const store = (next: LabelSettings) => saveSettings.mutateAsync({ settings: next });
  useEffect(() => {
    if (!design || !settings || JSON.stringify(design) === JSON.stringify(settings.design)) return;
    const run = () => {
      pendingSave.current = null;
      void store({ ...settings, design }).catch((e) => toasts.error(errorText(e)));
    };
    const timer = setTimeout(run, SAVE_DELAY_MS);
    pendingSave.current = { timer, run };
    return () => clearTimeout(timer);
  }, [design]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(
    () => () => {
      if (pendingSave.current) {
        clearTimeout(pendingSave.current.timer);
        pendingSave.current.run();
      }
    },
    [],
  );

  const sheet = (design?.preset ?? "").startsWith("s") || (design?.preset === "custom" && design.custom.kind === "sheet");

  // The pages of the queue as they would print: totals, notes and the first page's preview.
  const previewKey = JSON.stringify([queue, design, start]);
  useEffect(() => {
    if (!design || queue.length === 0) {
      setPages(null);
      setProblems([]);
      return;
    }
    let live = true;
    reads
      .pages(queue, design, sheet ? start : 1)
      .then((p) => {
        if (!live) return;
        setPages(p);
        setProblems(p.problems);
      })
      .catch(() => live && setPages(null));
    return () => {
      live = false;
    };
  }, [previewKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const addRows = (rows: LabelRow[]) => setQueue((q) => addToQueue(q, rows));

  // A link fills the queue once per address: one product, a purchase, or a search's matches.
  const link = readLabelLink(useSearch({ strict: false }) as Record<string, unknown>);
  const linkKey = link ? JSON.stringify(link) : "";
  useEffect(() => {
    if (!link) return;
    let live = true;
    const fillFrom = async () => {
      if (link.kind === "product") return addRows(await reads.byIds([link.id]));
      if (link.kind === "search") return addRows(await reads.matches(link.search, link.chip));
      const lines = await reads.purchase(link.id);
      if (!live) return;
      setQueue(purchaseQueue(lines, link.id));
      toasts.info(`Queue filled from purchase ${lines.number ?? ""}`.trim());
    };
    fillFrom().catch(() => live && toasts.error("Could not print the labels"));
    return () => {
      live = false;
    };
  }, [linkKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const addIds = async (ids: string[]) => {
    try {
      addRows(await reads.byIds(ids));
    } catch {
      toasts.error("Could not print the labels");
    }
  };

  const onScan = async (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || scan.trim() === "") return;
    e.preventDefault();
    const code = scan.trim();
    setScan("");
    const hit = await reads.scan(code);
    if (hit.kind === "row") addRows([hit.row]);
    else if (hit.kind === "ambiguous") {
      toasts.info(hit.text);
      setTyped(hit.search);
    } else toasts.error(`No Product found with the Barcode ${code}`);
  };

  const printJob = (save: boolean) =>
    runJob(async () => {
      if (!design || !settings) return;
      try {
        const built = await reads.pages(queue, design, sheet ? start : 1);
        if (built.problems.length > 0) {
          setProblems(built.problems);
          toasts.warning("Some labels are left out or may not scan. See the notes under the queue.");
        }
        const page = { widthMm: built.pageMm.width, heightMm: built.pageMm.height };
        if (save) {
          const path = await saveLabelsPdf(built.html, page, "Labels.pdf");
          if (path) toasts.savedFile(path, { canOpen: true });
          return;
        }
        await printLabels(built.html, page, settings.printer);
        toasts.success("Sent to the printer");
        const job = {
          at: Date.now(),
          size: built.size,
          total: built.labels,
          items: queue.slice(0, 30).map((q) => ({ id: q.row.id, name: q.row.name, copies: q.copies, ...(q.purchase ? { purchase: q.purchase } : {}) })),
        };
        await store({ ...settings, design, history: [job, ...settings.history].slice(0, 20), lastPrintedAt: job.at });
      } catch (failure) {
        toasts.error(failureText(failure));
      }
    });

  useAppKey("Ctrl+P", () => void printJob(false), { inFields: true, enabled: queue.length > 0 });

  const testLabel = () =>
    runJob(async () => {
      if (!design || !settings) return;
      const sample: QueueItem = queue[0] ?? {
        row: {
          id: "sample",
          name: "Sample product",
          code: "SKU-001",
          barcode: "4006381333931",
          rate: 150000,
          onHand: null,
          variant: "Black / M",
          trackSerials: false,
          category: null,
          createdAt: 0,
          updatedAt: 0,
          warrantyValue: 12,
          warrantyUnit: "months",
        },
        copies: 1,
      };
      try {
        const built = await reads.pages([{ ...sample, copies: 1 }], design, 1, true);
        await printLabels(built.html, { widthMm: built.pageMm.width, heightMm: built.pageMm.height }, settings.printer);
        toasts.success("Sent to the printer");
      } catch (failure) {
        toasts.error(failureText(failure));
      }
    });

  // "Print again": the job's items as they were, those of a purchase with its serials again.
  const printAgain = async (job: LabelSettings["history"][number]) => {
    const found = await reads.byIds(job.items.map((i) => i.id));
    const purchases = [...new Set(job.items.flatMap((i) => (i.purchase ? [i.purchase] : [])))];
    const lines = new Map(await Promise.all(purchases.map(async (id) => [id, await reads.purchase(id).catch(() => null)] as const)));
    setQueue(
      found.map((row) => {
        const item = job.items.find((i) => i.id === row.id);
        const only = item?.purchase ? lines.get(item.purchase)?.only[row.id] : undefined;
        return { row, copies: clampCopies(item?.copies ?? 1), ...(only ? { only } : {}), ...(item?.purchase ? { purchase: item.purchase } : {}) };
      }),
    );
  };

  // "Fill the page": the last item gains the copies that complete the last page.
  const fill = () => {
    const more = pages?.fill ?? 0;
    if (more > 0) setQueue((q) => q.map((item, i) => (i === q.length - 1 ? { ...item, copies: item.copies + more } : item)));
  };

  const rows = products.data?.rows ?? [];
  const queued = new Set(queue.map((q) => q.row.id));
  const columns: Column<LabelRow>[] = [
    { id: "name", header: "Product", grow: true, text: (r) => (r.variant ? `${r.name} (${r.variant})` : r.name) },
    { id: "barcode", header: "Barcode", width: 150, text: (r) => r.barcode ?? r.code ?? "" },
    { id: "rate", header: "Price", align: "end", width: 110, text: (r) => formatMoney(r.rate) },
    {
      id: "add",
      header: "",
      width: 80,
      text: () => "",
      cell: (r) => (
        <button type="button" className="btn btn-sm" onClick={() => addRows([r])}>
          {queued.has(r.id) ? "+1" : "Add"}
        </button>
      ),
    },
  ];
  const presets = state.data?.presets ?? [];
  const totalLabels = pages?.labels ?? queueLabels(queue);
  const noBarcode = queue.filter((q) => !q.row.barcode).map((q) => q.row.id);

  const setFlag = (key: keyof LabelDesign, value: boolean) => design && setDesign({ ...design, [key]: value });
  const printer = settings?.printer ?? "";

  return (
    <section aria-label="Barcode Labels" className="flex h-full min-h-0 gap-2 overflow-hidden">
      <div className="flex min-w-0 flex-1 flex-col">
        <ListFrame
          title="Products for labels"
          search={typed}
          onSearch={setTyped}
          searchPlaceholder="Search products"
          filters={
            <>
              <SelectField label="Show" labelHidden className="w-52" value={chip} onChange={(v) => setChip(v as Chip)} options={CHIPS} />
              <SelectField
                label="Category"
                labelHidden
                className="w-40"
                value={categoryId ?? ""}
                onChange={(v) => setCategoryId(v || null)}
                options={[{ value: "", label: "All categories" }, ...(filters.data?.categories ?? []).map((c) => ({ value: c.id, label: c.name }))]}
              />
              <SelectField
                label="Supplier"
                labelHidden
                className="w-40"
                value={supplierId ?? ""}
                onChange={(v) => setSupplierId(v || null)}
                options={[{ value: "", label: "All suppliers" }, ...(filters.data?.suppliers ?? []).map((s) => ({ value: s.id, label: s.name }))]}
              />
            </>
          }
          toolbarEnd={
            <button type="button" className="btn" disabled={!products.data?.ids.length} onClick={() => void addIds(products.data?.ids ?? [])}>
              Select all
            </button>
          }
          error={products.isError ? { error: products.error, retry: () => void products.refetch() } : null}
          empty={products.isSuccess && rows.length === 0 ? { title: "No products match" } : null}
        >
          <DataTable
            label="Products"
            rows={rows}
            columns={columns}
            rowKey={(r) => r.id}
            onOpen={(r) => addRows([r])}
            onEndReached={products.data?.more && limit < MAX_ROWS ? () => setLimit((l) => Math.min(MAX_ROWS, l + MORE_ROWS)) : undefined}
          />
        </ListFrame>
        <div className="border-t p-2">
          <TextField label="Scan a barcode" maxLength={200} value={scan} onChange={setScan} onKeyDown={(e) => void onScan(e)} />
        </div>
      </div>

      <aside aria-label="Print queue" className="flex w-[26rem] shrink-0 flex-col gap-2 overflow-y-auto border-l p-2">
        <h2 className="font-semibold">Print queue</h2>
        {queue.length === 0 ? (
          <p className="text-sm text-muted-foreground">Add products from the list or scan their barcodes.</p>
        ) : (
          <ul aria-label="Queue" className="flex flex-col gap-1">
            {queue.map((q) => (
              <li key={q.row.id} className="flex flex-wrap items-center gap-2">
                <span className="min-w-0 flex-1 truncate">{q.row.name}</span>
                {design?.showWarranty && (
                  <WarrantyOverride item={q} onChange={(warranty) => setQueue((all) => all.map((x) => (x === q ? { ...x, warranty } : x)))} />
                )}
                <input
                  aria-label={`Copies of ${q.row.name}`}
                  className="w-16 rounded border bg-transparent px-1 text-right"
                  type="number"
                  min={1}
                  max={999}
                  value={q.copies}
                  onChange={(e) => setQueue((all) => all.map((x) => (x === q ? { ...x, copies: clampCopies(Number(e.target.value)) } : x)))}
                />
                <button type="button" aria-label={`Remove ${q.row.name}`} className="px-1" onClick={() => setQueue((all) => all.filter((x) => x !== q))}>
                  ×
                </button>
              </li>
            ))}
          </ul>
        )}
        <div className="flex flex-wrap gap-2">
          <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue((all) => all.map((x) => ({ ...x, copies: all[0].copies })))}>
            Same for all
          </button>
          <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue(useStockQuantity)}>
            Use stock quantity
          </button>
          <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={fill}>
            Fill the page
          </button>
          <button type="button" className="btn btn-sm" disabled={queue.length === 0} onClick={() => setQueue([])}>
            Clear
          </button>
          {noBarcode.length > 0 && (
            <button type="button" className="btn btn-sm" onClick={() => setAskGenerate(noBarcode)}>
              Generate barcodes
            </button>
          )}
        </div>
        {sheet && (
          <label className="flex items-center gap-2 text-sm">
            Start at label
            <input
              aria-label="Start position"
              className="w-16 rounded border bg-transparent px-1 text-right"
              type="number"
              min={1}
              value={start}
              onChange={(e) => setStart(Math.max(1, Math.floor(Number(e.target.value) || 1)))}
            />
          </label>
        )}
        <p role="status" className="text-sm">
          {queue.length} products, {totalLabels} labels
          {pages ? (sheet ? `, ${pages.pages} ${pages.pages === 1 ? "sheet" : "sheets"}` : ` on the roll`) : ""}
        </p>
        {problems.length > 0 && (
          <ul aria-label="Notes" className="list-disc pl-5 text-sm text-amber-700 dark:text-amber-300">
            {problems.map((p, i) => (
              <li key={i}>{problemText(p)}</li>
            ))}
          </ul>
        )}
        <div className="flex gap-2">
          <button type="button" className="btn-primary" disabled={queue.length === 0} onClick={() => void printJob(false)}>
            Print
          </button>
          <button type="button" className="btn" disabled={queue.length === 0} onClick={() => void printJob(true)}>
            Save PDF
          </button>
          <button type="button" className="btn" onClick={() => void testLabel()}>
            Test label
          </button>
          <button type="button" className="btn" disabled={!pages} onClick={() => setShowPages(true)}>
            Preview pages
          </button>
        </div>

        <h2 className="mt-2 font-semibold">Label design</h2>
        {design && (
          <>
            {settings && <LabelTemplates settings={settings} design={design} onApply={setDesign} store={store} />}
            <SelectField
              label="Label size"
              value={design.preset}
              onChange={(v) => setDesign({ ...design, preset: v })}
              options={[...presets.map((p) => ({ value: p.id, label: p.name })), { value: "custom", label: "Custom size" }]}
            />
            {design.preset === "custom" && <LabelSize geometry={design.custom} onChange={(custom) => setDesign({ ...design, custom })} />}
            {pages && pages.warnings.length > 0 && (
              <ul aria-label="Warnings" className="text-sm text-amber-700 dark:text-amber-300">
                {pages.warnings.map((w) => (
                  <li key={w}>{WARNING_TEXT[w] ?? w}</li>
                ))}
              </ul>
            )}
            {pages && (
              <PagePreview pages={pages} box={{ width: 380, height: 210 }} label="Label preview" className="h-56 w-full shrink-0 overflow-auto rounded border bg-white p-1" />
            )}
            {SWITCHES.map(([key, label]) => (
              <SwitchRow key={key} label={label} checked={design[key] as boolean} onChange={(v) => setFlag(key, v)} />
            ))}
            {design.showWarranty && (
              <SelectField
                label="Warranty place"
                value={design.warrantyPosition}
                onChange={(v) => setDesign({ ...design, warrantyPosition: v as LabelDesign["warrantyPosition"] })}
                options={[
                  { value: "side", label: "Along the right edge" },
                  { value: "under", label: "As a line" },
                ]}
              />
            )}
            <SelectField
              label="Barcode type"
              value={design.barcode}
              onChange={(v) => setDesign({ ...design, barcode: v as LabelDesign["barcode"] })}
              options={[
                { value: "auto", label: "Automatic (EAN-13 when valid)" },
                { value: "code128", label: "Code 128" },
              ]}
            />
            <SelectField
              label="Alignment"
              value={design.align}
              onChange={(v) => setDesign({ ...design, align: v as LabelDesign["align"] })}
              options={[
                { value: "left", label: "Left" },
                { value: "center", label: "Centre" },
                { value: "right", label: "Right" },
              ]}
            />
            <SelectField
              label="Text size"
              value={String(design.fontScale)}
              onChange={(v) => setDesign({ ...design, fontScale: Number(v) })}
              options={[0.8, 0.9, 1, 1.1, 1.25, 1.5].map((s) => ({ value: String(s), label: `${Math.round(s * 100)}%` }))}
            />
            <Checkbox label="Name on two lines" checked={design.nameLines === 2} onChange={(v) => setDesign({ ...design, nameLines: v ? 2 : 1 })} />
            <TextField label="Extra line" maxLength={40} value={design.extraLine} onChange={(v) => setDesign({ ...design, extraLine: v })} />
            <SelectField
              label="Printer"
              value={printer}
              onChange={(v) => settings && void store({ ...settings, design, printer: v || null })}
              options={[{ value: "", label: "Ask each time (print dialog)" }, ...printers.map((p) => ({ value: p, label: p }))]}
            />
          </>
        )}
        {settings && settings.history.length > 0 && (
          <>
            <h2 className="mt-2 font-semibold">Recent jobs</h2>
            <ul aria-label="Recent jobs" className="flex flex-col gap-1 text-sm">
              {settings.history.map((job) => (
                <li key={job.at} className="flex items-center gap-2">
                  <span className="min-w-0 flex-1 truncate">
                    {new Date(job.at).toLocaleString()} · {job.size} · {job.total} labels
                  </span>
                  <button
                    type="button"
                    className="btn btn-sm"
                    onClick={() => void printAgain(job).catch(() => toasts.error("Could not print the labels"))}
                  >
                    Print again
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
      </aside>

      <LabelPagesDialog open={showPages} pages={pages} sheet={sheet} start={start} onStart={setStart} onFill={fill} onClose={() => setShowPages(false)} />
      <ConfirmDialog
        open={askGenerate !== null}
        title="Generate barcodes"
        text={`Generate a barcode for ${askGenerate?.length ?? 0} products and save it on each product? The codes start with 2 and belong to your shop only.`}
        confirmLabel="Generate"
        onCancel={() => setAskGenerate(null)}
        onConfirm={async () => {
          const ids = askGenerate ?? [];
          setAskGenerate(null);
          try {
            const made = await generate.mutateAsync({ ids });
            setQueue((q) => q.map((item) => ({ ...item, row: { ...item.row, barcode: made.find((m) => m.id === item.row.id)?.barcode ?? item.row.barcode } })));
          } catch {
            toasts.error("Could not generate the barcodes");
          }
        }}
      />
    </section>
  );
}

// The warranty a queue item's labels show, the product's unless changed here; the longest
// a product may hold in each unit.
const WARRANTY_MAX: Record<string, number> = { days: 3650, months: 120, years: 10 };

function WarrantyOverride(p: { item: QueueItem; onChange: (w: { value: number; unit: string }) => void }) {
  const shown = p.item.warranty ?? { value: p.item.row.warrantyValue, unit: p.item.row.warrantyUnit in WARRANTY_MAX ? p.item.row.warrantyUnit : "months" };
  const name = p.item.row.name;
  return (
    <span className="flex items-center gap-1 text-sm">
      <input
        aria-label={`Warranty of ${name}`}
        className="w-14 rounded border bg-transparent px-1 text-right"
        type="number"
        min={0}
        max={WARRANTY_MAX[shown.unit]}
        value={shown.value}
        onChange={(e) => {
          const n = Math.floor(Number(e.target.value));
          if (Number.isFinite(n)) p.onChange({ value: Math.min(WARRANTY_MAX[shown.unit], Math.max(0, n)), unit: shown.unit });
        }}
      />
      <select
        aria-label={`Warranty unit of ${name}`}
        className="rounded border bg-transparent px-1"
        value={shown.unit}
        onChange={(e) => p.onChange({ value: Math.min(WARRANTY_MAX[e.target.value], shown.value), unit: e.target.value })}
      >
        <option value="days">days</option>
        <option value="months">months</option>
        <option value="years">years</option>
      </select>
    </span>
  );
}
