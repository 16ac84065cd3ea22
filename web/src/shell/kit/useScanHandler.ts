// Registers a screen's scan handler, or a claimer, while the screen is mounted and the
// handler is enabled; the newest registered handler is the active one.
import { useEffect, useRef } from "react";
import { registerClaimer, registerScanHandler, type Claimer, type ScanOptions } from "./scanner";

export function useScanHandler(take: (code: string) => void, enabled = true, options: ScanOptions = {}): void {
  const latest = useRef(take);
  latest.current = take;
  const anywhere = options.anywhere ?? false;
  const own = options.own ?? false;
  useEffect(() => {
    if (!enabled) return;
    return registerScanHandler((code) => latest.current(code), { anywhere, own });
  }, [enabled, anywhere, own]);
}

export function useScanClaimer(claimer: Claimer): void {
  const latest = useRef(claimer);
  latest.current = claimer;
  useEffect(
    () =>
      registerClaimer({
        shape: (code) => latest.current.shape(code),
        claim: (code) => latest.current.claim(code),
      }),
    [],
  );
}
