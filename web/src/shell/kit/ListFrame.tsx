// The frame of every list screen: a toolbar (search, time filter, filters, extra buttons
// and the "new" button), the body (the load error, else the empty box, else the page's
// table) and a totals strip. Ctrl+F focuses the search and Ctrl+N runs the new action,
// also while typing.
import { Plus } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { useAppKey } from "../useShortcut";
import { EmptyBox, LoadError } from "./listPieces";
import { SearchField } from "./TextField";

export interface ListFrameProps {
  title: string;
  search?: string;
  onSearch?: (text: string) => void;
  searchPlaceholder?: string;
  // The search box's width, for a placeholder longer than the usual one.
  searchClassName?: string;
  filters?: ReactNode;
  timeFilter?: ReactNode;
  totals?: [string, string][];
  toolbarEnd?: ReactNode;
  onNew?: () => void;
  newLabel?: string;
  empty?: { title: string; text?: string } | null;
  error?: { error: unknown; retry?: () => void } | null;
  children?: ReactNode;
}

export function ListFrame(p: ListFrameProps) {
  const searchField = useRef<HTMLInputElement>(null);
  useAppKey(
    "Ctrl+F",
    () => {
      searchField.current?.focus();
      searchField.current?.select();
    },
    { inFields: true, enabled: p.onSearch !== undefined },
  );
  useAppKey("Ctrl+N", () => p.onNew?.(), { inFields: true, enabled: p.onNew !== undefined });

  let body: ReactNode = p.children;
  if (p.error) body = <LoadError error={p.error.error} onRetry={p.error.retry} />;
  else if (p.empty) body = <EmptyBox title={p.empty.title} text={p.empty.text} />;

  return (
    <section aria-label={p.title} className="flex min-h-0 flex-1 flex-col">
      <div role="toolbar" aria-label={p.title} className="flex flex-wrap items-center gap-2 p-2">
        {p.onSearch && (
          <SearchField
            className={p.searchClassName ?? "w-64"}
            inputRef={searchField}
            label={p.searchPlaceholder ?? "Search"}
            placeholder={p.searchPlaceholder}
            value={p.search ?? ""}
            onChange={(text) => p.onSearch!(text)}
          />
        )}
        {p.timeFilter}
        {p.filters}
        <span className="ml-auto flex items-center gap-2">
          {p.toolbarEnd}
          {p.onNew && (
            <button type="button" className="btn-primary inline-flex items-center gap-1" onClick={p.onNew}>
              <Plus aria-hidden className="size-4" />
              {p.newLabel ?? "New"}
            </button>
          )}
        </span>
      </div>
      <div className="flex min-h-0 flex-1 flex-col">{body}</div>
      {p.totals && p.totals.length > 0 && (
        <dl className="flex flex-wrap gap-4 border-t border-line px-3 py-2">
          {p.totals.map(([label, value]) => (
            <div key={label} className="flex min-w-0 gap-1">
              <dt className="text-muted">{label}</dt>
              <dd className="truncate font-semibold tabular-nums" title={value}>
                {value}
              </dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}
