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
import { printPage } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { DESKTOP_PRINTERS_DEFAULTS, type DesktopPrinters } from "../../services/receiptPrintFlow";
import type { ReceiptError } from "../../services/receiptSending";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField, PercentField, QuantityField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { Switch } from "../../shell/kit/Switch";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { useDisplayPrefs } from "../../shell/displayPrefs";
import { showNotice } from "../../shell/notices";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { isDialogOpen, isPopupOpen } from "../../shell/shortcuts";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { useAppKey, usePageKey } from "../../shell/useShortcut";
import { errorText, messageText } from "../../strings/messages";
import { DraftModel, lineNote, type DraftLine, type OfferedTax, type ProductChoice } from "../documents/model/draftModel";
import { BatchPicker } from "../documents/editor/lines/BatchPicker";
import type { EditorProduct, ScanAnswer } from "../documents/editor/lines/lineQueries";
import { QTY_ABOVE_ZERO } from "../documents/editor/lines/lineText";
import { SerialPicker } from "../documents/editor/lines/SerialPicker";
import { VariantChooser } from "../documents/editor/lines/VariantChooser";
import { usePartyCard } from "../documents/editor/bill/billQueries";
import { ProductGrid, SEARCH_BOX_ID } from "./ProductGrid";
import { useCartStock, useCartTracking, useTillNumber, useTillSetup, type CartTracking, type GridProduct, type TillSetup } from "./queries";
import {
  actionOf,
  cashShort,
  changeDue,
  checkoutPayment,
  moveActive,
  PAID_START,
  saleRefusal,
  setPaidByHand,
  settlePaid,
  stepLine,
  stripLabels,
  tillKeys,
  typeCash,
  type PaidState,
  type TillAction,
  type TillKind,
} from "./tillRules";

const TILLS = {
  invoice: { title: "Invoice", saved: "Sale saved", full: "/invoices/new?full=1", fullLabel: "Full invoice" },
  estimate: { title: "Estimate", saved: "Estimate saved", full: "/estimates/new", fullLabel: "Full estimate" },
} as const;

export const LOAD_FAILED = "A receipt could not be loaded, so it was not printed. Print it from the invoice.";
export const PRINT_FAILED = "The receipt did not print. Check the receipt printer.";
const NOTHING_SCANNED = "Nothing was scanned. Close the window that is open, then scan again.";
const DISCOUNT_ID = "till-discount";
const CASH_ID = "till-cash";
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

interface Saved {
  id: string;
  number: string;
  blocks: Promise<unknown[] | null>;
}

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
  const client = useDataClient();
  const navigate = useNavigate();
  const touch = useDisplayPrefs().terminal === "touch";
  const access = useAccess();
  const canProducts = access.allows("products");
  const receipt = useReceiptPrint();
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
  const [printers, setPrinters] = useState<DesktopPrinters | null>(null);
  const savingRef = useRef(false);
  const held = useRef<string[]>([]);
  const printChain = useRef<Promise<void>>(Promise.resolve());
  const last = useRef<Saved | null>(null);
  const leaving = useRef(false);
  const lineRefs = useRef(new Map<string, HTMLLIElement>());

  const { totals, totalsError } = model.computed;
  const total = totals.total;

  // The PC's printer settings: the "Print receipt" switch shows and sets printAfterSave.
  useEffect(() => {
    if (kind !== "invoice") return;
    let live = true;
    client
      .query("desktopPrinters", {})
      .then(
        (p) => live && setPrinters({ ...DESKTOP_PRINTERS_DEFAULTS, ...p }),
        () => live && setPrinters(DESKTOP_PRINTERS_DEFAULTS),
      );
    return () => {
      live = false;
    };
  }, [client, kind]);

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
      const product = await client.query<EditorProduct | null>("editorProduct", { id: row.id });
      if (!product) return;
      if (product.variantParent) setVariantsOf(product);
      else addProduct(product);
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  const takeScan = async (code: string) => {
    try {
      const answer = await client.query<ScanAnswer>("editorScan", { code, use: "sell" });
      switch (answer.kind) {
        case "empty":
          return;
        case "unknown":
          setNoProduct(answer.code ?? code);
          return;
        case "variants":
          setVariantsOf(answer.parent);
          return;
        case "refuse":
        case "ambiguous":
          setFailure(answer.text);
          return;
        case "unit":
          addUnit(answer.product, answer.unit);
          return;
        default:
          addProduct(answer.product);
      }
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
      const answer = await client.query<ScanAnswer>("editorScan", { code: text, use: "sell" });
      switch (answer.kind) {
        case "add":
          addProduct(answer.product);
          setSearch("");
          return;
        case "unit":
          addUnit(answer.product, answer.unit);
          setSearch("");
          return;
        case "variants":
          setSearch("");
          setVariantsOf(answer.parent);
          return;
        case "refuse":
          setFailure(answer.text);
          return;
        case "ambiguous":
          return;
      }
      const found = await client.query("posProducts", {
        search: text,
        categoryId: null,
        limit: 2,
      });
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

  // ---- Receipts ----

  const warnPrint = (text: string, hint: string | null, again: Saved) =>
    showNotice({
      id: `till-receipt-${again.id}`,
      tone: "warn",
      text: hint ? `${text} ${hint}` : text,
      action: { label: "Print again", run: () => queuePrint(again) },
    });

  const printOne = async (sale: Saved) => {
    const blocks = await sale.blocks;
    if (blocks === null) {
      showNotice({ id: `till-receipt-${sale.id}`, tone: "warn", text: LOAD_FAILED });
      return;
    }
    try {
      let failed: ReceiptError | null = null;
      const outcome = await receipt.print(
        { label: `Receipt ${sale.number}`, load: async () => ({ kind: "blocks", blocks }) },
        { onFailure: (error) => (failed = error) },
      );
      if (failed) {
        const error = failed as ReceiptError;
        warnPrint(error.message, error.hint, sale);
        return;
      }
      if (outcome === "off") {
        // The receipt printer is the page printer: the bill page on the PC's receipt roll.
        const pc = printers ?? DESKTOP_PRINTERS_DEFAULTS;
        const bill = await client.query<{ html: string }>("billHtml", { id: sale.id });
        await printPage(bill.html, {
          paper: pc.receiptRoll,
          copies: pc.copies,
          silent: !!pc.receiptPrinter,
          printer: pc.receiptPrinter,
        });
      }
    } catch {
      warnPrint(PRINT_FAILED, null, sale);
    }
  };

  const queuePrint = (sale: Saved) => {
    printChain.current = printChain.current.then(() => printOne(sale));
  };

  const printLast = () => {
    if (kind !== "invoice" || !last.current) return;
    queuePrint(last.current);
  };

  const setPrintAfterSave = async (on: boolean) => {
    const next = { ...(printers ?? DESKTOP_PRINTERS_DEFAULTS), printAfterSave: on };
    setPrinters(next);
    try {
      await client.command("saveDesktopPrinters", next);
    } catch (e) {
      toasts.error(errorText(e));
    }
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
    const printAfter = kind === "invoice" && !!printers?.printAfterSave;
    savingRef.current = true;
    setSaving(true);
    setFailure(null);
    try {
      // The shop is the worker's own: the draft names none.
      const { orgId: _shop, ...input } = m.toInput("");
      const done = await client.command("posCheckout", {
        draft: input,
        ...payment,
        total: saleTotal,
        partyId: m.state.partyId ?? "",
        issueDate: m.state.issueDate,
      });
      toasts.success(till.saved);
      if (kind === "invoice") {
        const sale: Saved = {
          ...done,
          blocks: client.query<unknown[]>("billBlocks", { id: done.id }).catch(() => null),
        };
        last.current = sale;
        if (printAfter) queuePrint(sale);
      }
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
        return printLast();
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

  const change$ = changeDue(paid.cash, total);
  const short = kind === "invoice" ? cashShort(paid.cash, total) : null;
  const discount = model.state.overallDiscount;
  const discountKind = discount?.kind ?? "amount";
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
          <div aria-label="Totals" role="group" className="flex shrink-0 flex-col gap-1.5 border-t border-line pt-2">
            <dl className="grid grid-cols-[1fr_auto] gap-x-3 gap-y-0.5 text-sm">
              <dt>Subtotal</dt>
              <dd className="text-right tabular-nums">{formatMoney(totals.subtotal)}</dd>
              {model.state.docTaxIds.map((id) => {
                const tax = taxes.find((t) => t.id === id);
                if (!tax) return null;
                return (
                  <div key={id} className="contents">
                    <dt>
                      {tax.name} ({tax.rateBp / 100}%)
                    </dt>
                    <dd className="text-right tabular-nums">{formatMoney(totals.taxByTax[id] ?? 0)}</dd>
                  </div>
                );
              })}
            </dl>
            <div className="grid grid-cols-[auto_minmax(0,1fr)_minmax(0,1fr)] items-end gap-2">
              <SegmentedChoice
                label="Discount type"
                size="sm"
                keepFocus
                options={[
                  { value: "amount", label: "Amount" },
                  { value: "percent", label: "%" },
                ]}
                value={discountKind}
                onChange={(v) =>
                  // Switching the type clears the discount.
                  change((m) => m.setOverallDiscount(v === "percent" ? { kind: "percent", bp: 0 } : undefined))
                }
              />
              {discountKind === "percent" ? (
                <PercentField
                  id={DISCOUNT_ID}
                  label="Discount"
                  value={discount?.kind === "percent" ? discount.bp : null}
                  onChange={(v, bad) => {
                    setInvalid((x) => ({ ...x, [DISCOUNT_ID]: bad }));
                    if (!bad) change((m) => m.setOverallDiscount({ kind: "percent", bp: v ?? 0 }));
                  }}
                />
              ) : (
                <MoneyField
                  id={DISCOUNT_ID}
                  label="Discount"
                  value={discount?.kind === "amount" ? discount.minor : null}
                  onChange={(v, bad) => {
                    setInvalid((x) => ({ ...x, [DISCOUNT_ID]: bad }));
                    if (!bad) change((m) => m.setOverallDiscount(v ? { kind: "amount", minor: v } : undefined));
                  }}
                />
              )}
              <MoneyField
                id="till-shipping"
                label="Shipping charges"
                value={model.state.shipping || null}
                onChange={(v, bad) => {
                  setInvalid((x) => ({ ...x, shipping: bad }));
                  if (!bad) change((m) => m.setShipping(v ?? 0));
                }}
              />
            </div>
            <div className="flex items-baseline justify-between border-t border-line pt-1">
              <span className="text-base font-semibold">Total</span>
              <span aria-label="Total" className="text-2xl font-bold tabular-nums">
                {totalsError ? "—" : formatMoney(total)}
              </span>
            </div>
            {kind === "invoice" && (
              <>
                <div className="grid grid-cols-2 items-end gap-2">
                  <MoneyField
                    id={CASH_ID}
                    label="Cash received"
                    value={paid.cash}
                    quick={total > 0 ? { label: "Exact", value: total } : undefined}
                    onChange={(v, bad) => {
                      setInvalid((x) => ({ ...x, [CASH_ID]: bad }));
                      if (!bad) setPaid((p) => typeCash(p, v, total));
                    }}
                  />
                  <div className="pb-1 text-right">
                    {short !== null ? (
                      <span role="status" className="text-sm font-semibold text-danger">
                        Short by {formatMoney(short)}
                      </span>
                    ) : (
                      <>
                        <div className="text-xs text-muted">Change</div>
                        <span aria-label="Change" className="text-lg font-semibold tabular-nums">
                          {change$ === null ? "—" : formatMoney(change$)}
                        </span>
                      </>
                    )}
                  </div>
                </div>
                <div className="flex items-center justify-between gap-3 text-sm">
                  <label className="flex items-center gap-2">
                    <span>Paid</span>
                    <Switch label="Paid" checked={paid.paid} onChange={(on) => setPaid((p) => setPaidByHand(p, on))} />
                  </label>
                  <label className="flex items-center gap-2">
                    <span>Print receipt</span>
                    <Switch
                      label="Print receipt"
                      checked={!!printers?.printAfterSave}
                      disabled={printers === null}
                      onChange={(on) => void setPrintAfterSave(on)}
                    />
                  </label>
                </div>
              </>
            )}
            <div className="flex gap-2">
              {kind === "invoice" && (
                <button type="button" className="btn" onClick={printLast} disabled={!last.current}>
                  Print last receipt
                </button>
              )}
              <button type="button" className="btn-primary flex-1" disabled={saving} onClick={() => void save()}>
                {saving ? "Saving…" : "Save (F12)"}
              </button>
            </div>
          </div>
        </div>
      </div>
      {!touch && (
        <ul aria-label="Keys" className="flex flex-wrap gap-x-4 gap-y-1 border-t border-line pt-1 text-xs text-muted">
          {stripLabels(kind).map((label) => (
            <li key={label}>{label}</li>
          ))}
        </ul>
      )}
      {receipt.dialogs}
      <VariantChooser
        parent={variantsOf}
        priceKey="saleRate"
        onChoose={(variant) => {
          setVariantsOf(null);
          addProduct(variant);
        }}
        onClose={() => setVariantsOf(null)}
      />
      <Dialog
        open={noProduct !== null}
        role="alertdialog"
        title="No Product found"
        text={`No Product found with the Barcode ${noProduct ?? ""}. Do you want to add it as a new Product?`}
        onClose={() => setNoProduct(null)}
        footer={
          <>
            {canProducts && (
              <button
                type="button"
                className="btn"
                onClick={() => {
                  const code = noProduct ?? "";
                  setNoProduct(null);
                  void navigate({ to: "/products/new", search: { barcode: code } } as never);
                }}
              >
                Add Product
              </button>
            )}
            <button type="button" className="btn-primary" onClick={() => setNoProduct(null)}>
              OK
            </button>
          </>
        }
      />
      <Dialog
        open={!!picker}
        title={picking?.what === "serials" ? "Serial Numbers" : "Batches"}
        onClose={() => setPicking(null)}
        footer={
          <button type="button" className="btn-primary" onClick={() => setPicking(null)}>
            Done
          </button>
        }
      >
        {picker?.productId && picking?.what === "serials" && (
          <SerialPicker
            productId={picker.productId}
            mode="pick"
            max={Math.floor(picker.qty / 1000)}
            value={{ ids: picker.serialIds ?? [], names: picker.serialNames ?? [] }}
            onChange={(next) => {
              const { key: _k, ...rest } = picker;
              change((m) => m.updateLine(picker.key, { ...rest, serialIds: next.ids, serialNames: next.names }));
            }}
          />
        )}
        {picker?.productId && picking?.what === "batches" && (
          <BatchPicker
            productId={picker.productId}
            qty={picker.qty}
            value={picker.batchPicks ?? []}
            onChange={(picks) => {
              const { key: _k, ...rest } = picker;
              change((m) => m.updateLine(picker.key, { ...rest, batchPicks: picks }));
            }}
          />
        )}
      </Dialog>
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
  const card = usePartyCard(chosen ? p.partyId : null);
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
