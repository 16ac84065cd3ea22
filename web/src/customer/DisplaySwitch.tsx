// The customer display's switch for a page header: on a touch terminal, turns the display on
// (opening it again) or off. Nothing elsewhere.
import { useSyncExternalStore } from "react";
import { useDisplayPrefs } from "../shell/displayPrefs";
import { Switch } from "../shell/kit/Switch";
import { customerDisplay } from "./live";
import { displaySettings } from "./settings";

export function CustomerDisplaySwitch() {
  const { terminal } = useDisplayPrefs();
  const store = displaySettings();
  const settings = useSyncExternalStore(store.subscribe, store.get);
  const c = customerDisplay();
  const status = useSyncExternalStore(c.subscribe, c.status);
  if (terminal !== "touch") return null;
  const on = settings.on && status.lastError === null;
  return (
    <span className="flex items-center gap-1 text-sm" title="Customer display">
      <Switch label="Customer display" checked={on} disabled={status.busy} onChange={(next) => {
        c.clearError();
        store.update({ on: next });
        if (next) void c.reopen();
      }} />
    </span>
  );
}
