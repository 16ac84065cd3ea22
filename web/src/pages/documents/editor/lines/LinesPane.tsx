// The lines of the document editor: the item entry bar (picker, free lines, new service),
// the scanner, the lines table with its cells, stock and owner marks, the message bar, and
// the dialogs opened from a line. Everything changes the draft in memory; only look-ups and
// a new service reach the worker.
import { useRouter } from "@tanstack/react-router";
import { flushSync } from "react-dom";
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { formatMoney, type Money } from "../../../../data/money";
import { formatQty, qtyAmount, type Quantity } from "../../../../data/qty";
import { useScanHandler } from "../../../../shell/kit/useScanHandler";
import { useAccess } from "../../../../shell/StaffSession";
import { toasts } from "../../../../shell/toasts";
import { errorText } from "../../../../strings/messages";
import { netUnitPrice, type DraftLine, type ProductChoice } from "../../model/draftModel";
import { useEditorLines } from "../editorSession";
import { LineDialog } from "./LineDialog";
import { joinMarks, LineRow, type RowActions } from "./LineRow";
import { useEditorReads, useLineOwners, useLineStock, type EditorProduct } from "../../queries";
import { ownerMarks, stockAfter } from "./lineRules";
import {
  BUILD_NOTICE,
  discountShown,
  firstLine,
  QTY_ABOVE_ZERO,
  RATE_HINT,
  stockTone,
  TONE_CLASS,
  TOO_MANY_SERIALS,
} from "./lineText";
import { NewServiceDialog } from "./NewServiceDialog";
import { NoteDialog } from "./NoteDialog";
import { priceOf, ProductPicker } from "./ProductPicker";
import { useItemLevelSwitch } from "./useItemLevelSwitch";
import { useLineDrag } from "./useLineDrag";
import { VariantChooser } from "./VariantChooser";

interface Message {
  text: string;
  tone: "error" | "info";
  action?: { label: string; run: () => void };
}

const TOP = () => 0;

// The draft model's view of a product: no unit or code rather than null ones.
const asChoice = (product: EditorProduct): ProductChoice => ({
  ...product,
  unit: product.unit ?? undefined,
});
const NOTHING_SCANNED = "Nothing was scanned. Close the window that is open, then scan again.";

// A long bill draws the rows of its first screen (a tall window's worth) with the page and
// the rest a chunk at a time after the first paint, so opening it waits for no row below
// the screen. A row asked for before its turn (moving down by keyboard) draws every row.
export const FIRST_ROWS = 40;
export const ROWS_PER_TURN = 40;
const ALL_ROWS = Number.POSITIVE_INFINITY;
// When the next chunk of rows draws: when the page is idle (what the user does comes first),
// and within half a second at the latest; the next turn where there is no idle callback.
// Tests hold the turns back.
export const rowTurns = {
  next: (draw: () => void): (() => void) => {
    if (typeof requestIdleCallback === "function") {
      const idle = requestIdleCallback(draw, { timeout: 500 });
      return () => cancelIdleCallback(idle);
    }
    const turn = setTimeout(draw, 0);
    return () => clearTimeout(turn);
  },
};

const dialogOpen = () => document.querySelector('[role="dialog"],[role="alertdialog"]') !== null;

// Drawn again only when the lines' session changes (see `EditorLinesContext`).
export const LinesPane = memo(function LinesPane() {
  const s = useEditorLines();
  const { config, model } = s;
  const lines = model.state.lines;
  const reads = useEditorReads();
  const router = useRouter({ warn: false });
  const canProducts = useAccess().allows("products");

  const [text, setText] = useState("");
  const [boxRefusal, setBoxRefusal] = useState<string | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [variantsOf, setVariantsOf] = useState<{ parent: EditorProduct; from: "pick" | "scan" } | null>(null);
  const [newService, setNewService] = useState(false);
  const [detailsKey, setDetailsKey] = useState<string | null>(null);
  const [noteKey, setNoteKey] = useState<string | null>(null);
  const [live, setLive] = useState<Record<string, Quantity | null>>({});
  const [added, setAdded] = useState<string | null>(null);
  const itemLevel = useItemLevelSwitch();
  const [drawn, setDrawn] = useState(() => (lines.length > FIRST_ROWS ? FIRST_ROWS : ALL_ROWS));

  const box = useRef<HTMLInputElement | null>(null);
  const rowRefs = useRef(new Map<string, HTMLTableRowElement>());
  const qtyRefs = useRef(new Map<string, HTMLInputElement>());
  const undoIds = useRef<string[]>([]);
  const drag = useLineDrag(
    lines.map((l) => l.key),
    (key) => rowRefs.current.get(key),
    (key, to) => {
      const moved = model.state.lines.find((l) => l.key === key);
      if (moved?.buildId) setMessage({ text: BUILD_NOTICE, tone: "info" });
      s.change((m) => m.moveLineTo(key, to));
      requestAnimationFrame(() => focusRow(key));
    },
  );

  // Undo toasts still open go when the editor closes.
  useEffect(
    () => () => {
      for (const id of undoIds.current) toasts.dismissUndo(id);
    },
    [],
  );

  // The page hears of every change of the item box, in order. Comparing with the page's state
  // instead would read a state one draw old: a scanner types its code into the box and the
  // scanner input puts the old text back before the page has drawn the first change, so the
  // page would be left holding "pending" for a box that is empty.
  const entryPending = text.trim() !== "";
  const reported = useRef(s.page.entryPending);
  useEffect(() => {
    if (reported.current === entryPending) return;
    reported.current = entryPending;
    s.setPage({ entryPending });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entryPending]);

  // The rows not drawn yet follow, one chunk a turn.
  useEffect(() => {
    if (drawn === ALL_ROWS) return;
    return rowTurns.next(() =>
      setDrawn((d) => (d + ROWS_PER_TURN >= model.state.lines.length ? ALL_ROWS : d + ROWS_PER_TURN)),
    );
  }, [drawn, model]);

  // A newly added line is scrolled into view.
  useEffect(() => {
    if (added) rowRefs.current.get(added)?.scrollIntoView?.({ block: "nearest" });
  }, [added]);

  const productIds = useMemo(
    () => [...new Set(lines.map((l) => l.productId).filter((id): id is string => !!id))].sort(),
    [lines],
  );
  const stock = useLineStock(productIds, config.stockColumn);
  const owners = useLineOwners(productIds);
  const onHand = useMemo(() => {
    const out: Record<string, Quantity> = {};
    for (const [id, st] of Object.entries(stock.data ?? {})) if (st.inventoryEnabled) out[id] = st.onHand;
    return out;
  }, [stock.data]);
  const after = stockAfter(lines, onHand, config.stockEffect === "in" ? 1 : -1, live);

  const lineDiscounts = !config.goodsOnly && (config.priceKey === "saleRate" || model.state.discountLevel === "item");
  const taxColumn = s.figures.itemTaxes.length > 0;
  const totals = model.totals.lines;

  const extraFor = (product: EditorProduct, picked: boolean): Partial<DraftLine> => {
    const extra: Partial<DraftLine> = {};
    // A service added to a repair job's bill names the job's technician.
    const tech = s.view.repairJob?.technician;
    if (config.technicians && tech && product.kind === "service") {
      extra.technician = {
        staffId: tech.staffId,
        name: tech.name,
        commission: product.commissionBp > 0 ? { kind: "percent", value: product.commissionBp } : null,
      };
    }
    if (picked && config.owners) extra.partnerId = product.inventoryEnabled ? product.ownerPartnerId : null;
    return extra;
  };

  const addPicked = (product: EditorProduct) => {
    let key = "";
    s.change((m) => {
      const price = priceOf(product, config.priceKey);
      key = m.addLine(
        {
          productId: product.id,
          description: product.name,
          ...(product.unit ? { unit: product.unit } : {}),
          ...(product.code ? { code: product.code } : {}),
          ...(product.kind === "service" ? { service: true } : {}),
          qty: 1000,
          rate: price,
          listRate: price,
          ...extraFor(product, true),
        },
        TOP,
      );
    });
    setAdded(key);
    setText("");
    setBoxRefusal(null);
    setMessage(null);
    box.current?.focus();
  };

  const onPick = (product: EditorProduct) => {
    if (product.variantParent) setVariantsOf({ parent: product, from: "pick" });
    else addPicked(product);
  };

  const addScanned = (product: EditorProduct) => {
    s.change((m) => m.addProduct(asChoice(product), config.priceKey, TOP, extraFor(product, false)));
    setMessage(null);
  };

  const use = config.partyKind === "supplier" ? "buy" : config.serialMode === "pick" ? "sell" : "deliver";

  useScanHandler(
    (code) => {
      if (dialogOpen()) {
        toasts.info(NOTHING_SCANNED);
        return;
      }
      void reads
        .scan(code, use)
        .then((answer) => {
          if (answer.kind === "empty") return;
          setMessage(null);
          switch (answer.kind) {
            case "unknown":
              setMessage({
                text: `No Product found with the Barcode ${answer.code ?? code}`,
                tone: "error",
                ...(canProducts
                  ? {
                      action: {
                        label: "Add Product",
                        run: () =>
                          void router?.navigate({ to: "/products/new", search: { barcode: code } } as never),
                      },
                    }
                  : {}),
              });
              return;
            case "variants":
              setVariantsOf({ parent: answer.parent, from: "scan" });
              return;
            case "refuse":
              setMessage({ text: answer.text, tone: "error" });
              return;
            case "ambiguous":
              if (answer.search) {
                setText(answer.search);
                box.current?.focus();
              }
              setMessage({ text: answer.text, tone: "error" });
              return;
            case "unit": {
              const taken = model.state.lines.some((l) => l.serialIds?.includes(answer.unit.id));
              if (taken) {
                setMessage({ text: `Serial number ${answer.unit.serial} is already on the bill.`, tone: "error" });
                return;
              }
              s.change((m) => m.addSerial(asChoice(answer.product), config.priceKey, answer.unit, TOP, extraFor(answer.product, false)));
              return;
            }
            default:
              addScanned(answer.product);
          }
        })
        .catch((failure: unknown) => setMessage({ text: errorText(failure), tone: "error" }));
    },
    !s.readOnly,
    { anywhere: true },
  );

  const onVariant = (variant: EditorProduct) => {
    const from = variantsOf?.from;
    setVariantsOf(null);
    if (from === "pick") {
      addPicked(variant);
      return;
    }
    if (use === "buy" && variant.kind === "service" && !variant.inventoryEnabled) {
      setMessage({ text: errorText({ code: "document.service_not_bought" }), tone: "error" });
      return;
    }
    addScanned(variant);
  };

  const onEnter = (typed: string) => {
    let key = "";
    s.change((m) => {
      key = m.addLine({ description: typed.trim(), qty: 1000, rate: 0 }, TOP);
    });
    setAdded(key);
    setText("");
    setMessage(null);
  };

  const jump = () => {
    const first = lines[0];
    const input = first && qtyRefs.current.get(first.key);
    if (!input) return false;
    input.focus();
    input.select();
    return true;
  };

  const focusRow = (key: string | undefined) => {
    if (!key) {
      box.current?.focus();
      return;
    }
    if (!rowRefs.current.has(key) && drawn !== ALL_ROWS) flushSync(() => setDrawn(ALL_ROWS));
    rowRefs.current.get(key)?.focus();
  };

  const remove = (line: DraftLine) => {
    if (line.buildId) setMessage({ text: BUILD_NOTICE, tone: "info" });
    const at = model.state.lines.findIndex((l) => l.key === line.key);
    s.change((m) => m.removeLine(line.key));
    const id = toasts.undo(`Removed ${firstLine(line)}`, () => s.change((m) => m.restoreLine(line, at)));
    undoIds.current = [...undoIds.current.filter((u) => u !== id), id];
  };

  const move = (line: DraftLine, step: -1 | 1) => {
    if (line.buildId) setMessage({ text: BUILD_NOTICE, tone: "info" });
    s.change((m) => m.moveLine(line.key, step));
    requestAnimationFrame(() => focusRow(line.key));
  };

  const commitQty = (line: DraftLine, qty: Quantity | null) => {
    if (qty === null || qty <= 0) {
      setMessage({ text: QTY_ABOVE_ZERO, tone: "error" });
      return;
    }
    if (Math.max(line.serialIds?.length ?? 0, line.serialNames?.length ?? 0) > Math.floor(qty / 1000)) {
      setMessage({ text: TOO_MANY_SERIALS, tone: "error" });
      return;
    }
    s.change((m) => m.setLineQty(line.key, qty));
    setMessage(null);
  };

  const commitRate = (line: DraftLine, price: Money) => {
    const list = line.listRate ?? line.rate;
    if (line.productId && price < list) {
      itemLevel.ask(() => s.change((m) => m.setLinePrice(line.key, price)));
    } else {
      s.change((m) => m.setLinePrice(line.key, price));
    }
  };

  const onRowKey = (e: KeyboardEvent<HTMLTableRowElement>, line: DraftLine, index: number) => {
    if (e.target !== e.currentTarget) return;
    if (e.altKey && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
      e.preventDefault();
      move(line, e.key === "ArrowUp" ? -1 : 1);
      return;
    }
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === "ArrowUp") {
      e.preventDefault();
      focusRow(index === 0 ? undefined : lines[index - 1].key);
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      focusRow(lines[index + 1]?.key);
    } else if (e.key === "Enter" || e.key === "F2") {
      e.preventDefault();
      setDetailsKey(line.key);
    } else if (e.key === "Delete") {
      e.preventDefault();
      const next = lines.length === 1 ? undefined : (lines[index + 1] ?? lines[index - 1]).key;
      remove(line);
      requestAnimationFrame(() => focusRow(next));
    }
  };

  const onRowClick = (e: MouseEvent<HTMLTableRowElement>, line: DraftLine) => {
    const target = e.target as HTMLElement;
    if (target.closest("input,button,a,select,textarea") || drag.justDragged.current) return;
    setNoteKey(line.key);
  };

  // The rows' handlers, always the latest: the rows themselves draw only when they change.
  const act = useRef<RowActions | null>(null);
  act.current = {
    rowKey: onRowKey,
    rowClick: onRowClick,
    rowRef: (key, el) => {
      if (el) rowRefs.current.set(key, el);
      else rowRefs.current.delete(key);
    },
    qtyRef: (key, el) => {
      if (el) qtyRefs.current.set(key, el);
      else qtyRefs.current.delete(key);
    },
    live: (key, qty) => setLive((l) => ({ ...l, [key]: qty })),
    commitQty,
    commitRate,
    rateBad: (key, bad) => {
      if (bad) rateBad.current.add(key);
      else rateBad.current.delete(key);
      if (bad) setMessage({ text: RATE_HINT, tone: "error" });
      else if (message?.text === RATE_HINT) setMessage(null);
    },
    commitDiscount: (line, discount) => itemLevel.ask(() => s.change((m) => m.setLineDiscount(line.key, discount))),
    focusRow,
    remove,
    move,
    grip: drag.grip,
  };

  const detailsLine = lines.find((l) => l.key === detailsKey) ?? null;
  const noteLine = lines.find((l) => l.key === noteKey) ?? null;
  const rateBad = useRef(new Set<string>());

  return (
    <section aria-label="Items" className="flex flex-col gap-3">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <ProductPicker
            config={config}
            label="Search or scan an item"
            text={text}
            onText={setText}
            onPick={onPick}
            onEnter={onEnter}
            onJump={jump}
            inputRef={box}
          />
          {boxRefusal && text === "" && <p className="mt-1 text-xs font-medium text-danger">{boxRefusal}</p>}
        </div>
        {config.partyKind === "client" && canProducts && !s.readOnly && (
          <button type="button" className="btn" onClick={() => setNewService(true)}>
            New service
          </button>
        )}
      </div>

      {/* The table paints as a layer of its own (paint containment, its own stacking context),
          so a change elsewhere on the page, such as a total being typed, leaves its paint be. */}
      <div className="relative z-0 overflow-x-auto rounded-md border border-line [contain:paint]">
        <table className="w-full text-sm" aria-label="Lines">
          <thead className="text-left text-xs text-muted">
            <tr className="border-b border-line">
              <th className="w-8 px-2 py-1.5">#</th>
              <th className="px-2 py-1.5">Item</th>
              {config.stockColumn && <th className="px-2 py-1.5 text-right">Stock</th>}
              <th className="px-2 py-1.5">Qty</th>
              <th className="px-2 py-1.5">Rate</th>
              {lineDiscounts && <th className="px-2 py-1.5">Disc.</th>}
              {taxColumn && <th className="px-2 py-1.5">Tax</th>}
              <th className="px-2 py-1.5 text-right">Amount</th>
              <th className="px-2 py-1.5">
                <span className="sr-only">Line actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {(drawn < lines.length ? lines.slice(0, drawn) : lines).map((line, index) => {
              const name = firstLine(line);
              const figures = totals[index];
              const net = figures ? figures.amount - figures.discount : 0;
              const list = line.listRate;
              const struck = !!line.productId && list !== undefined && net < qtyAmount(list, line.qty);
              const lots = line.productId ? owners.data?.[line.productId] : undefined;
              const marks =
                lots && !line.service && line.qty > 0 ? ownerMarks(lots, live[line.key] ?? line.qty, config.priceKey === "buyRate") : [];
              const st = line.productId ? stock.data?.[line.productId] : undefined;
              const left = line.productId ? after[line.productId] : undefined;
              const notes = [line.code, ...lineNoteLines(line), ...(line.serialNames ?? [])].filter(Boolean);
              return (
                <LineRow
                  key={line.key}
                  act={act}
                  line={line}
                  index={index}
                  name={name}
                  notes={notes.join(" | ")}
                  net={net}
                  struck={struck}
                  marks={joinMarks(marks)}
                  stockColumn={config.stockColumn}
                  stockText={left !== undefined && st ? `${formatQty(left)} ${st.unit ?? ""}`.trim() : ""}
                  stockClass={left !== undefined && st ? TONE_CLASS[stockTone(left, st.minStock)] : ""}
                  discountCell={lineDiscounts ? config.priceKey === "saleRate" : null}
                  taxNames={
                    taxColumn
                      ? s.figures.itemTaxes
                          .filter((t) => line.taxIds.includes(t.id))
                          .map((t) => t.name)
                          .join(", ")
                      : null
                  }
                  dragStyle={drag.rowStyle(index)}
                  markBefore={drag.markBefore(index)}
                  markAfter={drag.markAfterLast && index === lines.length - 1}
                />
              );
            })}
          </tbody>
        </table>
        {lines.length === 0 && <p className="px-2 py-6 text-center text-sm text-muted">No items yet. Add the first item.</p>}
      </div>

      {message && (
        <div
          className={`flex items-center gap-2 rounded-md border px-3 py-2 text-sm ${
            message.tone === "error" ? "border-danger text-danger" : "border-line"
          }`}
        >
          <span role={message.tone === "error" ? "alert" : "status"} className="flex-1">
            {message.text}
          </span>
          {message.action && (
            <button type="button" className="btn" onClick={message.action.run}>
              {message.action.label}
            </button>
          )}
          <button type="button" className="btn" onClick={() => setMessage(null)}>
            Dismiss
          </button>
        </div>
      )}

      <VariantChooser
        parent={variantsOf?.parent ?? null}
        priceKey={config.priceKey}
        onChoose={onVariant}
        onClose={() => setVariantsOf(null)}
      />
      {newService && (
        <NewServiceDialog
          name={text.trim()}
          onClose={() => setNewService(false)}
          onSaved={(product) => {
            setNewService(false);
            toasts.saved();
            addPicked(product);
          }}
        />
      )}
      {noteLine && (
        <NoteDialog
          line={noteLine}
          onClose={() => setNoteKey(null)}
          onDetails={() => {
            setNoteKey(null);
            setDetailsKey(noteLine.key);
          }}
        />
      )}
      {detailsLine && (
        <LineDialog line={detailsLine} itemLevel={itemLevel} onClose={() => setDetailsKey(null)} onRemove={() => remove(detailsLine)} />
      )}
      {itemLevel.dialog}
    </section>
  );
});

function lineNoteLines(line: DraftLine): string[] {
  const note = line.part ? (line.part.note ?? "") : line.description.split("\n").slice(1).join("\n");
  return note
    .split("\n")
    .map((t) => t.trim())
    .filter(Boolean);
}
