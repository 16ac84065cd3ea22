// A search box whose options come from the worker a page at a time: the typed text is
// searched 150 ms after the last change while the list is open, and only the newest
// search's answer is shown (an older answer, or an older failure, that arrives late is
// dropped). The next page loads once the highlight nears the end of what is loaded. With
// a create action, the last entry offers to make the typed text into a new record.
import { Plus } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { FieldFrame } from "./FieldFrame";
import { FIELD_BOX } from "./look";

export interface RemotePage<T> {
  options: T[];
  more: boolean;
  next: unknown;
}

export interface RemoteSource<T> {
  key(option: T): string;
  label(option: T): string;
  detail?(option: T): string | null | undefined;
  // The options for a search text, from the start (cursor null) or after a cursor.
  load(search: string, cursor: unknown): Promise<RemotePage<T>>;
}

export interface RemoteSearchBoxProps<T> {
  source: RemoteSource<T>;
  value: T | null;
  onChange: (option: T) => void;
  label: string;
  labelHidden?: boolean;
  placeholder?: string;
  emptyText?: string;
  create?: { label: (text: string) => string; run: (text: string) => void };
  disabled?: boolean;
  autoFocus?: boolean;
  invalid?: boolean;
  error?: string | null;
  selectOnFocus?: boolean;
  id?: string;
  inputRef?: Ref<HTMLInputElement>;
}

export const SEARCH_WAIT_MS = 150;
// The next page is asked for when the highlight is on one of the last this many options.
const NEAR_END = 5;

interface Found<T> {
  options: T[];
  more: boolean;
  next: unknown;
  text: string;
}

export function RemoteSearchBox<T>(p: RemoteSearchBoxProps<T>) {
  const autoId = useId();
  const id = p.id ?? autoId;
  const listId = `${id}-list`;
  const messageId = `${id}-message`;
  const [text, setText] = useState(() => (p.value ? p.source.label(p.value) : ""));
  const [open, setOpen] = useState(false);
  const [found, setFound] = useState<Found<T> | null>(null);
  const [loading, setLoading] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  // Each search gets the next number; an answer counts only while its number is the newest.
  const newest = useRef(0);
  const pageAsked = useRef<unknown>(undefined);
  const source = useRef(p.source);
  source.current = p.source;

  const valueKey = p.value ? p.source.key(p.value) : null;
  useEffect(() => {
    setText(p.value ? source.current.label(p.value) : "");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [valueKey]);

  useEffect(() => {
    if (!open) return;
    const search = text;
    const timer = setTimeout(() => {
      const mine = ++newest.current;
      pageAsked.current = undefined;
      setLoading(true);
      source.current.load(search, null).then(
        (page) => {
          if (mine !== newest.current) return;
          setFound({ ...page, text: search });
          setHighlight(0);
          setLoading(false);
        },
        () => {
          if (mine !== newest.current) return;
          setFound({ options: [], more: false, next: null, text: search });
          setHighlight(-1);
          setLoading(false);
        },
      );
    }, SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [open, text]);

  // Closing forgets any search on its way: its answer is for a list no longer shown.
  useEffect(() => {
    if (!open) {
      newest.current += 1;
      setLoading(false);
    }
  }, [open]);

  const options = found?.options ?? [];
  const trimmed = text.trim();
  const offersCreate = !!p.create && trimmed !== "" && !loading;
  const entries = options.length + (offersCreate ? 1 : 0);

  // Near the end of what is loaded, the next page is asked for once.
  useEffect(() => {
    if (!open || !found || !found.more || highlight < 0 || highlight < options.length - NEAR_END) return;
    if (pageAsked.current === found.next) return;
    pageAsked.current = found.next;
    const mine = newest.current;
    const after = found.next;
    source.current.load(found.text, after).then(
      (page) => {
        if (mine !== newest.current) return;
        setFound((f) => (f && f.next === after ? { ...f, options: [...f.options, ...page.options], more: page.more, next: page.next } : f));
      },
      () => undefined,
    );
  }, [open, found, highlight, options.length]);

  const choose = (at: number) => {
    if (at < options.length) {
      const option = options[at];
      setOpen(false);
      setText(p.source.label(option));
      p.onChange(option);
    } else if (offersCreate && p.create) {
      setOpen(false);
      p.create.run(trimmed);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      if (!open) setOpen(true);
      else if (entries > 0) setHighlight((h) => Math.min(entries - 1, h + 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      if (entries > 0) setHighlight((h) => Math.max(0, h - 1));
    } else if (e.key === "Enter") {
      if (open && highlight >= 0 && highlight < entries) {
        e.preventDefault();
        choose(highlight);
      }
    } else if (e.key === "Escape") {
      if (open) {
        e.preventDefault();
        e.stopPropagation();
        setOpen(false);
      }
    }
  };

  const optionId = (at: number) => `${id}-option-${at}`;
  const showEmpty = open && found !== null && !loading && options.length === 0 && !offersCreate;

  return (
    <FieldFrame label={p.label} labelHidden={p.labelHidden} error={p.error} id={id} messageId={messageId}>
      <div className="relative">
        <input
          ref={p.inputRef}
          id={id}
          type="text"
          role="combobox"
          autoComplete="off"
          aria-autocomplete="list"
          aria-expanded={open}
          aria-controls={listId}
          aria-activedescendant={open && highlight >= 0 && highlight < entries ? optionId(highlight) : undefined}
          aria-invalid={p.invalid || !!p.error}
          aria-describedby={p.error ? messageId : undefined}
          className={FIELD_BOX}
          placeholder={p.placeholder}
          disabled={p.disabled}
          autoFocus={p.autoFocus}
          value={text}
          onFocus={(e) => {
            if (p.selectOnFocus) e.currentTarget.select();
          }}
          onClick={() => !p.disabled && setOpen(true)}
          onBlur={() => setOpen(false)}
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
          onKeyDown={onKeyDown}
        />
        {open && (
          <ul
            id={listId}
            role="listbox"
            aria-label={p.label}
            aria-busy={loading}
            className="absolute left-0 right-0 top-full z-30 mt-1 max-h-72 overflow-y-auto rounded-md border border-line bg-panel py-1 text-sm shadow-lg"
          >
            {options.map((option, at) => {
              const detail = p.source.detail?.(option);
              return (
                <li
                  key={p.source.key(option)}
                  id={optionId(at)}
                  role="option"
                  aria-selected={at === highlight}
                  className={`flex cursor-pointer items-center justify-between gap-3 px-2.5 py-1.5 ${at === highlight ? "bg-accent/15" : ""}`}
                  // The input keeps the focus: choosing happens before its blur closes the list.
                  onMouseDown={(e) => e.preventDefault()}
                  onMouseEnter={() => setHighlight(at)}
                  onClick={() => choose(at)}
                >
                  <span className="min-w-0 truncate">{p.source.label(option)}</span>
                  {detail && <span className="shrink-0 text-xs text-muted">{detail}</span>}
                </li>
              );
            })}
            {offersCreate && p.create && (
              <li
                id={optionId(options.length)}
                role="option"
                aria-selected={highlight === options.length}
                className={`flex cursor-pointer items-center gap-2 px-2.5 py-1.5 font-medium text-accent ${highlight === options.length ? "bg-accent/15" : ""}`}
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => setHighlight(options.length)}
                onClick={() => choose(options.length)}
              >
                <Plus aria-hidden className="size-4" />
                {p.create.label(trimmed)}
              </li>
            )}
            {showEmpty && <li className="px-2.5 py-1.5 text-muted">{p.emptyText ?? ""}</li>}
            {loading && options.length === 0 && <li className="px-2.5 py-1.5 text-muted" aria-hidden>…</li>}
          </ul>
        )}
      </div>
    </FieldFrame>
  );
}
