// The colour theme of this PC: "dark", "light" or "system" (the default, also for any
// other stored text). The root element carries the class "dark" or "light".
import { pageStorage } from "../services/pageStorage";

export type Theme = "dark" | "light" | "system";
const KEY = "theme";

export function readTheme(): Theme {
  const v = pageStorage.getItem(KEY);
  return v === "dark" || v === "light" || v === "system" ? v : "system";
}

export const nextTheme = (t: Theme): Theme => (t === "system" ? "light" : t === "light" ? "dark" : "system");

const systemDark = () => typeof window !== "undefined" && window.matchMedia?.("(prefers-color-scheme: dark)").matches;

export function applyTheme(theme: Theme): void {
  const root = document.documentElement;
  const dark = theme === "dark" || (theme === "system" && systemDark());
  // Colours change at once, without animating, for two frames.
  root.classList.add("no-transitions");
  root.classList.toggle("dark", dark);
  root.classList.toggle("light", !dark);
  requestAnimationFrame(() => requestAnimationFrame(() => root.classList.remove("no-transitions")));
}

// Everything that shows the choice (the title bar's button, the settings' theme dialog)
// hears of a change made by the other.
const listeners = new Set<() => void>();

export function onThemeChosen(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setTheme(theme: Theme): void {
  void pageStorage.setItem(KEY, theme).catch(() => undefined);
  applyTheme(theme);
  for (const l of [...listeners]) l();
}

export function followSystemTheme(current: () => Theme): () => void {
  const media = window.matchMedia?.("(prefers-color-scheme: dark)");
  if (!media) return () => undefined;
  const changed = () => {
    if (current() === "system") applyTheme("system");
  };
  media.addEventListener("change", changed);
  return () => media.removeEventListener("change", changed);
}
