// The document editor page: one draft in memory, its two panes and its foot, the keys of the
// page, and the save that writes it. The panes read the session through `useEditor()`.
import { useNavigate } from "@tanstack/react-router";
import { useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { formatScreenMoney } from "../../../data/displayFormat";
import { formatQty } from "../../../data/qty";
import { todayIso } from "../../../data/dates";
import { DomainError } from "../../../data/domainError";
import { FormPage } from "../../../shell/kit/FormPage";
import { Dialog } from "../../../shell/kit/Dialog";
import { InvalidRegisterContext, type InvalidRegister } from "../../../shell/kit/invalidFields";
import { SegmentedChoice } from "../../../shell/kit/SegmentedChoice";
import { isDialogOpen } from "../../../shell/shortcuts";
import { useAppKey } from "../../../shell/useShortcut";
import { useAccess } from "../../../shell/StaffSession";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import { useEditorCalls } from "../queries";
import { BillPane } from "./bill/BillPane";
import { commissionOffered } from "./bill/CommissionBlock";
import { PaymentsSection } from "./bill/PaymentsSection";
import { editorFigures, startEditor } from "./editorFigures";
import { runEditorSave, type SaveAfter, type SaveHeld, type SaveState } from "./editorSave";
import {
  EDITOR_CONFIGS,
  EDITOR_FIELDS,
  EditorContext,
  EditorLinesContext,
  type EditorConfig,
  type EditorLoad,
  type EditorField,
  type EditorMark,
  type EditorPageState,
  type EditorSession,
} from "./editorSession";
import { EditorMoreMenu } from "./extras/EditorMoreMenu";
import { EditorPreview } from "./extras/EditorPreview";
import { ExtrasTabs } from "./extras/ExtrasTabs";
import type { ExtrasSection } from "./extras/extrasModel";
import { LinesPane } from "./lines/LinesPane";
import type { LineTotals } from "../model/documentTotals";

const PRINT_LABELS: Record<EditorConfig["type"], string> = {
  invoice: "Print Bill",
  estimate: "Print Estimate",
  sale_order: "Print Sale Order",
  delivery_note: "Print Delivery Note",
  purchase: "Print Purchase",
  purchase_order: "Print Purchase Order",
};

const LOCKED_HINT = "Enter the full payment to print the bill";
const paymentKept = (noun: string) =>
  `The payment typed is taken when the ${noun} is issued, not with a draft. It stays in the Payment box.`;
const ARMED_HINT = "Press Enter again to print";

export interface HostedEditor {
  // The recurring template form: saving hands the page state to its own handler.
  recurring: true;
  onSave(state: { model: EditorSession["model"]; page: EditorPageState }, issue: boolean, after: SaveAfter): Promise<void>;
}

export interface DocumentEditorProps {
  view: EditorLoad;
  hosted?: HostedEditor;
  // Loads the document again and starts the editor over from it (after "document.changed").
  onReopen?: () => void;
}

// Drops of fresh conversion drafts waiting one turn; a remount within it takes its back.
const pendingDrops = new Map<string, ReturnType<typeof setTimeout>>();

const nextTurn = () => new Promise<void>((done) => setTimeout(done, 0));

// The typed amount of the payment box, or null when it is empty or holds no amount.
function typedPayment(text: string): number | null {
  const t = text.trim();
  if (!t || !/^\d{1,13}(\.\d{0,2})?$/.test(t.replace(/,/g, ""))) return null;
  return Math.round(Number(t.replace(/,/g, "")) * 100);
}

function focusField(id: string) {
  const el = document.getElementById(id);
  if (!el) return;
  el.scrollIntoView?.({ block: "center" });
  el.focus();
}

// Hands the form's invalid-field register up to the page, which runs its own checks.
function RegisterProbe({ into }: { into: { current: InvalidRegister | null } }) {
  into.current = useContext(InvalidRegisterContext);
  return null;
}

export function DocumentEditor({ view, hosted, onReopen }: DocumentEditorProps) {
  const config = EDITOR_CONFIGS[view.type];
  const isHosted = !!hosted;
  const navigate = useNavigate();
  const access = useAccess();
  const calls = useEditorCalls();
  // Made once: a draft of a long bill is not worth building again on every draw.
  const [start] = useState(() => startEditor(view, config, isHosted));
  const [rev, setRev] = useState(0);
  const [page, setPageState] = useState<EditorPageState>(start.page);
  const [saving, setSaving] = useState(false);
  const [mark, setMark] = useState<EditorMark | null>(null);
  const markText = (field: EditorField) => (mark?.field === field ? mark.text : null);
  // The extras section the More menu asked for; each ask opens it again.
  const [extras, setExtras] = useState<{ section: ExtrasSection | null; ask: number }>({ section: null, ask: 0 });
  const [summary, setSummary] = useState<string[]>([]);
  const [preview, setPreview] = useState(false);
  const [hint, setHint] = useState<string | null>(null);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [leaving, setLeaving] = useState(false);
  // The document was saved elsewhere since it loaded: what was typed stays, and the page
  // offers to open the stored one.
  const [changedElsewhere, setChangedElsewhere] = useState(false);
  const held = useRef<SaveHeld>({ id: view.doc?.id ?? null, version: view.doc?.version ?? null });
  const savedHere = useRef(false);
  const running = useRef(false);
  const register = useRef<InvalidRegister | null>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const shortcutsRef = useRef<HTMLButtonElement>(null);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const issued = view.doc?.status === "issued";
  const readOnly = view.doc?.status === "void";
  const figures = editorFigures(view, start.model, page, start.baseline, isHosted);
  const canCommission = access.allows("sales.create");
  const commissionApplies = commissionOffered({ config, view, model: start.model, hosted: isHosted }, canCommission);

  // Any change of the draft, the payments or the item box clears the refusal shown.
  const clearRefusal = () => {
    setMark(null);
    setSummary([]);
    setChangedElsewhere(false);
  };

  const typed = typedPayment(page.payDraft);
  const afterPayment = typed !== null && typed > 0 && figures.balance > 0 ? figures.balance - typed : figures.balance;
  // Only printing a new or draft bill waits for the full payment; an issued one prints as it is.
  const printLocked =
    config.payments && !isHosted && !issued && !(figures.total > 0 && !page.payBad && afterPayment <= 0);

  const latest = useRef({ page, figures, printLocked });
  latest.current = { page, figures, printLocked };

  async function save(issue: boolean, after: SaveAfter, fromKey = false): Promise<void> {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    try {
      // A field that commits on blur lands first.
      (document.activeElement as HTMLElement | null)?.blur?.();
      await nextTurn();
      const now = latest.current;
      const state: SaveState = {
        config,
        view,
        model: start.model,
        page: now.page,
        figures: now.figures,
        hosted: isHosted,
        today: todayIso(),
        invalidField: register.current?.any() ?? false,
        commissionApplies,
        printAfterSave: false,
      };
      if (issue && !issued && !after) {
        state.printAfterSave = await calls.printers().then((p) => !!p?.printAfterSave, () => false);
      }
      const outcome = await runEditorSave(
        state,
        { issue, after },
        held.current,
        {
          ...calls,
          hostedSave: hosted ? (i, a) => hosted.onSave({ model: start.model, page: now.page }, i, a) : undefined,
        },
        JSON.stringify(now.page.commission) !== start.baseline.commissionText,
      );
      if (outcome.kind === "refused") {
        const r = outcome.refusal;
        setSummary(r.summary);
        setMark({ field: r.field, text: r.fieldText });
        if (r.toast) toasts.error(r.toast);
        const id = r.field === "invalid" ? register.current?.first() : EDITOR_FIELDS[r.field];
        if (id) focusField(id);
        return;
      }
      savedHere.current = true;
      for (const [i, text] of outcome.toasts.entries()) (i === 0 ? toasts.success : toasts.info)(text);
      if (outcome.paymentKept) {
        // A draft takes no payment: the amount typed stays in the box, and the page stays, so
        // that issuing takes it.
        toasts.info(paymentKept(config.partyKind === "supplier" ? "purchase" : "invoice"));
        return;
      }
      setPageState((p) => ({ ...p, payDraft: "", payBad: false }));
      setLeaving(true);
      await nextTurn();
      if (outcome.target) void navigate({ to: outcome.target, replace: true });
    } catch (failure) {
      const text = errorText(failure);
      const code = failure instanceof DomainError ? failure.code : "";
      if (code === "document.changed") {
        setSummary([text]);
        setChangedElsewhere(true);
      } else if (code.startsWith("date.")) {
        setMark({ field: "date", text });
        focusField(EDITOR_FIELDS.date);
      } else if (fromKey) {
        throw failure;
      } else {
        setSummary([text]);
      }
    } finally {
      running.current = false;
      setSaving(false);
    }
  }

  function armPrint() {
    if (hintTimer.current) clearTimeout(hintTimer.current);
    if (latest.current.printLocked) {
      setHint(LOCKED_HINT);
      hintTimer.current = setTimeout(() => setHint(null), 2500);
      return;
    }
    setHint(ARMED_HINT);
    primaryRef.current?.focus();
  }

  const session = useMemo<EditorSession>(
    () => ({
      config,
      view,
      model: start.model,
      rev,
      change(edit) {
        edit(start.model);
        setRev((r) => r + 1);
        clearRefusal();
      },
      page,
      setPage(changes) {
        setPageState((p) => ({ ...p, ...changes }));
        setRev((r) => r + 1);
        clearRefusal();
      },
      figures,
      hosted: isHosted,
      issued,
      readOnly,
      save: (issue, after) => void save(issue, after),
      saving,
      mark,
      armPrint,
    }),
    [config, view, start, rev, page, isHosted, issued, readOnly, saving, mark],
  );

  // The lines pane's session: made again only when what the lines show changed.
  const lineFigures = useSameLineFigures(start.model.totals.lines);
  const itemTaxKey = figures.itemTaxes.map((t) => t.id).join("\u0000");
  const linesSession = useMemo(
    () => session,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      start.model.state.lines,
      start.model.state.discountLevel,
      lineFigures,
      itemTaxKey,
      page.entryPending,
      config,
      view,
      isHosted,
      issued,
      readOnly,
    ],
  );

  // A conversion draft left untouched goes with the page; a remount within the turn keeps it.
  useEffect(() => {
    const id = view.doc?.id;
    if (!id) return;
    const waiting = pendingDrops.get(id);
    if (waiting) {
      clearTimeout(waiting);
      pendingDrops.delete(id);
    }
    return () => {
      const f = latestFresh.current;
      if (!view.madeFromSource || !f || savedHere.current) return;
      pendingDrops.set(
        id,
        setTimeout(() => {
          pendingDrops.delete(id);
          void calls.dropFresh(id).catch(() => undefined);
        }, 0),
      );
    };
  }, [view.doc?.id]);
  const latestFresh = useRef(figures.fresh);
  latestFresh.current = figures.fresh;

  // A new document starts in the item box.
  useEffect(() => {
    if (!view.doc && !isHosted) document.getElementById(EDITOR_FIELDS.item)?.focus();
  }, [view.doc, isHosted]);

  useEffect(() => () => {
    if (hintTimer.current) clearTimeout(hintTimer.current);
  }, []);

  // Page keys: the Form view only, no held key, nothing while a dialog is open.
  const pageKey = (action: () => void) => (e: KeyboardEvent) => {
    if (e.repeat || preview || isDialogOpen()) return;
    action();
  };
  const withPayments = config.payments && !isHosted;
  useAppKey(
    "F2",
    pageKey(() => {
      const row = document.activeElement?.closest?.("[data-line-row]");
      if (!row) focusField(EDITOR_FIELDS.item);
    }),
    { inFields: true },
  );
  useAppKey(
    "F3",
    pageKey(() => {
      session.setPage({ customer: true });
      setTimeout(() => focusField(EDITOR_FIELDS.party), 0);
    }),
    { inFields: true },
  );
  useAppKey("F4", pageKey(() => focusField(EDITOR_FIELDS.discount)), { inFields: true, enabled: !config.goodsOnly });
  useAppKey(
    "F6",
    pageKey(() => {
      const box = document.getElementById(EDITOR_FIELDS.payments) as HTMLInputElement | null;
      box?.focus();
      box?.select?.();
    }),
    { inFields: true, enabled: withPayments },
  );
  useAppKey(
    "F9",
    pageKey(() => session.setPage({ payDraft: (figures.balance / 100).toFixed(2), payBad: false })),
    { inFields: true, enabled: withPayments && figures.balance > 0 },
  );
  useAppKey(
    "Ctrl+P",
    pageKey(() => {
      if (running.current || latest.current.printLocked) return;
      void save(!issued, "print");
    }),
    { inFields: true, enabled: !isHosted },
  );
  const openShortcuts = pageKey(() => setShortcutsOpen(true));
  useAppKey("F1", openShortcuts, { inFields: true });
  // A question mark typed into a field is text, not a key of the page.
  useAppKey("Shift+?", openShortcuts);
  useAppKey("?", openShortcuts);

  const title = issued && view.doc?.number ? view.doc.number : config.title;
  const lineCount = start.model.state.lines.length;
  const qtySum = start.model.state.lines.reduce((sum, l) => sum + l.qty, 0);
  const rowActions = !isHosted && !issued && !readOnly;

  // "Save" keeps a draft; "Issue" issues, taking an amount typed in the payment box too.
  const rowButtons = (issueTitle: string) => (
    <>
      <button type="button" className="btn" disabled={saving} onClick={() => void save(false, null)}>
        Save
      </button>
      <button type="button" className="btn" title={issueTitle} disabled={saving} onClick={() => void save(true, null)}>
        Issue
      </button>
    </>
  );

  const primaryLabel = issued ? "Update" : PRINT_LABELS[config.type];
  const primary = () => {
    if (issued) return void save(false, null);
    if (printLocked) {
      setHint(LOCKED_HINT);
      return;
    }
    setHint(null);
    void save(true, "print");
  };

  const headerActions: ReactNode = (
    <>
      <SegmentedChoice
        label="View"
        size="sm"
        value={preview ? "preview" : "form"}
        options={[
          { value: "form", label: "Form" },
          { value: "preview", label: "Preview" },
        ]}
        onChange={(v) => setPreview(v === "preview")}
      />
      <EditorMoreMenu onOpenSection={(section) => setExtras((e) => ({ section, ask: e.ask + 1 }))} />
      <button ref={shortcutsRef} type="button" className="btn" title="F1" onClick={() => setShortcutsOpen(true)}>
        Shortcuts
      </button>
      {!isHosted && !readOnly && (
        <button type="button" className="btn" disabled={saving} onClick={() => void save(!issued, "send")}>
          Send
        </button>
      )}
      {!isHosted && issued && (
        <button type="button" className="btn" disabled={saving} onClick={() => void save(false, "print")}>
          Print
        </button>
      )}
    </>
  );

  const balanceRow = () => {
    if (!withPayments) return null;
    const fullyPaid = typed === null && figures.balance === 0 && (page.pending.length > 0 || view.recorded.credit > 0);
    const label =
      afterPayment < 0
        ? "Change to give"
        : `${config.partyKind === "supplier" ? "Balance" : "Balance Due"}${typed !== null && typed > 0 && afterPayment > 0 ? " after this payment" : ""}`;
    const tone = afterPayment > 0 ? "text-red-600" : afterPayment < 0 ? "text-sky-600" : "text-green-600";
    return (
      <div className="flex items-baseline justify-between gap-4">
        {fullyPaid ? (
          <span className="text-green-600">✓ Fully paid</span>
        ) : (
          <>
            <span>{label}</span>
            <output aria-label={label} className={`font-semibold tabular-nums ${tone}`}>
              {formatScreenMoney(Math.abs(afterPayment))}
            </output>
          </>
        )}
      </div>
    );
  };

  return (
    <EditorContext.Provider value={session}>
      <EditorLinesContext.Provider value={linesSession}>
        <FormPage
          title={title}
          titleHidden
          dirty={figures.dirty && !leaving}
          saving={saving}
          onSave={() => save(false, null, true)}
          onSaveAndIssue={!isHosted && !issued ? () => save(true, null, true) : undefined}
          saveLabel={issued ? "Update" : "Save"}
          hideButtons={!isHosted}
          actions={headerActions}
          onFieldError={(field, text) => {
            if (field !== "date") return false;
            setMark({ field: "date", text });
            focusField(EDITOR_FIELDS.date);
          }}
        >
          <RegisterProbe into={register} />
          {preview && <EditorPreview />}
          {/* Side by side only where the lines table keeps every column in view beside the
            bill; narrower, the bill follows the lines. */}
          <div hidden={preview} className="flex flex-col gap-4 xl:flex-row">
            <div className="flex min-w-0 flex-1 flex-col gap-4" role="region" aria-label="Lines">
              <LinesPane />
              <ExtrasTabs collapsible section={extras.section} ask={extras.ask} onSection={(section) => setExtras((e) => ({ ...e, section }))} />
            </div>
            <div className="w-full shrink-0 xl:w-96" role="region" aria-label="Bill">
              <BillPane errors={{ date: markText("date"), party: markText("party"), commission: markText("commission") }} />
            </div>
          </div>
          {/* Positioned, so its screen-reader-only labels stay inside the page's scroller: placed
            against the window, below a long bill they let the wheel scroll the whole window away. */}
        <footer hidden={preview} aria-label="Totals and actions" className="relative mt-4 flex flex-col gap-3 border-t border-gray-300 pt-3 dark:border-gray-700">
            {summary.length > 0 && (
              <ul role="alert" aria-label="Why the document was not saved" className="rounded border border-red-600 px-3 py-2 text-red-700 dark:text-red-400">
                {summary.map((t) => (
                  <li key={t}>{t}</li>
                ))}
                {changedElsewhere && onReopen && (
                  <li>
                    <button type="button" className="btn mt-2" onClick={onReopen}>
                      Open the document again
                    </button>
                  </li>
                )}
              </ul>
            )}
            <div className="flex flex-wrap items-start justify-between gap-4">
              {!isHosted && (
                <div className="flex gap-2" aria-label="Counts">
                  <span className="rounded-full bg-gray-100 px-3 py-1 text-sm dark:bg-gray-800">Items {lineCount}</span>
                  <span className="rounded-full bg-gray-100 px-3 py-1 text-sm dark:bg-gray-800">Qty {formatQty(qtySum).replace(/\.?0+$/, "")}</span>
                </div>
              )}
              <div className="flex min-w-64 flex-col gap-1">
                {!config.goodsOnly && (
                  <div className="flex items-baseline justify-between gap-4 text-lg">
                    <span>Total</span>
                    <output aria-label="Total" className="font-semibold tabular-nums">{formatScreenMoney(figures.total)}</output>
                  </div>
                )}
                {balanceRow()}
                {withPayments && view.recorded.writtenOff > 0 && (
                  <div className="flex justify-between gap-4 text-sm">
                    <span>Write-Off</span>
                    <span className="tabular-nums">{formatScreenMoney(view.recorded.writtenOff)}</span>
                  </div>
                )}
                {withPayments && figures.carried > 0 && (
                  <div className="flex justify-between gap-4 text-sm">
                    <span>Amount Carry Forward</span>
                    <span className="tabular-nums">{formatScreenMoney(figures.carried)}</span>
                  </div>
                )}
              </div>
            </div>
            {!isHosted && (
              <PaymentsSection
                error={markText("payments")}
                onPayEnter={armPrint}
                actions={rowActions && config.payments ? rowButtons("Save and issue without payment (credit)") : undefined}
              />
            )}
            <div className="flex flex-wrap items-center justify-end gap-2">
              {rowActions && !config.payments && rowButtons("Save and issue")}
              {!isHosted && !readOnly && (
                <div className="flex flex-col items-end">
                  <button
                    ref={primaryRef}
                    type="button"
                    className={`btn-primary ${printLocked ? "opacity-60" : ""}`}
                    disabled={saving}
                    aria-disabled={printLocked ? true : undefined}
                    title={printLocked ? LOCKED_HINT : undefined}
                    onClick={primary}
                    onKeyDown={(e) => {
                      if (e.key === "Enter" && e.repeat) e.preventDefault();
                      if (e.key === "Escape") {
                        e.preventDefault();
                        e.stopPropagation();
                        setHint(null);
                        focusField(EDITOR_FIELDS.payments);
                      }
                    }}
                  >
                    {printLocked && <span aria-hidden="true">🔒 </span>}
                    {primaryLabel} <kbd className="ml-1 text-xs opacity-70">{issued ? "Ctrl+S" : "Enter"}</kbd>
                  </button>
                  {hint && <p className="mt-1 text-xs text-gray-600 dark:text-gray-400">{hint}</p>}
                </div>
              )}
            </div>
          </footer>
          <ShortcutsDialog
            open={shortcutsOpen}
            config={config}
            hosted={isHosted}
            issued={issued}
            onClose={() => {
              setShortcutsOpen(false);
              setTimeout(() => shortcutsRef.current?.focus(), 0);
            }}
          />
        </FormPage>
      </EditorLinesContext.Provider>
    </EditorContext.Provider>
  );
}

// The lines' figures as last handed out while every line's figures stay the same: a change of
// the shipping or the adjustment works the totals out again but leaves the lines' figures be.
function useSameLineFigures(lines: LineTotals[]): LineTotals[] {
  const last = useRef(lines);
  const prev = last.current;
  if (prev !== lines && !(prev.length === lines.length && lines.every((l, i) => sameLineFigures(l, prev[i])))) {
    last.current = lines;
  }
  return last.current;
}

function sameLineFigures(a: LineTotals, b: LineTotals): boolean {
  if (a.amount !== b.amount || a.discount !== b.discount || a.taxable !== b.taxable || a.tax !== b.tax || a.net !== b.net) return false;
  const ka = Object.keys(a.taxByTax);
  return ka.length === Object.keys(b.taxByTax).length && ka.every((k) => a.taxByTax[k] === b.taxByTax[k]);
}

function ShortcutsDialog(p: { open: boolean; config: EditorConfig; hosted: boolean; issued: boolean; onClose: () => void }) {
  const c = p.config;
  const withPayments = c.payments && !p.hosted;
  const page: [string, string][] = [
    ["F2", "Item"],
    ["F3", c.partyKind === "supplier" ? "Supplier Name" : "Client"],
    ...(!c.goodsOnly ? [["F4", "Discount"] as [string, string]] : []),
    ...(withPayments ? ([["F6", "Add Payment"], ["F9", "Fill the full amount"]] as [string, string][]) : []),
    ...(!p.hosted && !p.issued ? [["Ctrl+Enter", "Issue without payment, no print"] as [string, string]] : []),
    ...(!p.hosted ? [["Ctrl+P", p.issued ? "Print this document" : PRINT_LABELS[c.type]] as [string, string]] : []),
    ...(withPayments ? [["Enter, Enter", "Print Bill, from the Payment box"] as [string, string]] : []),
    ["Ctrl+S", p.issued ? "Update" : "Save"],
    ["Esc", "Close the page or leave without saving"],
    ["F1 / ?", "Show these shortcuts"],
  ];
  const sections: [string, [string, string][]][] = [
    ["This page", page],
    [
      "The lines",
      [
        ["Up / Down", "Move between the Item box and the lines"],
        ["Enter / F2", "Open the line's details"],
        ["Alt+Up / Alt+Down", "Move the line up or down (or drag its grip)"],
        ["Delete", "Remove the line"],
      ],
    ],
    ["Everywhere", [["Ctrl+K", "Go to any page"]]],
  ];
  return (
    <Dialog open={p.open} title="Keyboard shortcuts" onClose={p.onClose}>
      {sections.map(([name, keys]) => (
        <section key={name} aria-label={name} className="mb-3">
          <h3 className="mb-1 font-semibold">{name}</h3>
          <dl className="grid grid-cols-[10rem_1fr] gap-x-3 gap-y-1 text-sm">
            {keys.map(([key, what]) => (
              <div key={key} className="contents">
                <dt>
                  <kbd>{key}</kbd>
                </dt>
                <dd>{what}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </Dialog>
  );
}
