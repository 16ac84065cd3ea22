// /settings/printer: the shop's printer choices, this PC's page printers, the receipt printer
// set-up, its tests and this run's log. One Save for the whole page; the tests use the
// edited settings, saved or not.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { SelectField } from "../../shell/kit/SelectField";
import { Checkbox } from "../../shell/kit/Checkbox";
import { FormSection } from "../../shell/kit/formRows";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { printPage, type PaperName } from "../../services/pagePrint";
import { RENDER_OPTIONS, SPEED_OPTIONS } from "../../services/ReceiptPrint";
import { DESKTOP_PRINTERS_DEFAULTS, type DesktopPrinters } from "../../services/receiptPrintFlow";
import {
  BAUD_RATES,
  listPrinters,
  listTargets,
  loggedSend,
  logText,
  NONE_CHOSEN,
  receiptError,
  receiptLog,
  RECEIPT_DEFAULTS,
  SEND_STEPS,
  targetName,
  targetOptions,
  type LogEntry,
  type PrinterEntry,
  type ReceiptError,
  type ReceiptSettings,
  type SendStep,
  type TargetEntry,
  type TargetState,
} from "../../services/receiptSending";
import { errorText } from "../../strings/messages";
import { printerTests, settingsForTest, testAction, TESTS_HEADING, type PrinterTest } from "./printerTests";
import {
  useAppSettings,
  useDesktopPrinters,
  useReceiptPrinter,
  useSaveDesktopPrinters,
  useSaveReceiptPrinter,
  useSettingsSave,
  useTestBillReads,
} from "./queries";

const ASK = "vpos:ask-with-dialog";
const STEP_LABELS: Record<SendStep, string> = {
  target: "Printer chosen",
  found: "Printer found on this PC",
  prepare: "Receipt prepared",
  send: "Sent to the printer",
  done: "Done",
};

interface ShopChoices {
  reportColorPrint: boolean;
  reportPageSize: string;
  printer: string;
}

const options = (pairs: [string, string][]) => pairs.map(([value, label]) => ({ value, label }));
const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function usePagePrinters() {
  const [state, setState] = useState<TargetState>("loading");
  const [list, setList] = useState<PrinterEntry[]>([]);
  const refresh = useCallback(() => {
    setState("loading");
    listPrinters().then(
      (found) => (setList(found), setState("ready")),
      () => setState("failed"),
    );
  }, []);
  useEffect(refresh, [refresh]);
  return { state, list, refresh };
}

function useReceiptTargets(connection: ReceiptSettings["connection"]) {
  const [state, setState] = useState<TargetState>("idle");
  const [list, setList] = useState<TargetEntry[]>([]);
  const run = useRef(0);
  const refresh = useCallback(() => {
    const mine = ++run.current;
    if (connection === "page") return setState("idle");
    setState("loading");
    listTargets(connection).then(
      (found) => run.current === mine && (setList(found), setState("ready")),
      () => run.current === mine && setState("failed"),
    );
  }, [connection]);
  useEffect(refresh, [refresh]);
  return { state, list, refresh };
}

function useLog(): LogEntry[] {
  const [entries, setEntries] = useState(receiptLog.entries());
  useEffect(() => receiptLog.listen(setEntries), []);
  return entries;
}

export default function PrinterPage() {
  const access = useAccess();
  const manage = access.can("settings.manage");
  const app = useAppSettings();
  const printersQuery = useDesktopPrinters();
  const receiptQuery = useReceiptPrinter();
  const saveShop = useSettingsSave();
  const savePrinters = useSaveDesktopPrinters();
  const saveReceipt = useSaveReceiptPrinter();

  const loadedShop: ShopChoices = useMemo(
    () => ({
      reportColorPrint: !!app.data?.reportColorPrint,
      reportPageSize: String(app.data?.reportPageSize ?? "A4"),
      printer: String(app.data?.printer ?? "ask"),
    }),
    [app.data],
  );
  const loadedPrinters = printersQuery.data ?? DESKTOP_PRINTERS_DEFAULTS;
  const loadedReceipt = receiptQuery.data ?? RECEIPT_DEFAULTS;
  const [shopEdit, setShopEdit] = useState<Partial<ShopChoices>>({});
  const [printersEdit, setPrintersEdit] = useState<Partial<DesktopPrinters>>({});
  const [receiptEdit, setReceiptEdit] = useState<Partial<ReceiptSettings>>({});
  const shop = { ...loadedShop, ...shopEdit };
  const printers = { ...loadedPrinters, ...printersEdit };
  const receipt = { ...loadedReceipt, ...receiptEdit };
  const shopChanged = !same(shop, loadedShop);
  const printersChanged = !same(printers, loadedPrinters);
  const receiptChanged = !same(receipt, loadedReceipt);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    try {
      if (manage && shopChanged) {
        const patch = Object.fromEntries(
          Object.entries(shop).filter(([key, value]) => value !== loadedShop[key as keyof ShopChoices]),
        );
        await saveShop.mutateAsync({ patch });
      }
      if (printersChanged) await savePrinters.mutateAsync(printers);
      if (receiptChanged) await saveReceipt.mutateAsync(receipt);
      setShopEdit({});
      setPrintersEdit({});
      setReceiptEdit({});
      toasts.saved();
    } catch (e) {
      toasts.error(receiptError(e).message);
    } finally {
      setSaving(false);
    }
  };

  const pagePrinters = usePagePrinters();
  const setReceipt = (patch: Partial<ReceiptSettings>) => setReceiptEdit((e) => ({ ...e, ...patch }));

  return (
    <div className="mx-auto flex max-w-4xl flex-col p-4">
      <div className="flex items-center justify-end">
        <button
          type="button"
          className="btn-primary"
          disabled={saving || !(shopChanged || printersChanged || receiptChanged)}
          onClick={() => void save()}
        >
          Save
        </button>
      </div>

      <FormSection title="Report Printer Setting">
        <div className="grid grid-cols-2 gap-3">
          <Checkbox
            label="Print Reports in Color"
            checked={shop.reportColorPrint}
            disabled={!manage}
            onChange={(v) => setShopEdit((e) => ({ ...e, reportColorPrint: v }))}
          />
          <SelectField
            label="Select Page Size"
            value={shop.reportPageSize}
            disabled={!manage}
            onChange={(v) => setShopEdit((e) => ({ ...e, reportPageSize: v }))}
            options={options([
              ["A4", "ISO A4"],
              ["Letter", "Letter"],
              ["Legal", "Legal"],
            ])}
          />
        </div>
      </FormSection>
      <FormSection title="Invoice / Receipt Printer Setting">
        <SelectField
          label="Printer"
          value={shop.printer}
          disabled={!manage}
          onChange={(v) => setShopEdit((e) => ({ ...e, printer: v }))}
          options={options([
            ["normal", "Normal Printer"],
            ["thermal", "Thermal Printer"],
            ["ask", "Always Ask"],
          ])}
        />
        {!manage && (
          <p className="mt-2 text-sm text-muted">
            Only a person who may manage settings can change the shop's printer choices.
          </p>
        )}
      </FormSection>

      <ThisPc printers={printers} list={pagePrinters} onChange={(p) => setPrintersEdit((e) => ({ ...e, ...p }))} />
      <ReceiptPrinter settings={receipt} onChange={setReceipt} />
      {receipt.connection !== "page" && <PrinterTests settings={receipt} />}
      <LogSection />
    </div>
  );
}

function ThisPc(p: {
  printers: DesktopPrinters;
  list: ReturnType<typeof usePagePrinters>;
  onChange: (patch: Partial<DesktopPrinters>) => void;
}) {
  const choices = (saved: string | null) => {
    const found = p.list.list.map((e) => ({ value: e.name, label: e.isDefault ? `${e.name} (system default)` : e.name }));
    const missing =
      saved !== null && p.list.state === "ready" && !p.list.list.some((e) => e.name === saved)
        ? [{ value: saved, label: `${saved} (not found on this PC)` }]
        : saved !== null && p.list.state !== "ready"
          ? [{ value: saved, label: saved }]
          : [];
    return [{ value: ASK, label: "Ask with the print dialog" }, ...missing, ...found];
  };
  const printer = (key: "invoicePrinter" | "receiptPrinter", label: string, paper: PaperName) => (
    <div className="flex items-end gap-2">
      <span className="min-w-0 flex-1">
        <SelectField
          label={label}
          value={p.printers[key] ?? ASK}
          onChange={(v) => p.onChange({ [key]: v === ASK ? null : v })}
          options={choices(p.printers[key])}
        />
      </span>
      <button
        type="button"
        className="btn"
        disabled={p.printers[key] === null}
        onClick={() => p.printers[key] && void printTestPage(p.printers[key], paper)}
      >
        Print test page
      </button>
    </div>
  );
  return (
    <FormSection title="This PC">
      <p className="mb-2 text-sm text-muted">These printers are set on this PC only. Every other PC of the shop keeps its own.</p>
      {p.list.state === "loading" && <p className="text-sm">Finding the printers of this PC...</p>}
      {p.list.state === "failed" && (
        <p role="alert" className="flex items-center gap-2 text-sm text-danger">
          The printers of this PC could not be listed.
          <button type="button" className="btn" onClick={p.list.refresh}>
            Retry
          </button>
        </p>
      )}
      <div className="grid grid-cols-2 gap-3">
        {printer("invoicePrinter", "Invoice printer", p.printers.invoicePaper)}
        {printer("receiptPrinter", "Receipt printer", "A4")}
        <SelectField
          label="Invoice paper"
          value={p.printers.invoicePaper}
          onChange={(v) => p.onChange({ invoicePaper: v as DesktopPrinters["invoicePaper"] })}
          options={options([
            ["A4", "A4"],
            ["A5", "A5"],
            ["Letter", "Letter"],
          ])}
        />
        <SelectField
          label="Receipt roll"
          value={p.printers.receiptRoll}
          onChange={(v) => p.onChange({ receiptRoll: v as DesktopPrinters["receiptRoll"] })}
          options={options([
            ["T58", "58 mm"],
            ["T80", "80 mm"],
          ])}
        />
        <SelectField
          label="Copies"
          value={String(p.printers.copies)}
          onChange={(v) => p.onChange({ copies: Number(v) })}
          options={["1", "2", "3", "4", "5"].map((v) => ({ value: v, label: v }))}
        />
        <div>
          <Checkbox
            label="Print after saving"
            checked={p.printers.printAfterSave}
            onChange={(v) => p.onChange({ printAfterSave: v })}
          />
          <p className="text-xs text-muted">A saved invoice or receipt is printed at once on its printer.</p>
        </div>
      </div>
    </FormSection>
  );
}

const escape = (t: string) => t.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

async function printTestPage(name: string, paper: PaperName) {
  const d = new Date();
  const two = (n: number) => String(n).padStart(2, "0");
  const at = `${two(d.getDate())}-${two(d.getMonth() + 1)}-${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}`;
  const html =
    `<!doctype html><html><head><meta charset="utf-8"><title>Printer test page</title></head><body>` +
    `<h1>VORN POS</h1><p>This page was printed by VORN POS to check this printer.</p>` +
    `<table><tr><th>Printer</th><td>${escape(name)}</td></tr><tr><th>Paper</th><td>${paper}</td></tr>` +
    `<tr><th>Printed at</th><td>${at}</td></tr></table></body></html>`;
  try {
    await printPage(html, { paper, copies: 1, silent: true, printer: name });
    toasts.success(`Test page sent to ${name}`);
  } catch (e) {
    if (receiptError(e).code === "print.no_printer") toasts.error(`${name} is not on this PC. Choose another printer.`);
    else toasts.error(`The test page could not be printed on ${name}. Check that the printer is on and connected.`);
  }
}

function ReceiptPrinter(p: { settings: ReceiptSettings; onChange: (patch: Partial<ReceiptSettings>) => void }) {
  const s = p.settings;
  const targets = useReceiptTargets(s.connection);
  const chosen = targetName(s);
  const serial = s.connection === "serial";
  return (
    <FormSection title="Receipt printer (ESC/POS)">
      <p className="mb-2 text-sm text-muted">
        Print receipts straight to a thermal printer: fast, the exact paper width, a paper cutter and a cash drawer. Set on
        this PC only.
      </p>
      <div className="grid grid-cols-2 gap-3">
        <SelectField
          label="Connection"
          className="col-span-2"
          value={s.connection}
          onChange={(v) => p.onChange({ connection: v as ReceiptSettings["connection"] })}
          options={options([
            ["page", "System printer, page print (as before)"],
            ["raw", "System printer, raw ESC/POS"],
            ["serial", "Serial port (Bluetooth or USB serial)"],
          ])}
        />
        {s.connection !== "page" && (
          <>
            {targets.state === "loading" && <p className="col-span-2 text-sm">Finding the printers and ports of this PC...</p>}
            {targets.state === "failed" && (
              <p role="alert" className="col-span-2 flex items-center gap-2 text-sm text-danger">
                The printers and ports of this PC could not be listed.
                <button type="button" className="btn" onClick={targets.refresh}>
                  Retry
                </button>
              </p>
            )}
            <div className="col-span-2 flex items-end gap-2">
              <span className="min-w-0 flex-1">
                <SelectField
                  label={serial ? "Serial port" : "System printer"}
                  value={chosen ?? NONE_CHOSEN}
                  onChange={(v) => {
                    const name = v === NONE_CHOSEN ? null : v;
                    p.onChange(serial ? { port: name } : { printer: name });
                  }}
                  options={targetOptions(chosen, targets.state, targets.list)}
                />
              </span>
              <button type="button" className="btn" onClick={targets.refresh}>
                Refresh
              </button>
            </div>
            {serial && targets.state === "ready" && targets.list.length === 0 && (
              <p className="col-span-2 text-sm">No serial port found. Pair the printer with this PC first, then tap Refresh.</p>
            )}
            {serial && (
              <SelectField
                label="Baud rate"
                value={String(s.baud)}
                onChange={(v) => p.onChange({ baud: Number(v) as ReceiptSettings["baud"] })}
                options={BAUD_RATES.map((b) => ({ value: String(b), label: String(b) }))}
              />
            )}
            <SelectField
              label="Paper"
              value={String(s.paper)}
              onChange={(v) => p.onChange({ paper: Number(v) as 58 | 80 })}
              options={options([
                ["58", "58 mm (384 dots)"],
                ["80", "80 mm (576 dots)"],
              ])}
            />
            <SelectField
              label="Print as"
              value={s.mode}
              onChange={(v) => p.onChange({ mode: v as ReceiptSettings["mode"] })}
              options={options([
                ["picture", "Picture"],
                ["text", "Text"],
              ])}
              hint={
                s.mode === "picture"
                  ? "The bill as it looks, in any language"
                  : "Printer font for test pages; bills print the same as Picture"
              }
            />
            <SelectField
              label="Code page"
              value={s.codePage}
              onChange={(v) => p.onChange({ codePage: v as ReceiptSettings["codePage"] })}
              options={options([
                ["cp858", "858 (Western European with €)"],
                ["cp437", "437 (USA)"],
                ["cp1252", "1252 (Windows Latin)"],
              ])}
            />
            <SelectField
              label="Copies"
              value={String(s.copies)}
              onChange={(v) => p.onChange({ copies: Number(v) as 1 | 2 | 3 })}
              options={["1", "2", "3"].map((v) => ({ value: v, label: v }))}
            />
            <SelectField
              label="Print speed"
              value={s.speed}
              onChange={(v) => p.onChange({ speed: v as ReceiptSettings["speed"] })}
              options={SPEED_OPTIONS}
            />
            <SelectField
              label="Print darkness"
              value={String(s.darkness)}
              onChange={(v) => p.onChange({ darkness: Number(v) })}
              options={Array.from({ length: 10 }, (_, i) => ({
                value: String(i + 1),
                label: i + 1 === 8 ? "8 (default)" : String(i + 1),
              }))}
            />
            <SelectField
              label="Render"
              value={s.render}
              onChange={(v) => p.onChange({ render: v as ReceiptSettings["render"] })}
              options={RENDER_OPTIONS}
            />
            <div className="flex flex-col gap-2 pt-6">
              <Checkbox label="Cut paper after printing" checked={s.cut} onChange={(cut) => p.onChange({ cut })} />
              <Checkbox label="Open the cash drawer" checked={s.drawer} onChange={(drawer) => p.onChange({ drawer })} />
            </div>
          </>
        )}
      </div>
    </FormSection>
  );
}

type StepState = "pending" | "working" | "done" | "failed";
interface LastTest {
  steps: Record<SendStep, StepState>;
  result: { bytes: number; ms: number } | null;
  error: ReceiptError | null;
}

function PrinterTests({ settings }: { settings: ReceiptSettings }) {
  const [running, setRunning] = useState(false);
  const busy = useRef(false);
  const [last, setLast] = useState<LastTest | null>(null);

  const reads = useTestBillReads();
  const tests = useMemo(() => printerTests(reads), [reads]);

  const run = async (test: PrinterTest, variant?: string) => {
    if (busy.current) return;
    busy.current = true;
    setRunning(true);
    let billId: string | undefined;
    if (test.bill) {
      try {
        const found = await reads.lastBill();
        if (found === null) {
          toasts.info(test.bill.none);
          return;
        }
        billId = found;
      } catch (e) {
        toasts.error(errorText(e));
        return;
      } finally {
        if (billId === undefined) {
          busy.current = false;
          setRunning(false);
        }
      }
    }
    const steps = Object.fromEntries(SEND_STEPS.map((s) => [s, "pending"])) as Record<SendStep, StepState>;
    let current = null as SendStep | null;
    setLast({ steps: { ...steps }, result: null, error: null });
    const s = settingsForTest(test, settings, variant);
    try {
      const result = await loggedSend(testAction(test, variant), test.job(s, variant, new Date(), billId), s, {
        overrides: test.overrides?.(variant),
        onStep: (step) => {
          if (current) steps[current] = "done";
          current = step;
          steps[step] = step === "done" ? "done" : "working";
          setLast({ steps: { ...steps }, result: null, error: null });
        },
      });
      setLast({ steps: { ...steps }, result, error: null });
    } catch (e) {
      if (current) steps[current] = "failed";
      setLast({ steps: { ...steps }, result: null, error: receiptError(e) });
    } finally {
      busy.current = false;
      setRunning(false);
    }
  };

  return (
    <FormSection title={TESTS_HEADING}>
      <p className="mb-2 text-sm text-muted">Tests use the choices above, even before they are saved.</p>
      <ul className="grid grid-cols-2 gap-2">
        {tests.map((t) => (
          <li key={t.id} className="flex items-center justify-between gap-2 rounded border border-line p-2">
            <span className="min-w-0">
              <span className="block text-sm font-medium">{t.label}</span>
              <span className="block text-xs text-muted">{t.hint}</span>
            </span>
            <span className="flex shrink-0 gap-1">
              {(t.variants ?? [{ label: t.label, value: undefined as unknown as string }]).map((v) => (
                <button
                  key={v.label}
                  type="button"
                  className="btn"
                  aria-label={t.variants ? `${t.label} ${v.label}` : t.label}
                  disabled={running}
                  onClick={() => void run(t, t.variants ? v.value : undefined)}
                >
                  {t.variants ? v.label : "Print"}
                </button>
              ))}
            </span>
          </li>
        ))}
      </ul>
      <section aria-label="Last test" className="mt-3">
        <h4 className="text-sm font-semibold">Last test</h4>
        {!last ? (
          <p className="text-sm text-muted">Nothing has been sent yet.</p>
        ) : (
          <>
            <ol className="text-sm">
              {SEND_STEPS.map((step) => (
                <li key={step}>
                  {STEP_LABELS[step]}: {last.steps[step]}
                </li>
              ))}
            </ol>
            {last.result && <p className="text-sm">{`Sent ${last.result.bytes} bytes in ${last.result.ms} ms`}</p>}
            {last.error && (
              <div role="alert" className="text-sm">
                <p>{`${last.error.code}: ${last.error.message}`}</p>
                <p>What to do: {last.error.hint}</p>
              </div>
            )}
          </>
        )}
      </section>
    </FormSection>
  );
}

function LogSection() {
  const entries = useLog();
  const text = logText(entries);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      toasts.success("Log copied");
    } catch {
      toasts.error("The log could not be copied.");
    }
  };
  return (
    <FormSection
      title="Log"
      aside={
        <span className="flex gap-2">
          <button type="button" className="btn" disabled={entries.length === 0} onClick={() => void copy()}>
            Copy log
          </button>
          <button type="button" className="btn" disabled={entries.length === 0} onClick={() => receiptLog.clear()}>
            Clear
          </button>
        </span>
      }
    >
      <p className="mb-1 text-sm text-muted">The last 50 prints and tests of this run.</p>
      {entries.length === 0 ? (
        <p className="text-sm">Nothing is logged yet.</p>
      ) : (
        <pre aria-label="Print log" className="max-h-48 overflow-auto rounded border border-line p-2 text-xs">
          {text}
        </pre>
      )}
    </FormSection>
  );
}
