// /settings/customer-display: switching the customer display on and off, testing it, its
// welcome text, seconds per picture and shop name, a live preview of its idle screen, and up
// to ten promo pictures. Only on a touch terminal; elsewhere it goes back to /settings.
import { useNavigate } from "@tanstack/react-router";
import { ArrowDown, ArrowUp, Info, Minus, Plus, Trash2 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { configMessage } from "../../customer/controller";
import { customerDisplay } from "../../customer/live";
import { IdleScreen } from "../../customer/page/screens";
import { addPicture, hostPromoStore, syncPromo, type AddResult } from "../../customer/promo";
import { loadPromo } from "../../customer/promoUrl";
import { SLIDES_MAX, WELCOME_MAX, clampSeconds } from "../../customer/protocol";
import { displaySettings } from "../../customer/settings";
import { invoke } from "../../services/hostCommands";
import { useDisplayPrefs } from "../../shell/displayPrefs";
import { Switch } from "../../shell/kit/Switch";
import { FIELD_BOX } from "../../shell/kit/look";
import { useShopOrganization } from "../../shell/queries";
import { readTheme } from "../../shell/theme";
import { toasts } from "../../shell/toasts";

const RESULT_TEXT: Record<AddResult["status"], string> = {
  added: "added",
  not_picture: "is not a picture the app can read",
  too_large: "is too large, even after shrinking",
  full: `could not be added: the limit of ${SLIDES_MAX} pictures is reached`,
  failed: "could not be added",
};

function useSettings() {
  const store = displaySettings();
  return useSyncExternalStore(store.subscribe, store.get);
}

function useStatus() {
  const c = customerDisplay();
  return useSyncExternalStore(c.subscribe, c.status);
}

/** A promo picture's object address, for a tile. */
function usePromoUrl(name: string): string | undefined {
  const [url, setUrl] = useState<string>();
  useEffect(() => {
    let made: string | undefined;
    let live = true;
    loadPromo(name).then((u) => {
      made = u;
      if (live) setUrl(u);
      else URL.revokeObjectURL(u);
    }, () => undefined);
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [name]);
  return url;
}

function Tile({ name, n, count, onMove, onRemove }: { name: string; n: number; count: number; onMove: (by: -1 | 1) => void; onRemove: () => void }) {
  const url = usePromoUrl(name);
  return (
    <li className="flex flex-col gap-1 rounded border border-line bg-panel p-1" data-tile={name}>
      <div className="aspect-video overflow-hidden rounded bg-field-off">{url && <img alt={`Picture ${n}`} src={url} className="size-full object-cover" />}</div>
      <div className="flex justify-end gap-1">
        <button type="button" className="icon-btn" aria-label={`Move picture ${n} earlier`} title={`Move picture ${n} earlier`} disabled={n === 1} onClick={() => onMove(-1)}>
          <ArrowUp className="size-4" aria-hidden />
        </button>
        <button type="button" className="icon-btn" aria-label={`Move picture ${n} later`} title={`Move picture ${n} later`} disabled={n === count} onClick={() => onMove(1)}>
          <ArrowDown className="size-4" aria-hidden />
        </button>
        <button type="button" className="icon-btn" aria-label={`Remove picture ${n}`} title={`Remove picture ${n}`} onClick={onRemove}>
          <Trash2 className="size-4" aria-hidden />
        </button>
      </div>
    </li>
  );
}

function Preview() {
  const settings = useSettings();
  const org = useShopOrganization().data;
  const t = readTheme();
  const config = configMessage(settings, { shopName: org?.name ?? "", phone: org?.phone ?? "", theme: t === "light" || t === "dark" ? t : "system" });
  const box = useRef<HTMLDivElement | null>(null);
  const [scale, setScale] = useState(0.1);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      setScale(el.clientWidth / (120 * rem));
    };
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return (
    <div ref={box} aria-label="Preview" className={`relative aspect-video w-full overflow-hidden rounded border border-line ${config.theme === "dark" ? "dark" : ""}`}>
      <div className="customer-page absolute left-0 top-0 origin-top-left" style={{ width: "120rem", height: "67.5rem", transform: `scale(${scale})` }}>
        <IdleScreen config={config} load={loadPromo} onFailed={() => undefined} />
      </div>
    </div>
  );
}

function SecondsField({ saved }: { saved: number }) {
  const [text, setText] = useState(String(saved));
  useEffect(() => setText(String(saved)), [saved]);
  const valid = /^\d{1,3}$/.test(text.trim());
  const apply = (value: number) => {
    const v = clampSeconds(value);
    setText(String(v));
    if (v !== saved) {
      displaySettings().update({ seconds: v });
      toasts.saved();
    }
  };
  const leave = () => (valid ? apply(Number(text.trim())) : setText(String(saved)));
  return (
    <div className="flex items-center gap-2">
      <button type="button" className="icon-btn" aria-label="One second less" disabled={saved <= 3} onClick={() => apply(saved - 1)}>
        <Minus className="size-4" aria-hidden />
      </button>
      <span className="block w-20">
        <input className={`${FIELD_BOX} text-center`} aria-label="Seconds per picture" inputMode="numeric" value={text}
          aria-invalid={!valid} onChange={(e) => setText(e.target.value)} onBlur={leave}
          onKeyDown={(e) => e.key === "Enter" && valid && apply(Number(text.trim()))} />
      </span>
      <button type="button" className="icon-btn" aria-label="One second more" disabled={saved >= 15} onClick={() => apply(saved + 1)}>
        <Plus className="size-4" aria-hidden />
      </button>
    </div>
  );
}

function WelcomeField({ saved }: { saved: string }) {
  const [text, setText] = useState(saved);
  useEffect(() => setText(saved), [saved]);
  const save = () => {
    if (text === saved) return;
    displaySettings().update({ welcome: text });
    toasts.saved();
  };
  return (
    <input className={FIELD_BOX} aria-label="Welcome text" maxLength={WELCOME_MAX} value={text}
      onChange={(e) => setText(e.target.value)} onBlur={save} onKeyDown={(e) => e.key === "Enter" && save()} />
  );
}

export function CustomerDisplayPanel() {
  const settings = useSettings();
  const status = useStatus();
  const [adding, setAdding] = useState(false);
  const [results, setResults] = useState<AddResult[]>([]);
  const [removeError, setRemoveError] = useState(false);

  useEffect(() => {
    void syncPromo(hostPromoStore, displaySettings());
  }, []);

  const switchOn = settings.on && status.lastError === null;
  const turnOn = () => {
    customerDisplay().clearError();
    displaySettings().update({ on: true });
    void customerDisplay().reopen();
  };
  const turnOff = () => {
    customerDisplay().clearError();
    displaySettings().update({ on: false });
  };
  const saveSlides = (slides: string[]) => {
    displaySettings().update({ slides });
    toasts.saved();
  };

  const add = async () => {
    setRemoveError(false);
    const path = await invoke("file_choose", { filter: { name: "Pictures", extensions: ["jpg", "jpeg", "png", "webp"] } }).catch(() => null);
    if (path === null) return;
    setAdding(true);
    try {
      const file = path.split(/[\\/]/).pop() ?? path;
      let result: AddResult;
      try {
        const bytes = await invoke("file_read", { path });
        result = await addPicture(hostPromoStore, file, bytes);
      } catch {
        result = { file, status: "failed" };
      }
      if (result.status === "added" && result.name) saveSlides([...displaySettings().get().slides, result.name]);
      setResults((r) => [result, ...r].slice(0, 5));
    } finally {
      setAdding(false);
    }
  };

  const remove = async (name: string) => {
    setRemoveError(false);
    try {
      await hostPromoStore.remove(name);
      saveSlides(displaySettings().get().slides.filter((s) => s !== name));
    } catch {
      setRemoveError(true);
    }
  };

  const move = (i: number, by: -1 | 1) => {
    const slides = [...settings.slides];
    [slides[i], slides[i + by]] = [slides[i + by], slides[i]];
    saveSlides(slides);
  };

  const full = settings.slides.length >= SLIDES_MAX;
  const hint = `Up to ${SLIDES_MAX} pictures, shrunk to fit and kept on this computer only. Seconds per picture: 3 to 15.`;
  return (
    <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]">
      <div className="flex flex-col gap-5">
        <div className="flex items-center gap-3">
          <Switch label="Customer display" checked={switchOn} disabled={status.busy} onChange={(on) => (on ? turnOn() : turnOff())} />
          <span className="font-medium">{status.busy ? "Working..." : switchOn ? "On" : "Off"}</span>
          <button type="button" className="btn ml-auto" disabled={status.busy} onClick={turnOn}>Test</button>
        </div>
        {status.lastError !== null && <p role="alert" className="rounded border border-danger px-2 py-1 text-sm text-danger">Last error: {status.lastError}</p>}
        <label className="flex flex-col gap-1">
          <span className="text-sm font-medium">Welcome text</span>
          <WelcomeField saved={settings.welcome} />
        </label>
        <div className="flex flex-col gap-1">
          <span className="text-sm font-medium">Seconds per picture</span>
          <SecondsField saved={settings.seconds} />
        </div>
        <div className="flex items-center justify-between gap-3">
          <span className="text-sm">Show the shop name on the customer screen</span>
          <Switch label="Show the shop name on the customer screen" checked={settings.showName}
            onChange={(showName) => {
              displaySettings().update({ showName });
              toasts.saved();
            }} />
        </div>
        <Preview />
      </div>
      <div className="flex flex-col gap-3">
        <div className="flex items-center gap-2">
          <h2 className="font-semibold">Pictures</h2>
          <span className="text-sm text-muted">{settings.slides.length} of {SLIDES_MAX}</span>
          <span title={hint} aria-label={hint} className="text-muted"><Info className="size-4" aria-hidden /></span>
          <button type="button" className="btn ml-auto" disabled={full || adding} onClick={() => void add()}>
            {adding ? "Adding..." : "Add Picture"}
          </button>
        </div>
        {settings.slides.length === 0 ? (
          <button type="button" aria-label="Add a picture" disabled={adding} onClick={() => void add()}
            className="flex aspect-video items-center justify-center rounded border-2 border-dashed border-line text-muted">
            No pictures yet
          </button>
        ) : (
          <ol className="grid grid-cols-2 gap-2 xl:grid-cols-3">
            {settings.slides.map((name, i) => (
              <Tile key={name} name={name} n={i + 1} count={settings.slides.length} onMove={(by) => move(i, by)} onRemove={() => void remove(name)} />
            ))}
          </ol>
        )}
        {removeError && <p role="alert" className="text-sm text-danger">The picture could not be removed.</p>}
        {results.length > 0 && (
          <ul aria-label="Added pictures" className="flex flex-col gap-1 text-sm">
            {results.map((r, i) => (
              <li key={i} className={r.status === "added" ? "text-muted" : "text-danger"}>{r.file} {RESULT_TEXT[r.status]}</li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

export default function CustomerDisplayPage() {
  const { terminal } = useDisplayPrefs();
  const navigate = useNavigate();
  useEffect(() => {
    if (terminal !== "touch") void navigate({ to: "/settings", replace: true });
  }, [terminal, navigate]);
  if (terminal !== "touch") return null;
  return (
    <section aria-label="Customer Display" className="p-4">
      <CustomerDisplayPanel />
    </section>
  );
}
