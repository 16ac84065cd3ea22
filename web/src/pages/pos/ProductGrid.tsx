// The till's product grid: the search box (Enter adds the one product a typed code or name
// finds), the category chips ("All" first, then "Uncategorised", the rest in a "More" menu
// when they do not fit), and the products as cards or as a table, the
// view and the cards per row kept per PC. Pages load while the list scrolls.
import { memo, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { formatMoney } from "../../data/money";
import { formatQty, type Quantity } from "../../data/qty";
import { pageStorage } from "../../services/pageStorage";
import { FIELD_BOX } from "../../shell/kit/look";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { useGridProducts, type GridProduct } from "./queries";

export const VIEW_KEY = "vorn-pos:till-view";
export const COLUMNS_KEY = "vorn-pos:till-columns";
export const SEARCH_BOX_ID = "till-search";
const SEARCH_WAIT_MS = 200;
const CHIPS_SHOWN = 6;
const UNCATEGORISED = "";
// Not an id a category can have: ids are letters, digits, "_" and "-".
const ALL = "*";

export type GridView = "cards" | "table";

export function readView(): GridView {
  return pageStorage.getItem(VIEW_KEY) === "table" ? "table" : "cards";
}

export function readColumns(): 3 | 4 | 5 | 6 {
  const n = Number(pageStorage.getItem(COLUMNS_KEY));
  return n === 3 || n === 5 || n === 6 ? n : 4;
}

const COLUMN_CLASS = { 3: "grid-cols-3", 4: "grid-cols-4", 5: "grid-cols-5", 6: "grid-cols-6" } as const;

function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]!.toUpperCase())
    .join("");
}

function stockTone(p: GridProduct): { text: string; className: string } | null {
  if (!p.inventoryEnabled) return null;
  const className = p.onHand <= 0 ? "text-red-600" : p.onHand <= p.minStock ? "text-amber-600" : "text-muted";
  return { text: `Stock ${formatQty(p.onHand)}`, className };
}

/** The text of the search box, held outside the till's drawing: a key typed into the box
 * (a scanner types a dozen a scan) draws the box again, not the till around it. */
export interface SearchText {
  get(): string;
  set(text: string): void;
  subscribe(listener: () => void): () => void;
}

export function createSearchText(): SearchText {
  let text = "";
  const listeners = new Set<() => void>();
  return {
    get: () => text,
    set(next) {
      if (next === text) return;
      text = next;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// Drawn again only when its own inputs change, not on every key typed elsewhere on the till.
export const ProductGrid = memo(function ProductGrid(p: {
  categories: { id: string; name: string }[];
  inCart: Record<string, Quantity>;
  onPick: (product: GridProduct) => void;
  search: SearchText;
  // Enter in the search box, with the text typed.
  onEnter?: (text: string) => void;
}) {
  const search = useSyncExternalStore(p.search.subscribe, p.search.get);
  const [view, setView] = useState<GridView>(readView);
  const [columns, setColumns] = useState(readColumns);
  const [category, setCategory] = useState<string>(ALL);
  const [asked, setAsked] = useState(search.trim());
  const [moreOpen, setMoreOpen] = useState(false);

  // The search waits for a pause in typing; emptied, it clears at once.
  useEffect(() => {
    const text = search.trim();
    if (text === "") {
      setAsked("");
      return;
    }
    const timer = setTimeout(() => setAsked(text), SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [search]);

  const products = useGridProducts(asked, asked || category === ALL ? null : category || null, !asked && category === ALL);
  const rows = useMemo(() => products.data?.pages.flatMap((page) => page.rows) ?? [], [products.data]);
  const end = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const el = end.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const watch = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting) && products.hasNextPage && !products.isFetchingNextPage) {
        void products.fetchNextPage();
      }
    });
    watch.observe(el);
    return () => watch.disconnect();
  }, [products]);

  const chips = [{ id: ALL, name: "All" }, { id: UNCATEGORISED, name: "Uncategorised" }, ...p.categories];
  // The chosen chip always shows, even when it sits in the "More" menu.
  const shown = chips.slice(0, CHIPS_SHOWN);
  const rest = chips.slice(CHIPS_SHOWN);
  const chosenHidden = rest.find((c) => c.id === category);
  if (chosenHidden) shown.push(chosenHidden);

  const chooseView = (next: GridView) => {
    setView(next);
    void pageStorage.setItem(VIEW_KEY, next);
  };
  const chooseColumns = (next: 3 | 4 | 5 | 6) => {
    setColumns(next);
    void pageStorage.setItem(COLUMNS_KEY, String(next));
  };

  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-2">
      <div className="flex items-center gap-2">
        <input
          id={SEARCH_BOX_ID}
          type="search"
          aria-label="Search products"
          placeholder="Search products (F2)"
          className={`${FIELD_BOX} flex-1`}
          value={search}
          onChange={(e) => p.search.set(e.target.value)}
          onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
            if (e.key !== "Enter" || e.altKey || e.ctrlKey || e.metaKey || e.nativeEvent.isComposing) return;
            const text = e.currentTarget.value.trim();
            if (!text || !p.onEnter) return;
            e.preventDefault();
            p.onEnter(text);
          }}
        />
        <SegmentedChoice
          label="View"
          size="sm"
          keepFocus
          options={[
            { value: "cards", label: "Cards" },
            { value: "table", label: "Table" },
          ]}
          value={view}
          onChange={(v) => chooseView(v as GridView)}
        />
        {view === "cards" && (
          <SegmentedChoice
            label="Cards per row"
            size="sm"
            square
            keepFocus
            options={[3, 4, 5, 6].map((n) => ({ value: String(n), label: String(n) }))}
            value={String(columns)}
            onChange={(v) => chooseColumns(Number(v) as 3 | 4 | 5 | 6)}
          />
        )}
      </div>
      {!asked && (
        <div role="group" aria-label="Categories" className="flex flex-wrap items-center gap-1">
          {shown.map((c) => (
            <button
              key={c.id || "none"}
              type="button"
              aria-pressed={category === c.id}
              className={`rounded-full border px-3 py-1 text-sm ${category === c.id ? "border-accent bg-accent text-on-accent" : "border-line"}`}
              onClick={() => setCategory(c.id)}
            >
              {c.name}
            </button>
          ))}
          {rest.length > 0 && (
            <div className="relative">
              <button type="button" className="rounded-full border border-line px-3 py-1 text-sm" aria-haspopup="menu" aria-expanded={moreOpen} onClick={() => setMoreOpen((o) => !o)}>
                More
              </button>
              {moreOpen && (
                <ul role="menu" className="absolute z-10 mt-1 max-h-64 overflow-auto rounded border border-line bg-panel shadow">
                  {rest.map((c) => (
                    <li key={c.id} role="none">
                      <button
                        type="button"
                        role="menuitem"
                        className="block w-full whitespace-nowrap px-3 py-1 text-left text-sm hover:bg-field-off"
                        onClick={() => {
                          setCategory(c.id);
                          setMoreOpen(false);
                        }}
                      >
                        {c.name}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-auto" aria-label="Products" role="region">
        <ProductList rows={rows} view={view} columns={columns} inCart={p.inCart} onPick={p.onPick} />
        {rows.length === 0 && !products.isFetching && <p className="p-4 text-center text-muted">No products</p>}
        <div ref={end} />
      </div>
    </div>
  );
});

// The products found, as cards or as a table: drawn again when the rows, the view or the cart
// change, not with each key typed into the search box; a scan redraws only the card whose
// count in the cart changed.
const ProductList = memo(function ProductList(p: {
  rows: GridProduct[];
  view: GridView;
  columns: 3 | 4 | 5 | 6;
  inCart: Record<string, Quantity>;
  onPick: (product: GridProduct) => void;
}) {
  const { rows } = p;
  if (p.view === "cards") {
    return (
      <ul className={`grid gap-2 ${COLUMN_CLASS[p.columns]}`}>
        {rows.map((product) => (
          <ProductCard key={product.id} product={product} count={p.inCart[product.id]} onPick={p.onPick} />
        ))}
      </ul>
    );
  }
  return (
    <table className="w-full table-fixed text-sm">
      <thead>
        <tr className="text-left">
          <th className="w-2/5 px-2 py-1">Item</th>
          <th className="px-2 py-1">Code</th>
          <th className="px-2 py-1">Category</th>
          <th className="px-2 py-1 text-right">Rate</th>
          <th className="px-2 py-1 text-right">Stock</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((product) => {
          const tone = stockTone(product);
          return (
            <tr key={product.id} className="cursor-pointer border-t border-line hover:bg-field-off" onClick={() => p.onPick(product)}>
              <td className="truncate px-2 py-1">
                <button type="button" className="truncate text-left" onClick={(e) => (e.stopPropagation(), p.onPick(product))}>
                  {product.name}
                </button>
              </td>
              <td className="truncate px-2 py-1">{product.code ?? ""}</td>
              <td className="truncate px-2 py-1">{product.categoryName ?? ""}</td>
              <td className="px-2 py-1 text-right tabular-nums">{formatMoney(product.saleRate)}</td>
              <td className={`px-2 py-1 text-right tabular-nums ${tone?.className ?? ""}`}>{tone ? formatQty(product.onHand) : ""}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
});

const ProductCard = memo(function ProductCard(p: { product: GridProduct; count: Quantity | undefined; onPick: (product: GridProduct) => void }) {
  const { product, count } = p;
  const tone = stockTone(product);
  return (
    <li>
      <button
        type="button"
        className="relative flex h-full w-full flex-col items-center gap-1 rounded border border-line p-2 text-center hover:bg-field-off"
        onClick={() => p.onPick(product)}
      >
        {count ? (
          <span aria-label={`${formatQty(count)} in the cart`} className="absolute right-1 top-1 rounded-full bg-accent px-1.5 text-xs text-on-accent">
            {formatQty(count)}
          </span>
        ) : null}
        <span aria-hidden className="flex h-10 w-10 items-center justify-center rounded-full bg-field-off text-sm font-semibold">
          {initials(product.name)}
        </span>
        <span className="line-clamp-2 break-words text-sm font-medium">{product.name}</span>
        <span className="text-sm tabular-nums">{formatMoney(product.saleRate)}</span>
        {tone && <span className={`text-xs ${tone.className}`}>{tone.text}</span>}
      </button>
    </li>
  );
});
