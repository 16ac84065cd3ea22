// The page's session with the host: the invoke key of this window. A window opened by the
// host gets it injected before any script runs; a page opened from the headless address
// exchanges the one-time code in the address for it. The key never goes into a URL.

declare global {
  interface Window {
    __VORN__?: { key: string; label: string };
  }
}

export interface HostSession {
  key: string;
  label: string;
}

const SESSION_KEY = "vorn-pos.session";
let current: HostSession | null = null;

export function codeFromHash(hash: string): string | null {
  const params = new URLSearchParams(hash.replace(/^#/, ""));
  const code = params.get("code");
  return code && /^[0-9a-f]{32}$/.test(code) ? code : null;
}

export async function connectHost(): Promise<HostSession> {
  if (current) return current;
  if (window.__VORN__) {
    current = { key: window.__VORN__.key, label: window.__VORN__.label };
    return current;
  }
  const code = codeFromHash(window.location.hash);
  if (code) {
    // The code is spent by this exchange: take it out of the address at once.
    history.replaceState(null, "", window.location.pathname + window.location.search);
    const res = await fetch("/host/session", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ code }),
    });
    if (!res.ok) throw new Error(await res.text());
    current = (await res.json()) as HostSession;
    sessionStorage.setItem(SESSION_KEY, JSON.stringify(current));
    return current;
  }
  const saved = sessionStorage.getItem(SESSION_KEY);
  if (saved) {
    current = JSON.parse(saved) as HostSession;
    return current;
  }
  throw new Error("This page was not opened by VORN POS.");
}

export function hostSession(): HostSession {
  if (!current) throw new Error("connectHost() has not finished");
  return current;
}
