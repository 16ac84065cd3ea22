// The product picker: a text box that searches the shop's products as it is typed and
// lists them under it. Only the newest search's answer is shown; the keys move within the
// list, Enter picks, Escape closes the list and goes no further.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MutableRefObject } from "react";
import { formatMoney } from "../../../../data/money";
import { formatQty } from "../../../../data/qty";
import { FIELD_BOX } from "../../../../shell/kit/look";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import type { EditorConfig } from "../editorSession";
import { useEditorReads, type EditorProduct } from "../../queries";
import { ITEM_BOX_ID } from "../bill/billPieces";
import { stockTone, TONE_CLASS } from "./lineText";

export const SEARCH_DELAY_MS = 150;
const LIMIT = 8;

type Filter = "all" | "item" | "service";

export interface ProductPickerProps {
  config: Pick<EditorConfig, "pick" | "priceKey">;
  label: string;
  text: string;
  onText: (text: string) => void;
  onPick: (product: EditorProduct) => void;
  // Enter with no product to pick.
  onEnter: (text: string) => void;
  // Tab or Down in an empty box; false when there is nowhere to go.
  onJump?: () => boolean;
  inputRef?: MutableRefObject<HTMLInputElement | null>;
}

export const priceOf = (product: EditorProduct, key: "buyRate" | "saleRate") => Number(product[key] ?? 0);

export function OwnerMarks({ names }: { names: string[] }) {
  if (names.length === 0) return null;
  return (
    <span className="ml-1 inline-flex gap-1">
      {names.map((name) => (
        <span key={name} className="rounded bg-accent/15 px-1 text-xs text-accent dark:text-blue-300">
          {name}
        </span>
      ))}
    </span>
  );
}

export function ProductPicker(p: ProductPickerProps) {
  const reads = useEditorReads();
  const ownRef = useRef<HTMLInputElement | null>(null);
  const input = p.inputRef ?? ownRef;
  const [filter, setFilter] = useState<Filter>("all");
  const [answer, setAnswer] = useState<{ key: string; rows: EditorProduct[] } | null>(null);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [above, setAbove] = useState(false);
  const seq = useRef(0);
  const listRef = useRef<HTMLDivElement | null>(null);

  const search = p.text.trim();
  const searching = search !== "";
  const key = `${filter}|${search}`;

  const lookUp = (text: string, kind: Filter) =>
    reads.products({
      search: text,
      pick: p.config.pick,
      ...(kind === "all" ? {} : { kind }),
      limit: LIMIT,
    });

  const ask = (text: string, kind: Filter): Promise<EditorProduct[] | null> => {
    const mine = ++seq.current;
    return lookUp(text, kind)
      .then((rows) => {
        if (mine !== seq.current) return null;
        setAnswer({ key: `${kind}|${text}`, rows });
        setHighlight(0);
        return rows;
      })
      // A failed search leaves the list as it was.
      .catch(() => null);
  };

  useEffect(() => {
    if (!searching) {
      setOpen(false);
      return;
    }
    const timer = setTimeout(() => {
      void ask(search, filter).then((rows) => rows && setOpen(true));
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search, filter]);

  const rows = searching && answer ? answer.rows : [];
  const shown = open && searching && answer !== null;

  // The list goes above the box when there is less room below than it needs and more above.
  useLayoutEffect(() => {
    if (!shown || !input.current || !listRef.current) return;
    const box = input.current.getBoundingClientRect();
    const height = listRef.current.offsetHeight;
    const below = window.innerHeight - box.bottom;
    setAbove(below < height && box.top > below);
  }, [shown, rows.length, input]);

  const pick = (product: EditorProduct) => {
    setOpen(false);
    p.onPick(product);
  };

  const onKeyDown = async (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (e.altKey || e.ctrlKey) return;
      if (!searching) {
        if (e.key === "ArrowDown" && p.onJump?.()) e.preventDefault();
        return;
      }
      e.preventDefault();
      if (!shown) {
        setOpen(true);
        return;
      }
      const step = e.key === "ArrowDown" ? 1 : -1;
      setHighlight((h) => (rows.length ? (h + step + rows.length) % rows.length : 0));
      return;
    }
    if (e.key === "Tab" && !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey) {
      if (p.text === "" && p.onJump?.()) e.preventDefault();
      return;
    }
    if (e.key === "Escape") {
      if (shown) {
        e.preventDefault();
        e.stopPropagation();
        setOpen(false);
      }
      return;
    }
    if (e.key !== "Enter" || e.altKey || e.ctrlKey) return;
    e.preventDefault();
    // The list may still show an earlier text's answer (a scanner types faster than the
    // search answers): only a list of this text is picked from.
    const current = answer?.key === key ? answer.rows : null;
    if (shown && current && current[highlight]) {
      pick(current[highlight]);
      return;
    }
    if (!searching) return;
    // Enter's own search answers Enter, whatever search started after it; a search that
    // failed adds nothing and leaves the text in the box.
    let found: EditorProduct[];
    try {
      found = current ?? (await lookUp(search, filter));
    } catch {
      return;
    }
    if (found.length > 0) pick(found[0]);
    else p.onEnter(search);
  };

  const listId = "editor-product-list";
  return (
    <div className="relative">
      <input
        ref={input}
        id={ITEM_BOX_ID}
        aria-label={p.label}
        role="combobox"
        aria-expanded={shown}
        aria-controls={listId}
        aria-autocomplete="list"
        autoComplete="off"
        className={FIELD_BOX}
        placeholder={p.label}
        value={p.text}
        onChange={(e) => p.onText(e.target.value)}
        onKeyDown={(e) => void onKeyDown(e)}
        onBlur={() => setOpen(false)}
      />
      {searching && (
        <div className="mt-1 flex items-center gap-2 text-xs text-muted">
          <span>Show in the search</span>
          <SegmentedChoice
            label="Show in the search"
            size="sm"
            keepFocus
            value={filter}
            onChange={(v) => setFilter(v as Filter)}
            options={[
              { value: "all", label: "All" },
              { value: "item", label: "Items" },
              { value: "service", label: "Services" },
            ]}
          />
        </div>
      )}
      {shown && (
        <div
          ref={listRef}
          id={listId}
          role="listbox"
          aria-label="Products"
          className={`absolute left-0 z-30 min-w-[44rem] w-full rounded-md border border-line bg-panel shadow-lg ${
            above ? "bottom-full mb-1" : "top-full mt-1"
          }`}
        >
          <div className="grid grid-cols-[1fr_8rem_8rem_8rem] gap-2 border-b border-line px-3 py-1 text-xs font-semibold text-muted" aria-hidden="true">
            <span>Item</span>
            <span>Code</span>
            <span className="text-right">Rate</span>
            <span className="text-right">Stock</span>
          </div>
          {rows.length === 0 ? (
            <p className="px-3 py-2 text-sm text-muted">No product matches. Press Enter to keep what you typed.</p>
          ) : (
            rows.map((product, i) => {
              const price = priceOf(product, p.config.priceKey);
              const owners = (product.owners ?? []).filter((o) => o.partnerId !== null && o.available > 0);
              return (
                <div
                  key={product.id}
                  role="option"
                  aria-selected={i === highlight}
                  className={`grid cursor-pointer grid-cols-[1fr_8rem_8rem_8rem] gap-2 px-3 py-1.5 text-sm ${
                    i === highlight ? "bg-accent/15" : ""
                  }`}
                  onMouseDown={(e) => {
                    // The box keeps the focus.
                    e.preventDefault();
                    pick(product);
                  }}
                  onMouseEnter={() => setHighlight(i)}
                >
                  <span className="truncate">
                    {product.name}
                    <OwnerMarks names={owners.map((o) => o.name ?? o.partnerId!)} />
                  </span>
                  <span className="truncate text-muted">{product.code ?? ""}</span>
                  <span className="text-right tabular-nums">{price ? formatMoney(price) : ""}</span>
                  {/* The editor's products carry no minimum stock: the tone marks only what is out. */}
                  <span className={`text-right tabular-nums ${product.inventoryEnabled ? TONE_CLASS[stockTone(product.onHand, 0)] : ""}`}>
                    {product.inventoryEnabled ? `${formatQty(Math.max(0, product.onHand))} ${product.unit ?? ""}`.trim() : ""}
                  </span>
                </div>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}
