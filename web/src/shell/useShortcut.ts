// Binds a key combination while the calling component is mounted.
import { useEffect, useRef } from "react";
import { registerAppKey, registerPageKey, type BindingOptions } from "./shortcuts";

function useKey(
  register: typeof registerAppKey,
  combo: string,
  handler: (e: KeyboardEvent) => void,
  options: BindingOptions,
) {
  const latest = useRef(handler);
  latest.current = handler;
  const enabled = options.enabled ?? true;
  const inFields = options.inFields ?? false;
  useEffect(() => {
    if (!enabled) return;
    return register(combo, (e) => latest.current(e), { inFields });
  }, [register, combo, enabled, inFields]);
}

export function useAppKey(combo: string, handler: (e: KeyboardEvent) => void, options: BindingOptions = {}) {
  useKey(registerAppKey, combo, handler, options);
}

export function usePageKey(combo: string, handler: (e: KeyboardEvent) => void, options: BindingOptions = {}) {
  useKey(registerPageKey, combo, handler, options);
}
