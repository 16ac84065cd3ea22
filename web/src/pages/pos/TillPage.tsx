// The till: the counter screen for quick sales and quick estimates. Products come from the
// grid or the scanner into a draft held in memory; one key sends it to `posCheckout`, which
// issues and pays it in one go, and the page starts the next sale at once. Receipts print
// afterwards, one after another in the order the sales were saved, so a lost printer never
// holds up or loses a sale.
import { useBlocker, useNavigate } from "@tanstack/react-router";
import { memo, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { formatMoney, type Money } from "../../data/money";
import { formatQty, type Quantity } from "../../data/qty";
import { todayIso } from "../../data/dates";
import { useDataClient } from "../../data/queryCacheHooks";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DateField } from "../../shell/kit/DateField";
import { QuantityField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { useDisplayPrefs } from "../../shell/displayPrefs";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { isDialogOpen, isPopupOpen } from "../../shell/shortcuts";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { useAppKey, usePageKey } from "../../shell/useShortcut";
import { errorText, messageText } from "../../strings/messages";
import {
  DraftModel,
  lineNote,
  QTY_ABOVE_ZERO,
  VariantChooser,
  type DraftLine,
  type EditorProduct,
  type OfferedTax,
  type ProductChoice,
  type ScanAnswer,
} from "../documents/public";
import { ProductGrid, SEARCH_BOX_ID } from "./ProductGrid";
import { LinePickerDialog, NoProductDialog } from "./TillDialogs";
import { DISCOUNT_ID, TillTotals } from "./TillTotals";
import { useTillReceipts } from "./useTillReceipts";
import { useCartStock, useCartTracking, useClientCard, useTillCalls, useTillNumber, useTillSetup, type CartTracking, type GridProduct, type TillSetup } from "./queries";
import {
  actionOf,
  checkoutPayment,
  moveActive,
  PAID_START,
  saleRefusal,
  scanStep,
  setPaidByHand,
  settlePaid,
  stepLine,
  stripLabels,
  tillKeys,
  type PaidState,
  type TillAction,
  type TillKind,
} from "./tillRules";

const TILLS = {
  invoice: { title: "Invoice", saved: "Sale saved", full: "/invoices/new?full=1", fullLabel: "Full invoice" },
  estimate: { title: "Estimate", saved: "Estimate saved", full: "/estimates/new", fullLabel: "Full estimate" },
} as const;

const NOTHING_SCANNED = "Nothing was scanned. Close the window that is open, then scan again.";
const DATE_ID = "till-date";
const CLIENT_ID = "till-client";

const offered = (setup: TillSetup): OfferedTax[] =>
  setup.taxes.map((t) => ({
    id: t.id,
    name: t.name,
    rateBp: t.rate,
    inclusive: t.inclusive,
    withholding: t.withholding,
    defaultChecked: t.defaultChecked,
    level: "overall",
    rates: [],
  }));

const asChoice = (product: EditorProduct): ProductChoice => ({ ...product, unit: product.unit ?? undefined });

const focusId = (id: string) => {
  const el = document.getElementById(id);
  if (el instanceof HTMLElement) {
    el.focus();
    if (el instanceof HTMLInputElement) el.select();
  }
};

export function TillPage({ kind }: { kind: TillKind }) {
  const setup = useTillSetup();
  if (!setup.data) {
    return (
      <section aria-label={TILLS[kind].title} className="p-4">
        {setup.isError && <p role="alert">{errorText(setup.error)}</p>}
      </section>
    );
  }
  return <Till kind={kind} setup={setup.data} />;
}

export const InvoiceTillPage = () => <TillPage kind="invoice" />;
export const EstimateTillPage = () => <TillPage kind="estimate" />;

function Till({ kind, setup }: { kind: TillKind; setup: TillSetup }) {
  const till = TILLS[kind];
  const calls = useTillCalls();
  const navigate = useNavigate();
  const touch = useDisplayPrefs().terminal === "touch";
  const access = useAccess();
  const canProducts = access.allows("products");
  const receipts = useTillReceipts(kind);
  const number = useTillNumber(kind);

  const taxes = useMemo(() => offered(setup), [setup]);
  const fresh = () => new DraftModel(kind, taxes, { partyId: setup.walkInId, isPos: kind === "invoice" }, todayIso());
  const draft = useRef<DraftModel>(null as unknown as DraftModel);
  if (draft.current === null) draft.current = fresh();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const change = (fn: (m: DraftModel) => void) => {
    fn(draft.current);
    redraw();
  };
  const model = draft.current;
  const lines = model.state.lines;

  const [search, setSearch] = useState("");
  const [active, setActive] = useState<string | null>(null);
  const [paid, setPaid] = useState<PaidState>(PAID_START);
  const [invalid, setInvalid] = useState<Record<string, boolean>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [noProduct, setNoProduct] = useState<string | null>(null);
  const [variantsOf, setVariantsOf] = useState<EditorProduct | null>(null);
  const [picking, setPicking] = useState<{ key: string; what: "serials" | "batches" } | null>(null);
  const [askClear, setAskClear] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const held = useRef<string[]>([]);
  const leaving = useRef(false);
  const lineRefs = useRef(new Map<string, HTMLLIElement>());

  const { totals } = model.computed;
  const total = totals.total;

  // The till opens in the search box, so a code typed by hand goes in with Enter.
  useEffect(() => {
    focusId(SEARCH_BOX_ID);
  }, []);

  // The active line stays in view inside the cart's own scroller.
  useEffect(() => {
    if (active) lineRefs.current.get(active)?.scrollIntoView?.({ block: "nearest" });
  }, [active, lines.length]);

  // A total that changed (a line, a discount) may end a paid switch the cash turned on.
  useEffect(() => {
    setPaid((p) => settlePaid(p, total, false));
  }, [total]);

  const productIds = useMemo(
    () => [...new Set(lines.map((l) => l.productId).filter((id): id is string => !!id))].sort(),
    [lines],
  );
  const stock = useCartStock(productIds);
  const tracking = useCartTracking(productIds);
  const inCart = useMemo(() => {
    const out: Record<string, Quantity> = {};
    for (const l of lines) if (l.productId) out[l.productId] = (out[l.productId] ?? 0) + l.qty;
    return out;
  }, [lines]);

  // ---- Adding products ----

  const addProduct = (product: EditorProduct) => {
    let key: string | null = null;
    change((m) => {
      m.addProduct(asChoice(product), "saleRate");
      key = m.state.lines.find((l) => l.productId === product.id && lineNote(l) === "")?.key ?? null;
    });
    setActive(key);
    setFailure(null);
  };

  const addUnit = (product: EditorProduct, unit: { id: string; serial: string }) => {
    if (draft.current.state.lines.some((l) => l.serialIds?.includes(unit.id))) {
      setFailure(`Serial number ${unit.serial} is already on the bill.`);
      return;
    }
    let key: string | null = null;
    change((m) => {
      m.addSerial(asChoice(product), "saleRate", unit);
      key = m.state.lines.find((l) => l.serialIds?.includes(unit.id))?.key ?? null;
    });
    setActive(key);
    setFailure(null);
  };

  const pickFromGrid = async (row: GridProduct) => {
    try {
      const product = await calls.product(row.id);
      if (!product) return;
      if (product.variantParent) setVariantsOf(product);
      else addProduct(product);
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  // A code's answer, from the scanner or from Enter in the search box (see scanStep).
  const takeAnswer = (from: "scanner" | "searchBox", answer: ScanAnswer, code: string) => {
    const next = scanStep(from, answer.kind);
    if (from === "searchBox" && (next === "add" || next === "unit" || next === "variants")) setSearch("");
    switch (next) {
      case "askNew":
        setNoProduct((answer.kind === "unknown" ? answer.code : null) ?? code);
        return next;
      case "variants":
        if (answer.kind === "variants") setVariantsOf(answer.parent);
        return next;
      case "refuse":
        if (answer.kind === "refuse" || answer.kind === "ambiguous") setFailure(answer.text);
        return next;
      case "unit":
        if (answer.kind === "unit") addUnit(answer.product, answer.unit);
        return next;
      case "add":
        if (answer.kind === "add") addProduct(answer.product);
        return next;
      default:
        return next;
    }
  };

  const takeScan = async (code: string) => {
    try {
      takeAnswer("scanner", await calls.scan(code), code);
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  // Enter in the search box: a code (barcode, product code or serial number) adds what it
  // names; otherwise a text that finds exactly one product adds it. Anything else leaves the
  // search as typed, with its products in the grid.
  const enterSearch = async (text: string) => {
    if (savingRef.current) return;
    try {
      if (takeAnswer("searchBox", await calls.scan(text), text) !== "search") return;
      const found = await calls.find(text, 2);
      if (found.rows.length === 1 && !found.more) {
        setSearch("");
        await pickFromGrid(found.rows[0]);
      }
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  useScanHandler(
    (code) => {
      // Scans while a sale is being saved wait for the next one.
      if (savingRef.current) {
        held.current.push(code);
        return;
      }
      if (isPopupOpen()) {
        toasts.info(NOTHING_SCANNED);
        return;
      }
      void takeScan(code);
    },
    true,
    { anywhere: true },
  );

  // ---- The cart ----

  // Whether the last text typed in a line's quantity box was unreadable. A readable 0 or an
  // empty box is not applied and shows the line's quantity again once the box is left, so
  // its refusal goes with it; an unreadable text stays on screen, marked.
  const qtyUnreadable = useRef(new Map<string, boolean>());
  const leaveQty = (key: string) => {
    if (qtyUnreadable.current.get(key)) return;
    setInvalid((v) => (v[key] ? { ...v, [key]: false } : v));
  };

  const setQty = (line: DraftLine, qty: Quantity | null, bad: boolean) => {
    qtyUnreadable.current.set(line.key, bad);
    const wrong = bad || qty === null || qty <= 0;
    setInvalid((v) => ({ ...v, [line.key]: wrong }));
    if (wrong) return;
    change((m) => {
      m.setLineQty(line.key, qty);
      const now = m.state.lines.find((l) => l.key === line.key);
      const whole = Math.floor(qty / 1000);
      if (now?.serialIds && now.serialIds.length > whole) {
        const { key: _k, ...rest } = now;
        m.updateLine(line.key, { ...rest, serialIds: now.serialIds.slice(0, whole), serialNames: now.serialNames?.slice(0, whole) });
      }
    });
  };

  const removeLine = (key: string) => {
    const at = lines.findIndex((l) => l.key === key);
    const next = lines[at + 1] ?? lines[at - 1] ?? null;
    change((m) => m.removeLine(key));
    setInvalid(({ [key]: _gone, ...rest }) => rest);
    setActive(next?.key ?? null);
  };

  const step = (by: 1 | -1) => {
    const result = stepLine(lines, active, by);
    if (!result) return;
    if (result.qty === null) {
      change((m) => m.removeLine(result.key));
      setInvalid(({ [result.key]: _gone, ...rest }) => rest);
    } else {
      const line = lines.find((l) => l.key === result.key)!;
      setQty(line, result.qty, false);
    }
    setActive(result.active);
  };

  const startFresh = () => {
    draft.current = fresh();
    setPaid(PAID_START);
    setInvalid({});
    setActive(null);
    setFailure(null);
    redraw();
    // The next sale starts in the search box.
    focusId(SEARCH_BOX_ID);
  };

  // ---- Saving ----

  const save = async () => {
    if (savingRef.current) return;
    const m = draft.current;
    const refusal = saleRefusal({
      kind,
      lines: m.state.lines.length,
      invalid: Object.values(invalid).some(Boolean),
      totalsError: m.computed.totalsError,
      total: m.computed.totals.total,
      paid,
    });
    if (refusal) {
      setFailure("text" in refusal ? refusal.text : messageText(refusal.totalsError));
      return;
    }
    const saleTotal = m.computed.totals.total;
    const payment = checkoutPayment(kind, paid, saleTotal);
    const printAfter = receipts.printAfterSave;
    savingRef.current = true;
    setSaving(true);
    setFailure(null);
    try {
      // The shop is the worker's own: the draft names none.
      const { orgId: _shop, ...input } = m.toInput("");
      const done = await calls.checkout({
        draft: input,
        ...payment,
        total: saleTotal,
        partyId: m.state.partyId ?? "",
        issueDate: m.state.issueDate,
      });
      toasts.success(till.saved);
      receipts.saved(done, printAfter);
      startFresh();
    } catch (e) {
      setFailure(errorText(e));
    } finally {
      savingRef.current = false;
      setSaving(false);
      // Scans made meanwhile go to the fresh sale, or back to this one when it failed.
      const codes = held.current.splice(0);
      void (async () => {
        for (const code of codes) await takeScan(code);
      })();
    }
  };

  // ---- Leaving and clearing ----

  const blocker = useBlocker({
    shouldBlockFn: () => draft.current.state.lines.length > 0 && !leaving.current,
    withResolver: true,
  });

  const askToClear = () => {
    if (draft.current.state.lines.length > 0) setAskClear(true);
  };

  // ---- Keys ----

  const run = (action: TillAction) => {
    // A dialog open over the till (the keypad, a picker) has the keys to itself.
    if (action !== "escape" && isDialogOpen()) return;
    switch (action) {
      case "search":
        return focusId(SEARCH_BOX_ID);
      case "client":
        return focusId(CLIENT_ID);
      case "discount":
        return focusId(DISCOUNT_ID);
      case "paid":
        return setPaid((p) => setPaidByHand(p, !p.paid));
      case "date":
        return focusId(DATE_ID);
      case "full":
        return void navigate({ to: till.full } as never);
      case "save":
        return void save();
      case "clear":
        return askToClear();
      case "more":
        return step(1);
      case "less":
        return step(-1);
      case "remove":
        return active ? removeLine(active) : undefined;
      case "up":
        return setActive(moveActive(lines, active, -1));
      case "down":
        return setActive(moveActive(lines, active, 1));
      case "print":
        return receipts.printLast();
      case "escape":
        if (isPopupOpen()) return;
        if (search) return setSearch("");
        return askToClear();
    }
  };
  const latestRun = useRef(run);
  latestRun.current = run;
  const keysFree = !askClear && blocker.status !== "blocked";
  for (const key of tillKeys("invoice")) {
    const enabled = keysFree && actionOf(kind, key.combo) !== null;
    const handler = () => latestRun.current(key.action);
    // The hooks run in the same order on every render: one per row of the key table.
    // eslint-disable-next-line react-hooks/rules-of-hooks
    (key.app ? useAppKey : usePageKey)(key.combo, handler, { enabled, inFields: !!key.inFields });
  }

  // ---- Drawing ----

  // What a cart row may do, one object for the page's life calling this draw's functions, so
  // that a row is drawn again only when its own figures change (a key in the cash box draws
  // no row of a long cart).
  const latestActs = useRef<CartActs | null>(null);
  latestActs.current = {
    select: setActive,
    remove: removeLine,
    setQty,
    leaveQty,
    pick: (key, what) => setPicking({ key, what }),
    register: (key, el) => {
      if (el) lineRefs.current.set(key, el);
      else lineRefs.current.delete(key);
    },
  };
  const [cartActs] = useState<CartActs>(() => ({
    select: (key) => latestActs.current!.select(key),
    remove: (key) => latestActs.current!.remove(key),
    setQty: (line, qty, bad) => latestActs.current!.setQty(line, qty, bad),
    leaveQty: (key) => latestActs.current!.leaveQty(key),
    pick: (key, what) => latestActs.current!.pick(key, what),
    register: (key, el) => latestActs.current!.register(key, el),
  }));
  const latestGrid = useRef({ pickFromGrid, enterSearch });
  latestGrid.current = { pickFromGrid, enterSearch };
  const [gridActs] = useState(() => ({
    pick: (row: GridProduct) => void latestGrid.current.pickFromGrid(row),
    enter: (text: string) => void latestGrid.current.enterSearch(text),
  }));
  const stockOf = (line: DraftLine) => (line.productId ? stock.data?.[line.productId] : undefined);
  const picker = picking ? lines.find((l) => l.key === picking.key) : undefined;

  return (
    <section aria-label={till.title} className="flex h-full min-h-0 flex-col gap-2 p-3">
      <div className="flex min-h-0 flex-1 gap-3">
        <ProductGrid
          categories={setup.categories}
          inCart={inCart}
          search={search}
          onSearch={setSearch}
          onPick={gridActs.pick}
          onEnter={gridActs.enter}
        />
        {/* The cart scrolls inside its own box; the totals, the cash and Save stay in view. */}
        <div className="flex w-[26rem] shrink-0 flex-col gap-2 overflow-hidden rounded border border-line bg-panel p-2">
          <header className="flex shrink-0 items-center gap-2">
            <h2 className="min-w-0 flex-1 truncate text-lg font-semibold">
              {till.title} <span className="text-muted">{number.data ?? setup.number}</span>
            </h2>
            <button type="button" className="btn" onClick={() => run("full")}>
              {till.fullLabel}
            </button>
          </header>
          <div className="grid shrink-0 grid-cols-[minmax(0,1fr)_10rem] items-start gap-2">
            <ClientBox walkInId={setup.walkInId} partyId={model.state.partyId} onChange={(id) => change((m) => m.setParty(id))} />
            <DateField
              id={DATE_ID}
              label="Date"
              labelHidden
              value={model.state.issueDate}
              onChange={(iso) => iso && change((m) => m.setIssueDate(iso))}
            />
          </div>
          {failure && (
            <p role="alert" className="shrink-0 rounded border border-danger px-2 py-1 text-sm text-danger">
              {failure}
            </p>
          )}
          {/* Contained, and its rows below the fold skipped until scrolled to: a long sale costs
            a key typed elsewhere on the till no layout of rows nobody sees. */}
          <ul aria-label="Cart" className="flex min-h-16 flex-1 flex-col gap-1 overflow-y-auto overscroll-contain [contain:strict]">
            {lines.length === 0 && <li className="p-3 text-center text-sm text-muted">Scan or pick a product</li>}
            {lines.map((line, i) => (
              <CartLine
                key={line.key}
                line={line}
                index={i}
                amount={totals.lines[i]?.amount ?? 0}
                active={active === line.key}
                stock={stockOf(line)}
                track={line.productId ? tracking.data?.[line.productId] : undefined}
                invalid={!!invalid[line.key]}
                act={cartActs}
              />
            ))}
          </ul>
          <TillTotals
            kind={kind}
            model={model}
            taxes={taxes}
            paid={paid}
            onPaid={setPaid}
            change={change}
            markInvalid={(id, bad) => setInvalid((x) => ({ ...x, [id]: bad }))}
            receipts={receipts}
            saving={saving}
            onSave={() => void save()}
          />
        </div>
      </div>
      {!touch && (
        <ul aria-label="Keys" className="flex flex-wrap gap-x-4 gap-y-1 border-t border-line pt-1 text-xs text-muted">
          {stripLabels(kind).map((label) => (
            <li key={label}>{label}</li>
          ))}
        </ul>
      )}
      {receipts.dialogs}
      <VariantChooser
        parent={variantsOf}
        priceKey="saleRate"
        onChoose={(variant) => {
          setVariantsOf(null);
          addProduct(variant);
        }}
        onClose={() => setVariantsOf(null)}
      />
      <NoProductDialog
        code={noProduct}
        canAdd={canProducts}
        onAdd={(code) => {
          setNoProduct(null);
          void navigate({ to: "/products/new", search: { barcode: code } } as never);
        }}
        onClose={() => setNoProduct(null)}
      />
      <LinePickerDialog
        line={picker}
        what={picking?.what ?? null}
        onChange={(line) => {
          const { key: _k, ...rest } = line;
          change((m) => m.updateLine(line.key, rest));
        }}
        onClose={() => setPicking(null)}
      />
      <ConfirmDialog
        open={askClear || blocker.status === "blocked"}
        kind="discard"
        title="Discard this sale?"
        text="The items you added will be lost."
        onCancel={() => {
          setAskClear(false);
          if (blocker.status === "blocked") blocker.reset();
        }}
        onConfirm={() => {
          if (blocker.status === "blocked") {
            leaving.current = true;
            blocker.proceed();
            return;
          }
          setAskClear(false);
          startFresh();
        }}
      />
    </section>
  );
}

interface CartActs {
  select(key: string): void;
  remove(key: string): void;
  setQty(line: DraftLine, qty: Quantity | null, bad: boolean): void;
  leaveQty(key: string): void;
  pick(key: string, what: "serials" | "batches"): void;
  register(key: string, el: HTMLLIElement | null): void;
}

// One line of the cart: its name, note and stock, the quantity box, rate and amount, and the
// serial and batch pickers of products that track them.
const CartLine = memo(function CartLine(p: {
  line: DraftLine;
  index: number;
  amount: Money;
  active: boolean;
  stock: { onHand: Quantity; unit: string } | undefined;
  track: CartTracking | undefined;
  invalid: boolean;
  act: CartActs;
}) {
  const { line, index: i, act, stock: st, track } = p;
  const name = line.description.split("\n")[0];
  const note = lineNote(line)
    .split("\n")
    .filter(Boolean)
    .join(" | ");
  return (
    <li
      ref={(el) => act.register(line.key, el)}
      aria-label={name}
      aria-current={p.active ? "true" : undefined}
      className={`shrink-0 rounded border px-1.5 py-1 [contain-intrinsic-size:auto_4.75rem] [content-visibility:auto] ${p.active ? "border-accent" : "border-line"}`}
      onClick={() => act.select(line.key)}
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium" title={name}>
            {name}
          </div>
          {(note || st) && (
            <div className="flex gap-2 text-xs">
              {st && (
                <span className={`shrink-0 ${st.onHand < 0 ? "text-danger" : "text-muted"}`}>
                  Stock {formatQty(st.onHand)} {st.unit}
                </span>
              )}
              {note && <span className="min-w-0 truncate text-muted">{note}</span>}
            </div>
          )}
        </div>
        <button type="button" aria-label={`Remove ${name}`} className="btn px-2" onClick={() => act.remove(line.key)}>
          ×
        </button>
      </div>
      <div className="mt-1 grid grid-cols-[7rem_1fr_1fr] items-start gap-2">
        <div onBlur={() => act.leaveQty(line.key)}>
          <QuantityField
            id={`till-qty-${i}`}
            label="Quantity"
            labelHidden
            value={line.qty}
            error={p.invalid ? QTY_ABOVE_ZERO : null}
            onChange={(v, bad) => act.setQty(line, v, bad)}
          />
        </div>
        <div className="pt-1.5 text-right text-sm tabular-nums">
          <span className="sr-only">Rate </span>
          <span className="text-xs text-muted">@ </span>
          {formatMoney(line.rate)}
        </div>
        <div className="pt-1.5 text-right text-sm font-medium tabular-nums">
          <span aria-label={`Amount of line ${i + 1}`}>{formatMoney(p.amount)}</span>
        </div>
      </div>
      {(track?.trackSerials || (track && track.batchMode !== "off")) && (
        <div className="mt-1 flex gap-2">
          {track.trackSerials && (
            <button type="button" className="btn text-xs" onClick={() => act.pick(line.key, "serials")}>
              Serials ({line.serialIds?.length ?? 0})
            </button>
          )}
          {track.batchMode !== "off" && (
            <button type="button" className="btn text-xs" onClick={() => act.pick(line.key, "batches")}>
              Batches ({line.batchPicks?.length ?? 0})
            </button>
          )}
        </div>
      )}
    </li>
  );
});

function ClientBox(p: { walkInId: string | null; partyId: string | null; onChange: (id: string | null) => void }) {
  const client = useDataClient();
  const [source] = useState(() => partyOptionsSource(client, "client"));
  const chosen = p.partyId !== null && p.partyId !== p.walkInId;
  const card = useClientCard(chosen ? p.partyId : null);
  if (chosen) {
    return (
      <div className="flex items-center gap-2 text-sm">
        <span className="rounded-full border border-line px-3 py-1">{card.data?.name ?? "…"}</span>
        <button type="button" className="btn" onClick={() => p.onChange(p.walkInId)}>
          Walk-In
        </button>
      </div>
    );
  }
  return (
    <RemoteSearchBox<PartyOption>
      id={CLIENT_ID}
      source={source}
      value={null}
      onChange={(option) => p.onChange(option.id)}
      label="Client"
      labelHidden
      placeholder="Walk-In: Search clients"
      emptyText="No match"
    />
  );
}
