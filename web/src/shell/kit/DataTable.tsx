// The one table of every list: only the rows in view (plus 10 either side) are drawn, the
// header stays on top, the next page is asked for as the end comes near, and one active
// row follows the keyboard and the mouse.
import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown, ArrowUp } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { CellText } from "./CellText";
import { columnMinRem, nextSort, pageRows, sortRows, wantsMore, type Sort } from "./tableSort";

export interface Column<R> {
  id: string;
  header: string;
  text: (row: R) => string;
  cell?: (row: R) => ReactNode;
  sortValue?: (row: R) => unknown;
  sortable?: boolean;
  align?: "end";
  width?: number;
  grow?: boolean;
  footer?: ReactNode;
}

export interface RowMenuItem {
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  run: () => void;
}

export interface DataTableProps<R> {
  label: string;
  rows: R[];
  columns: Column<R>[];
  rowKey: (row: R) => string;
  onOpen?: (row: R) => void;
  rowMenu?: (row: R) => RowMenuItem[];
  sort?: Sort | null;
  onSortChange?: (sort: Sort | null) => void;
  onEndReached?: () => void;
  loadingMore?: boolean;
  showFooter?: boolean;
  empty?: ReactNode;
  // A row to bring into view and make active (a scan jumping to it); a new object each
  // time, so the same row can be revealed again.
  reveal?: { key: string } | null;
}

const ROW_REM = 2.25;

export function DataTable<R>(p: DataTableProps<R>) {
  const scroller = useRef<HTMLDivElement>(null);
  const [localSort, setLocalSort] = useState<Sort | null>(null);
  const [active, setActive] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; items: RowMenuItem[] } | null>(null);
  const askedAt = useRef<number | null>(null);
  const serverSorted = p.onSortChange !== undefined;
  const sort = serverSorted ? (p.sort ?? null) : localSort;

  const rows = useMemo(() => {
    if (serverSorted) return p.rows;
    const byId = new Map(p.columns.map((c) => [c.id, c]));
    return sortRows(p.rows, sort, (row, id) => {
      const c = byId.get(id)!;
      return c.sortValue ? c.sortValue(row) : c.text(row);
    });
  }, [p.rows, p.columns, sort, serverSorted]);

  const rowPx = () => ROW_REM * parseFloat(getComputedStyle(document.documentElement).fontSize || "16");
  const virtual = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: rowPx,
    overscan: 10,
  });
  const items = virtual.getVirtualItems();
  const lastDrawn = items.length ? items[items.length - 1].index : -1;

  useEffect(() => {
    if (!p.onEndReached) return;
    if (wantsMore(lastDrawn, rows.length, !!p.loadingMore, askedAt.current)) {
      askedAt.current = rows.length;
      p.onEndReached();
    }
  }, [lastDrawn, rows.length, p.loadingMore, p.onEndReached]);

  // Every row is a grid of the same tracks, which no cell's content can widen: a column is
  // as wide as its header and figures need, or its pixel width; growing columns share what
  // is left. The table is at least as wide as its columns and scrolls sideways.
  const bases = p.columns.map((c) => {
    const longest = c.align === "end" ? Math.max(0, ...rows.slice(0, 200).map((r) => c.text(r).length)) : 0;
    const rem = columnMinRem(c.header, !!c.sortable, c.align === "end", longest);
    return `max(${rem}rem, ${c.width ?? 0}px)`;
  });
  const tracks = p.columns.map((c, i) => (c.grow ? `minmax(${bases[i]}, 1fr)` : bases[i]));
  const grid = { display: "grid", gridTemplateColumns: tracks.join(" ") } as const;
  const tableWidth = `calc(${bases.join(" + ")})`;

  const moveTo = (index: number) => {
    const next = Math.max(0, Math.min(rows.length - 1, index));
    setActive(next);
    virtual.scrollToIndex(next, { align: "auto" });
  };
  useEffect(() => {
    if (!p.reveal) return;
    const index = rows.findIndex((r) => p.rowKey(r) === p.reveal!.key);
    if (index >= 0) moveTo(index);
  }, [p.reveal]);
  const openMenu = (index: number, x: number, y: number) => {
    if (!p.rowMenu || !rows[index]) return;
    setActive(index);
    setMenu({ x, y, items: p.rowMenu(rows[index]) });
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    const menuKey = e.key === "ContextMenu" || (e.shiftKey && e.key === "F10");
    if (!menuKey && (e.ctrlKey || e.altKey || e.metaKey)) return;
    const body = (scroller.current?.clientHeight ?? 0) - rowPx() * (p.showFooter ? 2 : 1);
    const step = pageRows(body, rowPx());
    const moves: Record<string, number> = {
      ArrowDown: active + 1,
      ArrowUp: active - 1,
      PageDown: active + step,
      PageUp: active - step,
      Home: 0,
      End: rows.length - 1,
    };
    if (e.key in moves) {
      e.preventDefault();
      moveTo(moves[e.key]);
    } else if (e.key === "Enter" && rows[active]) {
      e.preventDefault();
      p.onOpen?.(rows[active]);
    } else if (menuKey && p.rowMenu) {
      e.preventDefault();
      const box = scroller.current!.getBoundingClientRect();
      const top = (virtual.measurementsCache[active]?.end ?? 0) + rowPx() - scroller.current!.scrollTop;
      openMenu(active, box.left + 24, box.top + top);
    }
  };

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      <div
        ref={scroller}
        role="grid"
        aria-label={p.label}
        aria-rowcount={rows.length + 1}
        tabIndex={0}
        onKeyDown={onKeyDown}
        className="min-h-0 flex-1 overflow-auto outline-none"
      >
        <div role="row" style={{ ...grid, minWidth: tableWidth }} className="sticky top-0 z-10 border-b border-line bg-panel font-medium">
          {p.columns.map((c) => (
            <div
              key={c.id}
              role="columnheader"
              aria-sort={sort?.id === c.id ? (sort.desc ? "descending" : "ascending") : undefined}
              className={`truncate px-2 py-2 ${c.align === "end" ? "text-right" : ""}`}
            >
              {c.sortable ? (
                <button
                  type="button"
                  className="inline-flex items-center gap-1"
                  onClick={() => {
                    const next = nextSort(sort, c.id);
                    if (serverSorted) p.onSortChange!(next);
                    else setLocalSort(next);
                  }}
                >
                  {c.header}
                  {sort?.id === c.id &&
                    (sort.desc ? <ArrowDown aria-hidden className="size-3" /> : <ArrowUp aria-hidden className="size-3" />)}
                </button>
              ) : (
                c.header
              )}
            </div>
          ))}
        </div>
        {rows.length === 0 && p.empty ? (
          <div className="flex flex-1 items-center justify-center p-8">{p.empty}</div>
        ) : (
          <div style={{ height: virtual.getTotalSize(), position: "relative", minWidth: tableWidth }}>
            {items.map((item) => {
              const row = rows[item.index];
              return (
                <div
                  key={p.rowKey(row)}
                  role="row"
                  aria-rowindex={item.index + 2}
                  aria-selected={item.index === active}
                  data-index={item.index}
                  style={{ ...grid, position: "absolute", top: 0, left: 0, right: 0, height: `${ROW_REM}rem`, transform: `translateY(${item.start}px)` }}
                  className={`items-center border-b border-line ${item.index === active ? "bg-accent/10" : ""}`}
                  onClick={() => setActive(item.index)}
                  onDoubleClick={() => p.onOpen?.(row)}
                  onContextMenu={(e) => {
                    if (!p.rowMenu) return;
                    e.preventDefault();
                    openMenu(item.index, e.clientX, e.clientY);
                  }}
                >
                  {p.columns.map((c) => (
                    <CellText
                      key={c.id}
                      role="gridcell"
                      text={c.text(row)}
                      className={`px-2 ${c.align === "end" ? "text-right tabular-nums" : ""}`}
                    >
                      {c.cell ? c.cell(row) : c.text(row)}
                    </CellText>
                  ))}
                </div>
              );
            })}
          </div>
        )}
        {p.showFooter && (
          <div role="row" style={{ ...grid, minWidth: tableWidth }} className="sticky bottom-0 z-10 border-t border-line bg-panel font-medium">
            {p.columns.map((c) => (
              <div
                key={c.id}
                role="gridcell"
                className={`truncate px-2 py-2 ${c.align === "end" ? "text-right tabular-nums" : ""}`}
              >
                {c.footer}
              </div>
            ))}
          </div>
        )}
      </div>
      {p.loadingMore && <div className="absolute bottom-0 h-0.5 w-full animate-pulse bg-accent" />}
      {menu && (
        <ul
          role="menu"
          aria-label={p.label}
          className="fixed z-50 min-w-40 rounded border border-line bg-panel py-1 shadow-lg"
          style={{ left: menu.x, top: menu.y }}
          onKeyDown={(e) => e.key === "Escape" && (setMenu(null), scroller.current?.focus())}
        >
          {menu.items.map((item) => (
            <li key={item.label} role="none">
              <button
                type="button"
                role="menuitem"
                disabled={item.disabled}
                className={`w-full px-3 py-1.5 text-left hover:bg-black/5 ${item.danger ? "text-red-600" : ""}`}
                onClick={() => {
                  setMenu(null);
                  scroller.current?.focus();
                  item.run();
                }}
              >
                {item.icon}
                {item.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
