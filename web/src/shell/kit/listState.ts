// The state pieces of list screens: the debounced search text, the growing row limit,
// and a list's choice kept in one query key of the address.
import { useRouter, useRouterState } from "@tanstack/react-router";
import { useEffect, useState } from "react";

export const SEARCH_DEBOUNCE_MS = 150;

/** The text a list searches for: the typed text 150 ms after its last change. */
export function useDebouncedText(typed: string, options: { clearAtOnce?: boolean } = {}): string {
  const [text, setText] = useState(typed);
  useEffect(() => {
    if (options.clearAtOnce && typed === "") {
      setText("");
      return;
    }
    const timer = setTimeout(() => setText(typed), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [typed, options.clearAtOnce]);
  return options.clearAtOnce && typed === "" ? "" : text;
}

/** A row limit that grows by `step` up to `max`, and starts again when `listKey` changes. */
export function useGrowingLimit(step: number, listKey: string, max?: number): [number, () => void] {
  const [state, setState] = useState({ key: listKey, limit: step });
  const limit = state.key === listKey ? state.limit : step;
  const grow = () =>
    setState({ key: listKey, limit: max === undefined ? limit + step : Math.min(max, limit + step) });
  return [limit, grow];
}

/**
 * A choice read from one query key of an address's search part: it counts only when the
 * key occurs once and names an allowed choice, else the default applies.
 */
export function readAddressChoice<T extends string>(search: string, key: string, allowed: readonly T[], fallback: T): T {
  const values = new URLSearchParams(search).getAll(key);
  return values.length === 1 && (allowed as readonly string[]).includes(values[0]) ? (values[0] as T) : fallback;
}

/** The search part with the choice written; choosing the default removes the key. */
export function writeAddressChoice(search: string, key: string, value: string, fallback: string): string {
  const params = new URLSearchParams(search);
  params.delete(key);
  if (value !== fallback) params.set(key, value);
  const text = params.toString();
  return text ? `?${text}` : "";
}

/** A list's choice in the address; a change replaces the history entry. */
export function useAddressChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): [T, (value: T) => void] {
  const router = useRouter();
  const location = useRouterState({ select: (s) => s.location });
  const value = readAddressChoice(location.searchStr, key, allowed, fallback);
  const choose = (next: T) => {
    router.history.replace(location.pathname + writeAddressChoice(location.searchStr, key, next, fallback));
  };
  return [value, choose];
}
