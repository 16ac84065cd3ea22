// The lines of the document editor: the item entry bar (picker, free lines, new service),
// the scanner, the lines table with its cells, stock and owner marks, the message bar, and
// the dialogs opened from a line. Everything changes the draft in memory; only look-ups and
// a new service reach the worker.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import type { Quantity } from "../../../../data/qty";
import { useAccess } from "../../../../shell/StaffSession";
import { toasts } from "../../../../shell/toasts";
import { useLineOwners, useLineStock } from "../../queries";
import { useEditorLines } from "../editorSession";
import { LineDialog } from "./LineDialog";
import { stockAfter } from "./lineRules";
import { LinesTable } from "./LinesTable";
import { BUILD_NOTICE } from "./lineText";
import { MessageBar } from "./MessageBar";
import { NewServiceDialog } from "./NewServiceDialog";
import { NoteDialog } from "./NoteDialog";
import { ProductPicker } from "./ProductPicker";
import { useItemEntry, type Message } from "./useItemEntry";
import { useItemLevelSwitch } from "./useItemLevelSwitch";
import { useLineDrag } from "./useLineDrag";
import { useRowActions } from "./useRowActions";
import { useRowChunks } from "./useRowChunks";
import { VariantChooser } from "./VariantChooser";

// Drawn again only when the lines' session changes (see `EditorLinesContext`).
export const LinesPane = memo(function LinesPane() {
  const s = useEditorLines();
  const { config, model } = s;
  const lines = model.state.lines;
  const canProducts = useAccess().allows("products");

  const [message, setMessage] = useState<Message | null>(null);
  const [newService, setNewService] = useState(false);
  const [detailsKey, setDetailsKey] = useState<string | null>(null);
  const [noteKey, setNoteKey] = useState<string | null>(null);
  const [live, setLive] = useState<Record<string, Quantity | null>>({});
  const itemLevel = useItemLevelSwitch();
  const rows = useRowChunks(model);
  const entry = useItemEntry(s, setMessage, canProducts);

  const rowRefs = useRef(new Map<string, HTMLTableRowElement>());
  const qtyRefs = useRef(new Map<string, HTMLInputElement>());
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

  // A newly added line is scrolled into view.
  useEffect(() => {
    if (entry.added) rowRefs.current.get(entry.added)?.scrollIntoView?.({ block: "nearest" });
  }, [entry.added]);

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
      entry.box.current?.focus();
      return;
    }
    if (!rowRefs.current.has(key)) rows.drawAll();
    rowRefs.current.get(key)?.focus();
  };

  const { act, remove } = useRowActions({
    s,
    message,
    setMessage,
    itemLevel,
    drag,
    rowRefs: rowRefs.current,
    qtyRefs: qtyRefs.current,
    focusRow,
    setLive,
    openDetails: setDetailsKey,
    openNote: setNoteKey,
  });

  const detailsLine = lines.find((l) => l.key === detailsKey) ?? null;
  const noteLine = lines.find((l) => l.key === noteKey) ?? null;

  return (
    <section aria-label="Items" className="flex flex-col gap-3">
      {!s.followed && (
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <ProductPicker
              config={config}
              label="Search or scan an item"
              text={entry.text}
              onText={entry.setText}
              onPick={entry.onPick}
              onEnter={entry.onEnter}
              onJump={jump}
              inputRef={entry.box}
            />
            {entry.boxRefusal && entry.text === "" && <p className="mt-1 text-xs font-medium text-danger">{entry.boxRefusal}</p>}
          </div>
          {config.partyKind === "client" && canProducts && !s.readOnly && (
            <button type="button" className="btn" onClick={() => setNewService(true)}>
              New service
            </button>
          )}
        </div>
      )}

      <LinesTable
        config={config}
        lines={lines}
        drawn={rows.drawn}
        totals={model.totals.lines}
        owners={owners.data}
        stock={stock.data}
        after={after}
        live={live}
        lineDiscounts={lineDiscounts}
        itemTaxes={s.figures.itemTaxes}
        drag={drag}
        act={act}
        followed={s.followed}
        change={s.change}
      />

      {message && <MessageBar message={message} onDismiss={() => setMessage(null)} />}

      <VariantChooser
        parent={entry.variantsOf?.parent ?? null}
        priceKey={config.priceKey}
        onChoose={entry.onVariant}
        onClose={entry.closeVariants}
      />
      {newService && (
        <NewServiceDialog
          name={entry.text.trim()}
          onClose={() => setNewService(false)}
          onSaved={(product) => {
            setNewService(false);
            toasts.saved();
            entry.addPicked(product);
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
