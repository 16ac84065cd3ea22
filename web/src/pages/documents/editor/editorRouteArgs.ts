// What an editor address asks `editorLoad` for, read the same way by the route's loader
// (before the page draws) and by the page itself.
import type { EditorType } from "./editorSession";

const QUERY_VALUE = /^[A-Za-z0-9_-]{1,64}$/;

/** A query value, taken only when its key occurs once and it is a plain id. */
export function queryValue(search: string, key: string): string | null {
  const values = new URLSearchParams(search).getAll(key);
  if (values.length !== 1 || !QUERY_VALUE.test(values[0])) return null;
  return values[0];
}

/** What the editor asks `editorLoad` for: the copy wins over the party; an id reads neither. */
export function editorLoadArgs(type: EditorType, id: string | null, search: string) {
  if (id) return { type, id, copy: null, party: null };
  const copy = queryValue(search, "copy");
  return { type, id: null, copy, party: copy ? null : queryValue(search, "party") };
}

/** Whether a new invoice's address may open the till instead: no id, no copy, and not `full=1`. */
export function mayOpenTill(type: EditorType, id: string | null, search: string): boolean {
  if (type !== "invoice" || id) return false;
  const query = new URLSearchParams(search);
  return !query.has("copy") && query.get("full") !== "1";
}
