// The pages' local storage, kept by the host (the page's own origin changes at every
// start). Loaded once before the first page renders; reads are synchronous, writes go to
// the host in the background, in order.
import { hostSession } from "./hostSession";

let values: Record<string, string> = {};
let chain: Promise<void> = Promise.resolve();

function authHeaders(): Record<string, string> {
  return { Authorization: `Bearer ${hostSession().key}` };
}

export async function loadPageStorage(): Promise<void> {
  const res = await fetch("/host/storage", { headers: authHeaders() });
  if (!res.ok) throw new Error(await res.text());
  values = (await res.json()) as Record<string, string>;
}

function push(body: { set?: Record<string, string>; remove?: string[] }): Promise<void> {
  chain = chain
    .catch(() => undefined)
    .then(async () => {
      const res = await fetch("/host/storage", {
        method: "POST",
        headers: { ...authHeaders(), "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      if (!res.ok) throw new Error(await res.text());
    });
  return chain;
}

export const pageStorage = {
  getItem(key: string): string | null {
    return Object.prototype.hasOwnProperty.call(values, key) ? values[key] : null;
  },
  setItem(key: string, value: string): Promise<void> {
    values = { ...values, [key]: String(value) };
    return push({ set: { [key]: String(value) } });
  },
  removeItem(key: string): Promise<void> {
    const { [key]: _removed, ...rest } = values;
    values = rest;
    return push({ remove: [key] });
  },
};
