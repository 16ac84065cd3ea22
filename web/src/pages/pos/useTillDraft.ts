// The sale on the till: the draft held in memory and drawn again on each change, the active
// line, the quantity boxes marked wrong, and what the till does to the lines: add a product
// or a serial number, set or step a quantity, remove a line, start over.
import { useMemo, useReducer, useRef, useState } from "react";
import type { Quantity } from "../../data/qty";
import { todayIso } from "../../data/dates";
import { DraftModel, lineNote, type DraftLine, type EditorProduct, type OfferedTax, type ProductChoice } from "../documents/public";
import { useCartStock, useCartTracking, type TillSetup } from "./queries";
import { activeAfterRemoval, serialsWithin, stepLine, type TillKind } from "./tillRules";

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

export type TillDraft = ReturnType<typeof useTillDraft>;

export function useTillDraft(kind: TillKind, setup: TillSetup, setFailure: (text: string | null) => void) {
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

  const [active, setActive] = useState<string | null>(null);
  const [invalid, setInvalid] = useState<Record<string, boolean>>({});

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

  // ---- The lines ----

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
      const serials = now ? serialsWithin(now, qty) : null;
      if (now && serials) {
        const { key: _k, ...rest } = now;
        m.updateLine(line.key, { ...rest, ...serials });
      }
    });
  };

  const removeLine = (key: string) => {
    const next = activeAfterRemoval(lines, key);
    change((m) => m.removeLine(key));
    setInvalid(({ [key]: _gone, ...rest }) => rest);
    setActive(next);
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

  // A new, empty sale; the page resets its own parts with it.
  const startOver = () => {
    draft.current = fresh();
    setInvalid({});
    setActive(null);
    redraw();
  };

  return {
    taxes,
    draft,
    model,
    lines,
    change,
    active,
    setActive,
    invalid,
    setInvalid,
    addProduct,
    addUnit,
    leaveQty,
    setQty,
    removeLine,
    step,
    startOver,
  };
}

// What the cart shows of its products: how much of each is on the sale (for the grid), and
// each line's stock and whether it takes serial numbers or batches.
// `held`: the stock is not read again while the sale is being saved (it goes with the cart).
export function useCartProducts(lines: readonly DraftLine[], held = false) {
  const productIds = useMemo(
    () => [...new Set(lines.map((l) => l.productId).filter((id): id is string => !!id))].sort(),
    [lines],
  );
  const stock = useCartStock(productIds, held);
  const tracking = useCartTracking(productIds);
  const inCart = useMemo(() => {
    const out: Record<string, Quantity> = {};
    for (const l of lines) if (l.productId) out[l.productId] = (out[l.productId] ?? 0) + l.qty;
    return out;
  }, [lines]);
  return {
    inCart,
    stockOf: (line: DraftLine) => (line.productId ? stock.data?.[line.productId] : undefined),
    trackOf: (line: DraftLine) => (line.productId ? tracking.data?.[line.productId] : undefined),
  };
}
