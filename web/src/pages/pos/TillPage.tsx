// The till: the counter screen for quick sales and quick estimates. Products come from the
// grid or the scanner into a draft held in memory; one key sends it to `posCheckout`, which
// issues and pays it in one go, and the page starts the next sale at once. Receipts print
// afterwards, one after another in the order the sales were saved, so a lost printer never
// holds up or loses a sale.
//
// The page's pieces: the sale and its lines (useTillDraft), products coming in from the
// scanner, the search box and the grid (useTillScans), saving (useTillSave), leaving and
// clearing (useTillLeaving), the key table (useTillKeys), the cart (Cart), the totals and the
// cash (TillTotals) and the receipts (useTillReceipts).
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useLayoutEffect, useState } from "react";
import type { Money } from "../../data/money";
import { publishCart } from "../../customer/cart";
import { DateField } from "../../shell/kit/DateField";
import { useDisplayPrefs } from "../../shell/displayPrefs";
import { isDialogOpen, isPopupOpen } from "../../shell/shortcuts";
import { errorText } from "../../strings/messages";
import type { DraftModel } from "../documents/public";
import { Cart, useActiveInView, useCartActs } from "./Cart";
import { CLIENT_ID, ClientBox } from "./ClientBox";
import { createSearchText, ProductGrid, SEARCH_BOX_ID } from "./ProductGrid";
import { LinePickerDialog } from "./TillDialogs";
import { DISCOUNT_ID, TillTotals } from "./TillTotals";
import { useCartProducts, useTillDraft } from "./useTillDraft";
import { useTillKeys } from "./useTillKeys";
import { useTillLeaving } from "./useTillLeaving";
import { useTillReceipts } from "./useTillReceipts";
import { useTillSave } from "./useTillSave";
import { useTillScans } from "./useTillScans";
import { useSaleHold, useTillNumber, useTillSetup, type SaleHold, type TillSetup } from "./queries";
import {
  moveActive,
  PAID_START,
  setPaidByHand,
  settlePaid,
  stripLabels,
  type PaidState,
  type TillAction,
  type TillKind,
} from "./tillRules";

const TILLS = {
  invoice: { title: "Invoice", saved: "Sale saved", full: "/invoices/new?full=1", fullLabel: "Full invoice" },
  estimate: { title: "Estimate", saved: "Estimate saved", full: "/estimates/new", fullLabel: "Full estimate" },
} as const;

const DATE_ID = "till-date";

const focusId = (id: string) => {
  const el = document.getElementById(id);
  if (el instanceof HTMLElement) {
    el.focus();
    if (el instanceof HTMLInputElement) el.select();
  }
};

export function TillPage({ kind }: { kind: TillKind }) {
  const hold = useSaleHold(kind);
  const setup = useTillSetup(hold.held);
  if (!setup.data) {
    return (
      <section aria-label={TILLS[kind].title} className="p-4">
        {setup.isError && <p role="alert">{errorText(setup.error)}</p>}
      </section>
    );
  }
  return <Till kind={kind} setup={setup.data} hold={hold} />;
}

export const InvoiceTillPage = () => <TillPage kind="invoice" />;
export const EstimateTillPage = () => <TillPage kind="estimate" />;

function Till({ kind, setup, hold }: { kind: TillKind; setup: TillSetup; hold: SaleHold }) {
  const till = TILLS[kind];
  const navigate = useNavigate();
  const touch = useDisplayPrefs().terminal === "touch";
  const receipts = useTillReceipts(kind);
  const number = useTillNumber(kind, hold.held);

  // The search box's text lives outside the till's drawing (see SearchText).
  const [search] = useState(createSearchText);
  const [failure, setFailure] = useState<string | null>(null);
  const [picking, setPicking] = useState<{ key: string; what: "serials" | "batches" } | null>(null);
  const cart = useTillDraft(kind, setup, setFailure);
  const { model, lines, change, active, setActive } = cart;

  // The till opens in the search box, so a code typed by hand goes in with Enter.
  useEffect(() => {
    focusId(SEARCH_BOX_ID);
  }, []);

  const { totals, totalsError } = model.computed;
  const [paid, setPaid] = usePaidState(totals.total);

  // On a touch till the customer display shows the cart as it is built; the register takes a
  // cart showing the same bill without building it again, so publishing on every drawing
  // costs one comparison. Published before the till's frame is drawn: a changed bill leaves
  // for the customer window at once instead of waiting behind the till's own painting.
  useLayoutEffect(() => {
    if (!touch) return;
    publishCart({
      state: { lines: model.state.lines, docTaxIds: model.state.docTaxIds },
      totals: totalsError ? null : totals,
      totalsError: totalsError ?? undefined,
      taxes: setup.taxes,
      paid: paid.cash,
    });
  });
  useEffect(() => (touch ? () => publishCart(null) : undefined), [touch]);
  const products = useCartProducts(lines, hold.held);

  const startFresh = () => {
    cart.startOver();
    setPaid(PAID_START);
    setFailure(null);
    // The next sale starts in the search box.
    focusId(SEARCH_BOX_ID);
  };

  // The save takes the scans held meanwhile through the scanner's own path, declared below.
  const sale = useTillSave({
    kind,
    savedText: till.saved,
    draft: cart.draft,
    invalid: cart.invalid,
    paid,
    receipts,
    hold,
    setFailure,
    startFresh,
    takeScan: (code) => adding.takeScan(code),
  });
  const adding = useTillScans({ cart, setSearch: search.set, setFailure, savingRef: sale.savingRef, held: sale.held });
  const leave = useTillLeaving(() => cart.draft.current.state.lines.length > 0, startFresh);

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
        return void sale.save();
      case "clear":
        return leave.askToClear();
      case "more":
        return cart.step(1);
      case "less":
        return cart.step(-1);
      case "remove":
        return active ? cart.removeLine(active) : undefined;
      case "up":
        return setActive(moveActive(lines, active, -1));
      case "down":
        return setActive(moveActive(lines, active, 1));
      case "print":
        return receipts.printLast();
      case "escape":
        if (isPopupOpen()) return;
        if (search.get()) return search.set("");
        return leave.askToClear();
    }
  };
  useTillKeys(kind, leave.keysFree, run);

  // ---- Drawing ----

  const register = useActiveInView(active, lines.length);
  const cartActs = useCartActs({
    select: setActive,
    remove: cart.removeLine,
    setQty: cart.setQty,
    leaveQty: cart.leaveQty,
    pick: (key, what) => setPicking({ key, what }),
    register,
  });
  const picker = picking ? lines.find((l) => l.key === picking.key) : undefined;

  return (
    <section aria-label={till.title} className="flex h-full min-h-0 flex-col gap-2 p-3">
      <div className="flex min-h-0 flex-1 gap-3">
        <ProductGrid
          categories={setup.categories}
          inCart={products.inCart}
          search={search}
          onPick={adding.gridActs.pick}
          onEnter={adding.gridActs.enter}
        />
        {/* The cart scrolls inside its own box; the totals, the cash and Save stay in view. */}
        <div className="flex w-[26rem] shrink-0 flex-col gap-2 overflow-hidden rounded border border-line bg-panel p-2">
          <SaleHeader
            title={till.title}
            number={number.data ?? setup.number}
            fullLabel={till.fullLabel}
            onFull={() => run("full")}
            walkInId={setup.walkInId}
            model={model}
            change={change}
          />
          {failure && (
            <p role="alert" className="shrink-0 rounded border border-danger px-2 py-1 text-sm text-danger">
              {failure}
            </p>
          )}
          <Cart
            lines={lines}
            amounts={totals.lines}
            active={active}
            stockOf={products.stockOf}
            trackOf={products.trackOf}
            invalid={cart.invalid}
            act={cartActs}
          />
          <TillTotals
            kind={kind}
            model={model}
            taxes={cart.taxes}
            paid={paid}
            onPaid={setPaid}
            change={change}
            markInvalid={(id, bad) => cart.setInvalid((x) => ({ ...x, [id]: bad }))}
            receipts={receipts}
            saving={sale.saving}
            onSave={() => void sale.save()}
          />
        </div>
      </div>
      {!touch && <KeyStrip kind={kind} />}
      {receipts.dialogs}
      {adding.dialogs}
      <LinePickerDialog
        line={picker}
        what={picking?.what ?? null}
        onChange={(line) => {
          const { key: _k, ...rest } = line;
          change((m) => m.updateLine(line.key, rest));
        }}
        onClose={() => setPicking(null)}
      />
      {leave.dialog}
    </section>
  );
}

// The paid switch and the cash received. A total that changed (a line, a discount) may end a
// paid switch the cash turned on.
function usePaidState(total: Money) {
  const [paid, setPaid] = useState<PaidState>(PAID_START);
  useEffect(() => {
    setPaid((p) => settlePaid(p, total, false));
  }, [total]);
  return [paid, setPaid] as const;
}

// The top of the side panel: the till's title and next number with the way to the full
// editor, then the client and the date.
function SaleHeader(p: {
  title: string;
  number: string;
  fullLabel: string;
  onFull: () => void;
  walkInId: string | null;
  model: DraftModel;
  change: (fn: (m: DraftModel) => void) => void;
}) {
  const { model, change } = p;
  return (
    <>
      <header className="flex shrink-0 items-center gap-2">
        <h2 className="min-w-0 flex-1 truncate text-lg font-semibold">
          {p.title} <span className="text-muted">{p.number}</span>
        </h2>
        <button type="button" className="btn" onClick={p.onFull}>
          {p.fullLabel}
        </button>
      </header>
      <div className="grid shrink-0 grid-cols-[minmax(0,1fr)_10rem] items-start gap-2">
        <ClientBox walkInId={p.walkInId} partyId={model.state.partyId} onChange={(id) => change((m) => m.setParty(id))} />
        <DateField
          id={DATE_ID}
          label="Date"
          labelHidden
          value={model.state.issueDate}
          onChange={(iso) => iso && change((m) => m.setIssueDate(iso))}
        />
      </div>
    </>
  );
}

// The strip of the till's keys under it, on a keyboard terminal.
function KeyStrip({ kind }: { kind: TillKind }) {
  return (
    <ul aria-label="Keys" className="flex flex-wrap gap-x-4 gap-y-1 border-t border-line pt-1 text-xs text-muted">
      {stripLabels(kind).map((label) => (
        <li key={label}>{label}</li>
      ))}
    </ul>
  );
}
