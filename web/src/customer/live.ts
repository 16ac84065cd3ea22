// The main window's one controller of the customer display, made on first use: the layout's
// bridge drives it, the settings page reads its status and asks it to open again.
import { emitTo, listen } from "../services/hostEvents";
import { invoke } from "../services/hostCommands";
import { toasts } from "../shell/toasts";
import { createController, type ControllerInputs, type CustomerController } from "./controller";
import { displaySettings } from "./settings";

let controller: CustomerController | null = null;

export function customerDisplay(inputs?: ControllerInputs): CustomerController {
  controller ??= createController({
    host: {
      open: (remembered) => invoke("customer_display_open", { remembered: remembered ?? undefined }),
      check: (remembered) => invoke("customer_display_check", { remembered: remembered ?? undefined }),
      close: () => invoke("customer_display_close"),
      emitTo: (label, event, payload) => emitTo(label, event, payload),
      listen: (event, handler) => listen(event, () => handler()),
    },
    settings: displaySettings(),
    notices: toasts,
    inputs: inputs ?? { terminal: "pc", visible: false, shopName: "", phone: "", theme: "system" },
    log: (text, e) => console.error(text, e),
  });
  return controller;
}

/** The layout is gone: an open display is left with the empty bill and the controller ends. */
export function endCustomerDisplay(): void {
  controller?.dispose();
  controller = null;
}
