// The document editor page: one draft in memory, its two panes and its foot, the keys of the
// page, and the save that writes it. The panes read the session through `useEditor()`.
import { useContext, useEffect, useRef, useState } from "react";
import { publishCart } from "../../../customer/cart";
import { parseMoney } from "../../../data/money";
import { useDisplayPrefs } from "../../../shell/displayPrefs";
import { FormPage } from "../../../shell/kit/FormPage";
import { InvalidRegisterContext, type InvalidRegister } from "../../../shell/kit/invalidFields";
import { useAccess } from "../../../shell/StaffSession";
import { useEditorCalls } from "../queries";
import { BillPane } from "./bill/BillPane";
import { commissionOffered } from "./bill/CommissionBlock";
import type { DraftModel } from "../model/draftModel";
import { EditorFoot } from "./EditorFoot";
import { EditorHeaderActions } from "./EditorHeaderActions";
import type { SaveAfter } from "./editorSave";
import {
  EDITOR_CONFIGS,
  EDITOR_FIELDS,
  EditorContext,
  EditorLinesContext,
  focusField,
  type EditorConfig,
  type EditorLoad,
  type EditorPageState,
  type EditorSession,
  type FollowedLines,
} from "./editorSession";
import { EditorPreview } from "./extras/EditorPreview";
import { ExtrasTabs } from "./extras/ExtrasTabs";
import type { ExtrasSection } from "./extras/extrasModel";
import { LinesPane } from "./lines/LinesPane";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { MarkDeliveredQuestion } from "../../repairs/public";
import { useDropUntouchedConversion, useEditorSave } from "./useEditorSave";
import { useEditorKeys } from "./useEditorKeys";
import { useEditorSession, useEditorState } from "./useEditorSession";
import { usePrintArming } from "./usePrintArming";

// Saving a hosted editor hands the page state to the host's own handler, which answers
// whether the save went on (false: the host showed why not, and the page stays).
type HostedSave = (
  state: { model: EditorSession["model"]; page: EditorPageState },
  issue: boolean,
  after: SaveAfter,
) => Promise<boolean>;

// The recurring template form: the invoice editor without number, payments or printing.
export interface RecurringHost {
  recurring: true;
  onSave: HostedSave;
}

// The return form (and a delivery note made from an invoice): the return's own titles and
// configuration, lines that follow their source, the text under the totals, and every change
// of the draft told to the host, which saves it in the background.
export interface ReturnHost {
  recurring?: false;
  config: EditorConfig;
  followed: FollowedLines;
  totalsHint: string | null;
  // A draft saved in the background: leaving the page does not ask about changes.
  savesInBackground: boolean;
  onChange(model: EditorSession["model"]): void;
  onSave: HostedSave;
}

export type HostedEditor = RecurringHost | ReturnHost;

const returnHostOf = (hosted: HostedEditor | undefined): ReturnHost | null =>
  hosted && !hosted.recurring ? hosted : null;

export interface DocumentEditorProps {
  view: EditorLoad;
  hosted?: HostedEditor;
  // Loads the document again and starts the editor over from it (after "document.changed").
  onReopen?: () => void;
}

// Hands the form's invalid-field register up to the page, which runs its own checks.
function RegisterProbe({ into }: { into: { current: InvalidRegister | null } }) {
  into.current = useContext(InvalidRegisterContext);
  return null;
}

// On a touch terminal a client sale being written (not goods-only, not hosted, not issued)
// shows on the customer display, its lines in the order they were entered.
function useLiveSale(config: EditorConfig, isHosted: boolean, issued: boolean, model: DraftModel, payDraft: string) {
  const touch = useDisplayPrefs().terminal === "touch";
  const publishes = touch && config.partyKind === "client" && !config.goodsOnly && !isHosted && !issued;
  useEffect(() => {
    if (!publishes) return;
    const { totals, totalsError } = model.computed;
    let paid: number | null = null;
    try {
      paid = payDraft.trim() ? parseMoney(payDraft) : null;
    } catch {
      paid = null;
    }
    publishCart({
      state: { lines: [...model.state.lines].reverse(), docTaxIds: model.state.docTaxIds },
      totals: totalsError ? null : { ...totals, lines: [...totals.lines].reverse() },
      totalsError: totalsError ?? undefined,
      taxes: model.taxes.map((t) => ({ id: t.id, name: t.name })),
      paid,
    });
  });
  useEffect(() => (publishes ? () => publishCart(null) : undefined), [publishes]);
}

export function DocumentEditor({ view, hosted, onReopen }: DocumentEditorProps) {
  const returnHost = returnHostOf(hosted);
  const config = returnHost?.config ?? EDITOR_CONFIGS[view.type as keyof typeof EDITOR_CONFIGS];
  const isHosted = !!hosted;
  const access = useAccess();
  const calls = useEditorCalls();
  const state = useEditorState(view, config, isHosted);
  const { start, page, figures, issued, readOnly, pay, latest, markText } = state;
  // The extras section the More menu asked for; each ask opens it again.
  const [extras, setExtras] = useState<{ section: ExtrasSection | null; ask: number }>({ section: null, ask: 0 });
  const [preview, setPreview] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const shortcutsRef = useRef<HTMLButtonElement>(null);

  const canCommission = access.allows("sales.create");
  const commissionApplies = commissionOffered({ config, view, model: start.model, hosted: isHosted }, canCommission);

  const { save, saving, leaving, running, register, savedHere, deliveredAsk } = useEditorSave({
    view,
    config,
    hosted,
    calls,
    editor: state,
    commissionApplies,
    canCreateSales: access.allows("sales.create"),
  });
  const saveNow = (issue: boolean, after: SaveAfter) => void save(issue, after);
  const printing = usePrintArming(latest);
  const { session, linesSession } = useEditorSession(view, config, isHosted, state, {
    save: saveNow,
    saving,
    armPrint: printing.armPrint,
    followed: returnHost?.followed ?? null,
    totalsHint: returnHost?.totalsHint ?? null,
  });

  // The return form drops its own untouched draft when it is left.
  useDropUntouchedConversion(view, calls, figures.fresh && !returnHost, savedHere);

  // Every change of the draft is the host's to save.
  const onChange = returnHost?.onChange;
  const changes = useRef(state.rev);
  useEffect(() => {
    if (state.rev === changes.current) return;
    changes.current = state.rev;
    onChange?.(start.model);
  }, [state.rev, onChange, start.model]);
  useLiveSale(config, isHosted, issued, start.model, page.payDraft);

  // A new document starts in the item box.
  useEffect(() => {
    if (!view.doc && !isHosted) document.getElementById(EDITOR_FIELDS.item)?.focus();
  }, [view.doc, isHosted]);

  useEditorKeys({
    config,
    isHosted,
    figures,
    session,
    preview,
    print: () => {
      if (running.current || latest.current.printLocked) return;
      void save(!issued, "print");
    },
    openShortcuts: () => setShortcutsOpen(true),
  });

  const title = issued && view.doc?.number ? view.doc.number : config.title;

  return (
    <EditorContext.Provider value={session}>
      <EditorLinesContext.Provider value={linesSession}>
        <FormPage
          title={title}
          titleHidden
          dirty={figures.dirty && !leaving && !returnHost?.savesInBackground}
          saving={saving}
          onSave={() => save(false, null, true)}
          onSaveAndIssue={!isHosted && !issued ? () => save(true, null, true) : undefined}
          saveLabel={issued ? "Update" : "Save"}
          hideButtons={!isHosted}
          actions={
            <EditorHeaderActions
              preview={preview}
              onPreview={setPreview}
              onOpenSection={(section) => setExtras((e) => ({ section, ask: e.ask + 1 }))}
              shortcutsRef={shortcutsRef}
              onShortcuts={() => setShortcutsOpen(true)}
              isHosted={isHosted}
              issued={issued}
              readOnly={readOnly}
              saving={saving}
              save={saveNow}
            />
          }
          onFieldError={(field, text) => {
            if (field !== "date") return false;
            state.setMark({ field: "date", text });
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
          <EditorFoot
            preview={preview}
            config={config}
            view={view}
            figures={figures}
            pay={pay}
            pendingPayments={page.pending.length}
            isHosted={isHosted}
            issued={issued}
            readOnly={readOnly}
            lineCount={start.model.state.lines.length}
            qtySum={start.model.state.lines.reduce((sum, l) => sum + l.qty, 0)}
            summary={state.summary}
            changedElsewhere={state.changedElsewhere}
            onReopen={onReopen}
            paymentsError={markText("payments")}
            armPrint={printing.armPrint}
            saving={saving}
            save={saveNow}
            primaryRef={printing.primaryRef}
            hint={printing.hint}
            setHint={printing.setHint}
          />
          <MarkDeliveredQuestion job={deliveredAsk?.job ?? null} onDone={() => deliveredAsk?.done()} />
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
