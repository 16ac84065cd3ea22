// The settings form: a page over some keys of the shop's settings. It keeps the pending
// changes of the keys the user touched and draws each key from its pending change, else
// from the stored settings; Save sends a patch of the changed keys only (nothing when none
// changed), then the page's extra part, if it has one and it changed. A refusal that names
// a field of the page shows under it and the pending change stays.
import { useState } from "react";
import { toasts } from "../../shell/toasts";
import { useAppSettings, useSettingsSave, useShowSettings, type SettingsPatch, type ShopSettings } from "./queries";

// A part of the page saved by another command (the bank details, the build warranty…).
export interface ExtraPart {
  dirty: boolean;
  // The refusal of its own values, under its field, or null when they may be saved.
  check?: () => { field: string; text: string } | null;
  save: () => Promise<void>;
  // The fields it draws, which may show a refusal of its command.
  fields?: string[];
}

// A whole-number key: its box holds text, which must be one to six digits within range.
export interface WholeNumber {
  min: number;
  max: number;
  text: string;
}

export interface SettingsFormOptions {
  keys: readonly string[];
  // Keys drawn nowhere just now (behind a switch that is off): never sent.
  hidden?: readonly string[];
  numbers?: Record<string, WholeNumber>;
  extra?: ExtraPart;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

const WHOLE = /^\d{1,6}$/;

// The patch of the pending changes that differ from the stored values, without hidden
// keys; a whole-number box's text becomes its number (its check comes first, see below).
export function settingsPatch(
  stored: ShopSettings,
  pending: Record<string, unknown>,
  { hidden = [], numbers = {} }: Pick<SettingsFormOptions, "hidden" | "numbers"> = {},
): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  for (const [key, raw] of Object.entries(pending)) {
    if (hidden.includes(key)) continue;
    const value = key in numbers && typeof raw === "string" && WHOLE.test(raw) ? Number(raw) : raw;
    if (!same(value, stored[key])) patch[key] = value;
  }
  return patch;
}

// The whole-number boxes whose text cannot be saved, with the text of each refusal.
export function numberRefusals(
  pending: Record<string, unknown>,
  { hidden = [], numbers = {} }: Pick<SettingsFormOptions, "hidden" | "numbers">,
): Record<string, string> {
  const refused: Record<string, string> = {};
  for (const [key, rule] of Object.entries(numbers)) {
    if (hidden.includes(key) || !(key in pending)) continue;
    const text = String(pending[key]);
    const n = Number(text);
    if (!WHOLE.test(text) || n < rule.min || n > rule.max) refused[key] = rule.text;
  }
  return refused;
}

export function useSettingsForm(options: SettingsFormOptions) {
  const settings = useAppSettings();
  const send = useSettingsSave();
  const showSettings = useShowSettings();
  const [pending, setPending] = useState<Record<string, unknown>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const stored: ShopSettings = settings.data ?? {};
  const patch = settingsPatch(stored, pending, options);
  const dirty = Object.keys(patch).length > 0 || (options.extra?.dirty ?? false) || Object.keys(numberRefusals(pending, options)).length > 0;

  const value = <T = unknown>(key: string): T => (key in pending ? pending[key] : stored[key]) as T;
  const set = (key: string, next: unknown) => {
    setPending((p) => ({ ...p, [key]: next }));
    setErrors(({ [key]: _, ...rest }) => rest);
  };
  // A whole-number key as its box shows it.
  const text = (key: string): string => {
    const v = value(key);
    return v === undefined || v === null ? "" : String(v);
  };

  const showUnder = (field: string, message: string): boolean => {
    const own = options.keys.includes(field) || (options.extra?.fields ?? []).includes(field);
    if (own) setErrors((e) => ({ ...e, [field]: message }));
    return own;
  };

  async function save() {
    setErrors({});
    const refused = numberRefusals(pending, options);
    const extra = options.extra;
    const extraRefusal = extra?.dirty && extra.check ? extra.check() : null;
    if (extraRefusal) refused[extraRefusal.field] = extraRefusal.text;
    if (Object.keys(refused).length > 0) {
      setErrors(refused);
      return;
    }
    const changes = settingsPatch(stored, pending, options);
    if (Object.keys(changes).length > 0) {
      // The form holds each key's value as its field gave it; the worker checks each by its key.
      const next = await send.mutateAsync({ patch: changes as SettingsPatch });
      // The answer is the whole settings: drawn at once, before the topic's read.
      showSettings(next);
    }
    if (extra?.dirty) await extra.save();
    setPending({});
    toasts.saved();
  }

  return {
    loaded: settings.data !== undefined,
    stored,
    value,
    text,
    set,
    dirty,
    save,
    error: (field: string): string | null => errors[field] ?? null,
    // For FormPage: a refusal naming a field of this page shows under it.
    onFieldError: showUnder,
  };
}
