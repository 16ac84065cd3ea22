// The customer display's settings on this PC: one record in the page storage, read once, kept
// in memory, rewritten whole on every change, and told to every subscriber.
import { pageStorage } from "../services/pageStorage";
import { SLIDES_MAX, WELCOME_MAX, clampSeconds, isPromoName } from "./protocol";

export const SETTINGS_KEY = "vorn-pos.customer-display.config";

export interface DisplaySettings {
  v: 2;
  on: boolean;
  seconds: number;
  welcome: string;
  slides: string[];
  showName: boolean;
  remembered: string | null;
}

/** How the stored record read: a version-2 record, none at all, or one that cannot be trusted. */
export type StoredState = "ok" | "absent" | "other";

export const DEFAULT_SETTINGS: DisplaySettings = {
  v: 2, on: true, seconds: 8, welcome: "", slides: [], showName: true, remembered: null,
};

function slidesOf(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const name of value) if (isPromoName(name) && !out.includes(name)) out.push(name);
  return out.slice(0, SLIDES_MAX);
}

export function normalise(value: unknown): DisplaySettings {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { ...DEFAULT_SETTINGS };
  const o = value as Record<string, unknown>;
  if (o.v !== 1 && o.v !== 2) return { ...DEFAULT_SETTINGS };
  return {
    v: 2,
    on: o.v === 1 ? true : typeof o.on === "boolean" ? o.on : true,
    seconds: typeof o.seconds === "number" && Number.isFinite(o.seconds) ? clampSeconds(Math.round(o.seconds)) : 8,
    welcome: typeof o.welcome === "string" ? o.welcome.slice(0, WELCOME_MAX) : "",
    slides: slidesOf(o.slides),
    showName: typeof o.showName === "boolean" ? o.showName : true,
    remembered: typeof o.remembered === "string" ? o.remembered.slice(0, 200) : null,
  };
}

interface Storage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): unknown;
}

export function createSettingsStore(storage: Storage = pageStorage) {
  let current: DisplaySettings | null = null;
  let stored: StoredState = "absent";
  const listeners = new Set<(s: DisplaySettings) => void>();

  const read = (): DisplaySettings => {
    if (current) return current;
    let raw: string | null = null;
    try {
      raw = storage.getItem(SETTINGS_KEY);
    } catch {
      raw = null;
    }
    if (raw === null) {
      stored = "absent";
      current = { ...DEFAULT_SETTINGS };
      return current;
    }
    try {
      const parsed: unknown = JSON.parse(raw);
      stored = typeof parsed === "object" && parsed !== null && (parsed as { v?: unknown }).v === 2 ? "ok" : "other";
      current = normalise(parsed);
    } catch {
      stored = "other";
      current = { ...DEFAULT_SETTINGS };
    }
    return current;
  };

  return {
    get: read,
    /** How the record read when it was loaded. */
    storedState(): StoredState {
      read();
      return stored;
    },
    update(change: Partial<Omit<DisplaySettings, "v">>): DisplaySettings {
      current = normalise({ ...read(), ...change, v: 2 });
      stored = "ok";
      try {
        void Promise.resolve(storage.setItem(SETTINGS_KEY, JSON.stringify(current))).catch(() => undefined);
      } catch {
        // a failed write keeps the settings in memory
      }
      for (const l of [...listeners]) l(current);
      return current;
    },
    subscribe(listener: (s: DisplaySettings) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type SettingsStore = ReturnType<typeof createSettingsStore>;

let shared: SettingsStore | null = null;
/** The page's one store. */
export function displaySettings(): SettingsStore {
  shared ??= createSettingsStore();
  return shared;
}

/** Forgets the page's store, so that the next use reads the record again (page tests). */
export function forgetDisplaySettings(): void {
  shared = null;
}
