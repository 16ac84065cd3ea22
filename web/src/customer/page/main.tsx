import { createRoot } from "react-dom/client";
import { emitTo, listen } from "../../services/hostEvents";
import { connectHost } from "../../services/hostSession";
import { loadPromo } from "../promoUrl";
import "../../shell/styles.css";
import { CustomerApp } from "./CustomerApp";

async function start() {
  document.title = "VORN POS Customer display";
  const root = createRoot(document.getElementById("root")!);
  try {
    await connectHost();
  } catch {
    // Opened outside the host: nothing can arrive, the idle screen stays.
  }
  root.render(<CustomerApp channel={{ listen, emitTo }} load={loadPromo} />);
}

void start();
