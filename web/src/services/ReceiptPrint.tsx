// The print flow every receipt print goes through: one print at a time, at once in the
// background or through "Choose Your Printer", and "Could not print" when it fails. The hook
// renders its own dialogs: the page places `dialogs` once.
import { useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Checkbox } from "../shell/kit/Checkbox";
import { Dialog } from "../shell/kit/Dialog";
import { RadioGroup } from "../shell/kit/RadioGroup";
import { SelectField } from "../shell/kit/SelectField";
import { toasts } from "../shell/toasts";
import { invokeRaw, type HostCommandName } from "./hostCommands";
import { useReceiptPrintCalls, type ReceiptPrintCalls } from "./queries";
import {
  DESKTOP_PRINTERS_DEFAULTS,
  oneAfterAnother,
  pickSaved,
  previewKey,
  savesOfChoice,
  type DesktopPrinters,
  type PagePaper,
  type PrintChoice,
  type ShopPrinterChoice,
} from "./receiptPrintFlow";
import {
  buildJob,
  dotsOf,
  guessReceiptPrinter,
  listTargets,
  loggedSend,
  NONE_CHOSEN,
  printsAsText,
  RECEIPT_DEFAULTS,
  receiptError,
  ReceiptError,
  SPEEDS,
  targetName,
  targetOptions,
  type PrintJob,
  type ReceiptSettings,
  type TargetEntry,
  type TargetState,
} from "./receiptSending";

// What is printed: its log label and how to load it for a roll of 58 or 80 mm.
export interface PrintSource {
  label: string;
  load: (paper: 58 | 80) => Promise<PrintJob>;
}

export interface PrintOptions {
  // Present for background prints, which never show a dialog.
  onFailure?: (error: ReceiptError) => void;
  // Prints the page version; without it choosing the page printer gives "off".
  page?: (paper: PagePaper) => Promise<void> | void;
  // Offers "Always use this" in the dialog.
  allowAlways?: boolean;
}

export type PrintOutcome = "printed" | "failed" | "cancelled" | "off";

export const PRINTER_SETTINGS_ROUTE = "/settings/printer";
const NOTICE = "receipt-print";
// The preview's picture: the host's ESC/POS interpreter, bytes in, PNG out.
const PREVIEW_COMMAND = "receipt_preview_png";

async function orDefault<T>(read: Promise<T>, fallback: T): Promise<T> {
  try {
    return await read;
  } catch {
    return fallback;
  }
}

async function quietly(write: Promise<unknown>) {
  try {
    await write;
  } catch {
    // The print goes on with the chosen settings; a setting that did not save is asked again.
  }
}

interface DialogAsk {
  saved: ReceiptSettings;
  printers: DesktopPrinters;
  shopChoice: ShopPrinterChoice;
  source: PrintSource;
  options: PrintOptions;
  answer: (choice: PrintChoice | null) => void;
}

interface FailureShown {
  error: ReceiptError;
  source: PrintSource;
  options: PrintOptions;
}

export function useReceiptPrint(): { print: (source: PrintSource, options?: PrintOptions) => Promise<PrintOutcome>; dialogs: ReactNode } {
  const calls = useReceiptPrintCalls();
  const navigate = useNavigate();
  const queue = useMemo(() => oneAfterAnother(), []);
  const [ask, setAsk] = useState<DialogAsk | null>(null);
  const [failure, setFailure] = useState<FailureShown | null>(null);

  const sendNow = useCallback(
    async (source: PrintSource, settings: ReceiptSettings, ready: Uint8Array | null, options: PrintOptions) => {
      const background = !!options.onFailure;
      if (!background) toasts.progress(`Printing to ${targetName(settings) ?? ""}`, NOTICE);
      try {
        await loggedSend(source.label, () => source.load(settings.paper), settings, ready ? { ready } : {});
        if (!background) toasts.finish("Sent to the printer", NOTICE);
        return "printed" as const;
      } catch (e) {
        const error = receiptError(e);
        if (!background) toasts.endProgress(NOTICE);
        if (options.onFailure) options.onFailure(error);
        else setFailure({ error, source, options });
        return "failed" as const;
      }
    },
    [],
  );

  const printOnce = useCallback(
    async (source: PrintSource, options: PrintOptions): Promise<PrintOutcome> => {
      const saved = await orDefault(calls.receiptPrinter(), RECEIPT_DEFAULTS);
      if (options.onFailure) {
        if (saved.connection === "page") return "off";
        return sendNow(source, saved, null, options);
      }
      const [app, printers] = await Promise.all([
        orDefault(calls.shopPrinter(), {} as { printer?: ShopPrinterChoice }),
        orDefault(calls.desktopPrinters(), DESKTOP_PRINTERS_DEFAULTS),
      ]);
      const choice = await new Promise<PrintChoice | null>((answer) =>
        setAsk({ saved, printers, shopChoice: app.printer ?? "ask", source, options, answer }),
      );
      setAsk(null);
      if (!choice) return "cancelled";
      // The dialog may have saved a pick since: the save rules start from what is stored now.
      const now = await orDefault(calls.receiptPrinter(), saved);
      const saves = savesOfChoice(choice, now, printers);
      if (saves.desktopPrinters) await quietly(calls.saveDesktopPrinters(saves.desktopPrinters));
      if (saves.receipt) await quietly(calls.saveReceiptPrinter(saves.receipt));
      if (saves.shopPrinter) await quietly(calls.saveShopPrinter(saves.shopPrinter));
      if (choice.kind === "normal") {
        if (!options.page) return "off";
        await options.page(choice.paper);
        return "printed";
      }
      return sendNow(source, choice.settings, choice.bytes, options);
    },
    [calls, sendNow],
  );

  const print = useCallback(
    (source: PrintSource, options: PrintOptions = {}) => queue(() => printOnce(source, options)),
    [queue, printOnce],
  );

  const openSettings = () => void navigate({ to: PRINTER_SETTINGS_ROUTE });

  const dialogs = (
    <>
      {ask && (
        <ChooseYourPrinter
          ask={ask}
          calls={calls}
          onSettings={() => {
            ask.answer(null);
            openSettings();
          }}
        />
      )}
      {failure && (
        <Dialog
          open
          role="alertdialog"
          title="Could not print"
          onClose={() => setFailure(null)}
          footer={
            <>
              <button type="button" className="btn" onClick={() => setFailure(null)}>
                Close
              </button>
              {failure.options.page && (
                <button
                  type="button"
                  className="btn"
                  onClick={() => {
                    setFailure(null);
                    void failure.options.page?.("A4");
                  }}
                >
                  Print as a page
                </button>
              )}
              <button
                type="button"
                className="btn"
                onClick={() => {
                  setFailure(null);
                  openSettings();
                }}
              >
                Open printer settings
              </button>
              <button
                type="button"
                className="btn-primary"
                autoFocus
                onClick={() => {
                  setFailure(null);
                  void print(failure.source, failure.options);
                }}
              >
                Retry
              </button>
            </>
          }
        >
          <p className="text-sm">{failure.error.message}</p>
          <p className="text-sm">What to do: {failure.error.hint}</p>
          <p className="text-xs text-muted">{failure.error.code}</p>
        </Dialog>
      )}
    </>
  );
  return { print, dialogs };
}

// ---- Choose Your Printer ----

const PAPERS: PagePaper[] = ["A4", "A5", "Letter"];

function useTargets(connection: ReceiptSettings["connection"]) {
  const [state, setState] = useState<TargetState>("idle");
  const [list, setList] = useState<TargetEntry[]>([]);
  const run = useRef(0);
  const refresh = useCallback(() => {
    const mine = ++run.current;
    if (connection === "page") {
      setState("idle");
      setList([]);
      return;
    }
    setState("loading");
    listTargets(connection).then(
      (found) => {
        if (run.current !== mine) return;
        setList(found);
        setState("ready");
      },
      () => run.current === mine && setState("failed"),
    );
  }, [connection]);
  useEffect(refresh, [refresh]);
  return { state, list, refresh };
}

interface PreviewState {
  key: string;
  status: "drawing" | "ready" | "failed";
  url?: string;
  bytes?: Uint8Array;
  error?: ReceiptError;
}

function useThermalPreview(source: PrintSource, settings: ReceiptSettings, on: boolean) {
  const key = previewKey(settings);
  const [preview, setPreview] = useState<PreviewState | null>(null);
  const [retries, setRetries] = useState(0);
  const latest = useRef(0);
  const current = useRef(settings);
  current.current = settings;
  useEffect(() => {
    if (!on) return;
    const mine = ++latest.current;
    const timer = setTimeout(() => {
      const s = current.current;
      setPreview({ key, status: "drawing" });
      void (async () => {
        try {
          const job = await source.load(s.paper);
          const bytes = await buildJob(job, s);
          const png = await invokeRaw<Uint8Array<ArrayBuffer>>(PREVIEW_COMMAND, bytes as Uint8Array<ArrayBuffer>, {
            "x-paper-dots": String(dotsOf(s.paper)),
            "x-scale": "2",
            "x-smooth": printsAsText(job, s) ? "1" : "0",
          });
          if (latest.current !== mine) return;
          const url = URL.createObjectURL(new Blob([png], { type: "image/png" }));
          setPreview({ key, status: "ready", url, bytes });
        } catch (e) {
          if (latest.current === mine) setPreview({ key, status: "failed", error: receiptError(e) });
        }
      })();
    }, 300);
    return () => clearTimeout(timer);
  }, [key, on, retries, source]);
  useEffect(() => () => void (preview?.url && URL.revokeObjectURL(preview.url)), [preview]);
  return { preview, key, retry: () => setRetries((n) => n + 1) };
}

function ChooseYourPrinter({ ask, calls, onSettings }: { ask: DialogAsk; calls: ReceiptPrintCalls; onSettings: () => void }) {
  const [kind, setKind] = useState<"normal" | "thermal">(ask.shopChoice === "normal" ? "normal" : "thermal");
  const [panel, setPanel] = useState(false);
  const [thermal, setThermal] = useState<ReceiptSettings>({
    ...ask.saved,
    connection: ask.saved.connection === "page" ? "raw" : ask.saved.connection,
  });
  const [paper, setPaper] = useState<PagePaper>(ask.printers.invoicePaper);
  const [always, setAlways] = useState(ask.saved.always);
  const lastSaved = useRef(ask.saved);
  const targets = useTargets(thermal.connection);
  const chosen = targetName(thermal);
  const { preview, key, retry } = useThermalPreview(ask.source, thermal, kind === "thermal");

  const pick = useCallback(
    (next: ReceiptSettings) => {
      setThermal(next);
      const kept = pickSaved(lastSaved.current, next);
      lastSaved.current = kept;
      void quietly(calls.saveReceiptPrinter(kept));
    },
    [calls],
  );

  // The guess: a raw printer not chosen yet, and exactly one found printer looks like one.
  useEffect(() => {
    if (kind !== "thermal" || thermal.connection !== "raw" || chosen !== null || targets.state !== "ready") return;
    let live = true;
    guessReceiptPrinter(targets.list.map((e) => e.value)).then(
      (guess) => live && guess && pick({ ...thermal, printer: guess }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [kind, thermal, chosen, targets.state, targets.list, pick]);

  const set = (patch: Partial<ReceiptSettings>) => setThermal((s) => ({ ...s, ...patch }));
  const options = targetOptions(chosen, targets.state, targets.list).map((o) =>
    o.value === NONE_CHOSEN ? { ...o, label: "No printer chosen" } : o,
  );
  const confirm = () => {
    if (kind === "normal") return ask.answer({ kind: "normal", paper, always });
    const bytes = preview?.status === "ready" && preview.key === key ? (preview.bytes ?? null) : null;
    ask.answer({ kind: "thermal", settings: thermal, bytes, always });
  };

  return (
    <Dialog
      open
      title="Choose Your Printer"
      onClose={() => ask.answer(null)}
      footer={
        <>
          {kind === "thermal" && (
            <span className="mr-auto w-28">
              <SelectField
                label="Copies"
                value={String(thermal.copies)}
                onChange={(v) => set({ copies: Number(v) as 1 | 2 | 3 })}
                options={["1", "2", "3"].map((v) => ({ value: v, label: v }))}
              />
            </span>
          )}
          <button type="button" className="btn self-end" onClick={() => ask.answer(null)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary self-end"
            disabled={kind === "thermal" && chosen === null}
            onClick={confirm}
          >
            Print
          </button>
        </>
      }
    >
      <div className="flex items-start justify-between gap-3">
        <RadioGroup
          label="Printer kind"
          value={kind}
          onChange={(v) => setKind(v as "normal" | "thermal")}
          orientation="vertical"
          options={[
            { value: "normal", label: "Normal printer: a page on A4, A5 or Letter through this PC's printing" },
            { value: "thermal", label: "Thermal printer: a receipt on a 58 mm or 80 mm roll, sent to the printer as ESC/POS" },
          ]}
        />
        <button type="button" className="btn shrink-0" onClick={() => setPanel(!panel)}>
          {panel ? "Back" : "Printer settings"}
        </button>
      </div>
      {!panel && kind === "thermal" && (
        <>
          <div className="flex items-end gap-2">
            <span className="min-w-0 flex-1">
              <SelectField
                label="Printer or port"
                value={chosen ?? NONE_CHOSEN}
                error={chosen === null ? "Choose a printer or port." : null}
                onChange={(v) => {
                  const name = v === NONE_CHOSEN ? null : v;
                  pick(thermal.connection === "serial" ? { ...thermal, port: name } : { ...thermal, printer: name });
                }}
                options={options}
              />
            </span>
            <button type="button" className="btn" onClick={targets.refresh}>
              Refresh
            </button>
          </div>
          {targets.state === "failed" && (
            <p role="alert" className="text-sm text-danger">
              The printers and ports of this PC could not be listed.
            </p>
          )}
          <ThermalPreview settings={thermal} preview={preview} retry={retry} />
        </>
      )}
      {!panel && kind === "normal" && (
        <>
          <SelectField
            label="Page size"
            value={paper}
            onChange={(v) => setPaper(v as PagePaper)}
            options={PAPERS.map((p) => ({ value: p, label: p }))}
          />
          <p className="text-sm text-muted">Nothing to preview.</p>
        </>
      )}
      {panel && (
        <div className="grid grid-cols-2 gap-3">
          {kind === "thermal" && (
            <>
              <SelectField
                label="Connection"
                value={thermal.connection}
                onChange={(v) => pick({ ...thermal, connection: v as "raw" | "serial" })}
                options={[
                  { value: "raw", label: "System printer" },
                  { value: "serial", label: "Serial port" },
                ]}
              />
              <SelectField
                label="Paper"
                value={String(thermal.paper)}
                onChange={(v) => set({ paper: Number(v) as 58 | 80 })}
                options={[
                  { value: "58", label: "58 mm" },
                  { value: "80", label: "80 mm" },
                ]}
              />
              <SelectField
                label="Print as"
                value={thermal.mode}
                onChange={(v) => set({ mode: v as "picture" | "text" })}
                options={[
                  { value: "picture", label: "Picture" },
                  { value: "text", label: "Text" },
                ]}
                hint={
                  thermal.mode === "picture"
                    ? "The bill as it looks, in any language"
                    : "Printer font for test pages; bills print the same as Picture"
                }
              />
              <SelectField
                label="Print darkness"
                value={String(thermal.darkness)}
                onChange={(v) => set({ darkness: Number(v) })}
                options={Array.from({ length: 10 }, (_, i) => ({ value: String(i + 1), label: String(i + 1) }))}
              />
              <SelectField
                label="Render"
                value={thermal.render}
                onChange={(v) => set({ render: v as ReceiptSettings["render"] })}
                options={RENDER_OPTIONS}
              />
              <SelectField
                label="Print speed"
                value={thermal.speed}
                onChange={(v) => set({ speed: v as ReceiptSettings["speed"] })}
                options={SPEED_OPTIONS}
              />
              <Checkbox label="Cut paper after printing" checked={thermal.cut} onChange={(cut) => set({ cut })} />
            </>
          )}
          <button type="button" className="btn col-span-2 justify-self-start" onClick={onSettings}>
            Review thermal printer settings
          </button>
          {ask.options.allowAlways && (
            <div className="col-span-2">
              <Checkbox label="Always use this" checked={always} onChange={setAlways} />
              <p className="text-xs text-muted">
                Save these settings for next time. You can change them from More/Printer Settings.
              </p>
            </div>
          )}
        </div>
      )}
    </Dialog>
  );
}

export const RENDER_OPTIONS = [
  { value: "smooth", label: "Smooth" },
  { value: "sharp", label: "Sharp" },
  { value: "basic", label: "Basic" },
];
export const SPEED_OPTIONS = (Object.keys(SPEEDS) as (keyof typeof SPEEDS)[]).map((s) => ({
  value: s,
  label: SPEEDS[s].label,
}));
const CODE_PAGE_NUMBER = { cp858: 858, cp437: 437, cp1252: 1252 } as const;

function ThermalPreview(p: { settings: ReceiptSettings; preview: PreviewState | null; retry: () => void }) {
  const s = p.settings;
  const marks = [s.copies > 1 ? `${s.copies} copies` : null, s.cut ? "Cut" : null].filter(Boolean).join("  |  ");
  return (
    <section aria-label="Receipt preview" className="flex flex-col gap-1 rounded border border-line p-2">
      <p className="text-sm">
        {`${s.paper}mm, ${s.mode === "picture" ? "Picture" : "Text"}, darkness ${s.darkness}, code page ${CODE_PAGE_NUMBER[s.codePage]}`}
      </p>
      <p className="text-xs text-muted">{`${s.paper}mm paper`}</p>
      <div className="max-h-64 overflow-auto bg-white">
        {(!p.preview || p.preview.status === "drawing") && <p className="p-2 text-sm text-black">Drawing the receipt</p>}
        {p.preview?.status === "ready" && <img alt="Receipt preview" src={p.preview.url} className="mx-auto" />}
        {p.preview?.status === "failed" && (
          <div role="alert" className="p-2 text-sm text-black">
            <p>{p.preview.error?.message ?? "The preview could not be drawn."}</p>
            <p>{p.preview.error?.hint}</p>
            <p className="text-xs">{p.preview.error?.code}</p>
            <button type="button" className="btn mt-1" onClick={p.retry}>
              Retry
            </button>
          </div>
        )}
      </div>
      {marks && <p className="text-xs text-muted">{marks}</p>}
    </section>
  );
}
