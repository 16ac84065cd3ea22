import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { connectHost } from "./services/hostSession";
import { loadPageStorage } from "./services/pageStorage";
import { applyTheme, readTheme } from "./shell/theme";
import { applyDisplayPrefs } from "./shell/displayPrefs";
import { installDisplayKeys } from "./shell/displayKeys";
import { beginStartGate } from "./shell/UpdateGate";
import { pageUpdater } from "./services/updater";
import { dataClient } from "./data/dataClient";
import { readLockStateEarly } from "./services/appLock";
import "./shell/styles.css";

async function start() {
  const root = createRoot(document.getElementById("root")!);
  try {
    await connectHost();
    // What the first screens wait for starts at once, beside the page's storage and the
    // first render: the updater's start check, the worker socket (the shop's data is opened
    // only when the gate asks for it) and the app lock's state.
    beginStartGate(pageUpdater());
    dataClient();
    readLockStateEarly();
    await loadPageStorage();
    applyTheme(readTheme());
    applyDisplayPrefs();
    installDisplayKeys();
    root.render(<App />);
  } catch (e) {
    root.render(
      <main role="alert" style={{ fontFamily: "sans-serif", padding: 32 }}>
        <h1>VORN POS cannot start</h1>
        <p>{e instanceof Error ? e.message : String(e)}</p>
      </main>,
    );
  }
}

void start();
