// The editor page's save: one at a time, after the field being typed in has landed, with the
// refusal shown on the page or the page left for the document; and the conversion draft that
// goes with the page when it was left untouched.
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { todayIso } from "../../../data/dates";
import { DomainError } from "../../../data/domainError";
import type { InvalidRegister } from "../../../shell/kit/invalidFields";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import type { useEditorCalls } from "../queries";
import type { HostedEditor } from "./DocumentEditor";
import { paymentKept } from "./editorPageRules";
import { announceSale } from "../../../customer/cart";
import { formatMoneyText } from "../../../data/displayFormat";
import { isTouch } from "../../../shell/displayPrefs";
import { runEditorSave, type SaveAfter, type SaveHeld, type SaveState } from "./editorSave";
import { EDITOR_FIELDS, focusField, type EditorConfig, type EditorLoad } from "./editorSession";
import type { EditorState } from "./useEditorSession";
import { asksMarkDelivered } from "../../repairs/public";

const nextTurn = () => new Promise<void>((done) => setTimeout(done, 0));

type EditorCalls = ReturnType<typeof useEditorCalls>;

export function useEditorSave(p: {
  view: EditorLoad;
  config: EditorConfig;
  hosted: HostedEditor | undefined;
  calls: EditorCalls;
  editor: EditorState;
  commissionApplies: boolean;
  canCreateSales?: boolean;
}) {
  const { view, config, hosted, calls, editor, commissionApplies } = p;
  // The repair job's question after its invoice is issued or updated, answered before the page moves on.
  const [deliveredAsk, setDeliveredAsk] = useState<{ job: { id: string; number: string }; done: () => void } | null>(null);
  const { start, issued, latest, setMark, setSummary, setChangedElsewhere, setPageState } = editor;
  const isHosted = !!hosted;
  const navigate = useNavigate();
  const [saving, setSaving] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const held = useRef<SaveHeld>({ id: view.doc?.id ?? null, version: view.doc?.version ?? null });
  const savedHere = useRef(false);
  const running = useRef(false);
  const register = useRef<InvalidRegister | null>(null);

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
      // A client sale issued here is a finished sale for the customer display.
      if (outcome.issued && config.partyKind === "client" && !config.goodsOnly && isTouch()) {
        announceSale(formatMoneyText(now.figures.total), outcome.change > 0 ? formatMoneyText(outcome.change) : null);
      }
      for (const [i, text] of outcome.toasts.entries()) (i === 0 ? toasts.success : toasts.info)(text);
      const job = view.repairJob;
      const issuedOrUpdated = outcome.issued || view.doc?.status === "issued";
      if (job && asksMarkDelivered({ repairJob: job, issuedOrUpdated, canCreateSales: !!p.canCreateSales })) {
        await new Promise<void>((done) => setDeliveredAsk({ job: { id: job.id, number: job.number }, done }));
        setDeliveredAsk(null);
      }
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

  return { save, saving, leaving, running, register, savedHere, deliveredAsk };
}

// Drops of fresh conversion drafts waiting one turn; a remount within it takes its back.
const pendingDrops = new Map<string, ReturnType<typeof setTimeout>>();

// A conversion draft left untouched goes with the page; a remount within the turn keeps it.
export function useDropUntouchedConversion(
  view: EditorLoad,
  calls: EditorCalls,
  fresh: boolean,
  savedHere: { current: boolean },
) {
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
  const latestFresh = useRef(fresh);
  latestFresh.current = fresh;
}
