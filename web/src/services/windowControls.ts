// The main window's own buttons, drawn by the page's title bar: minimise, maximise or
// restore, moving the window by the bar's empty area, and whether the window is maximised now; and the application's version. A
// page opened in a plain browser tab has no window of the host's: the host answers these
// without acting, and a call that fails is ignored, so the buttons then do nothing.
import { invoke } from "./hostCommands";

async function quietly<T>(call: () => Promise<T>, otherwise: T): Promise<T> {
  try {
    return await call();
  } catch (e) {
    console.warn("The window did not answer:", e);
    return otherwise;
  }
}

export const minimizeWindow = () => quietly(() => invoke("plugin:window|minimize"), null);

export const toggleMaximizeWindow = () => quietly(() => invoke("plugin:window|toggle_maximize"), null);

export const startDraggingWindow = () => quietly(() => invoke("plugin:window|start_dragging"), null);

// False when there is no window to ask.
export const windowIsMaximized = () =>
  quietly(async () => (await invoke("plugin:window|is_maximized")) === true, false);

// The application's version, or null when the host does not say.
export const appVersion = () =>
  quietly(async () => {
    const v = await invoke("plugin:app|version");
    return v !== "" ? v : null;
  }, null);
