// The return form (and the form of a delivery note made from an invoice): the document editor
// hosted with the return's own titles, its lines following their source (each within what is
// left of its source line, serial numbers ticked per unit, batches picked among those the
// source line took). Every change of a draft is saved in the background; leaving a draft that
// was never saved drops it. "Save" issues a draft and "Update" changes an issued one, after
// checking each line, then opens its page.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useMemo, useRef, useState } from "react";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { QuantityField } from "../../shell/kit/NumberField";
import { errorText } from "../../strings/messages";
import {
  DocumentEditor,
  EDITOR_CONFIGS,
  type DraftLine,
  type DraftModel,
  type EditorSession,
  type FollowedLines,
  type ReturnHost,
} from "../documents/public";
import {
  useReturnCalls,
  useReturnIssue,
  useReturnLoad,
  useReturnUpdateIssued,
  type DraftInput,
  type ReturnForm,
  type ReturnFormLine,
} from "./queries";
import { KIND_WORDS, lineProblems, returnEditorConfig, type FormKind } from "./returnRules";

const SAVE_AFTER_MS = 600;
const firstLine = (text: string) => text.split("\n")[0] || "Item";

// The serial numbers to tick and the batches to pick of one line, under its row.
function LinePicks({ line, rule, change }: { line: DraftLine; rule: ReturnFormLine; change: EditorSession["change"] }) {
  const name = firstLine(line.description);
  const ticked = line.serialIds ?? [];
  const picks = line.batchPicks ?? [];
  const { key: _key, ...rest } = line;
  const setSerials = (ids: string[]) => {
    const labels = new Map(rule.serials.map((s) => [s.id, s.label]));
    change((m) => m.updateLine(line.key, { ...rest, serialIds: ids, serialNames: ids.map((id) => labels.get(id) ?? id), qty: ids.length * 1000 }));
  };
  const setPick = (batchId: string, qty: number) => {
    const others = picks.filter((p) => p.batchId !== batchId);
    const batch = rule.batches.find((b) => b.batchId === batchId);
    const next = qty > 0 ? [...others, { batchId, qty, batchNo: batch?.batchNo, expiryOn: batch?.expiryOn ?? null }] : others;
    change((m) => m.updateLine(line.key, { ...rest, batchPicks: next }));
  };
  return (
    <div className="flex flex-col gap-2">
      {rule.serials.length > 0 && (
        <fieldset className="flex flex-wrap gap-3">
          <legend className="mb-1 text-xs text-muted">Serial numbers of {name}</legend>
          {rule.serials.map((s) => (
            <Checkbox
              key={s.id}
              label={s.label}
              checked={ticked.includes(s.id)}
              onChange={(on) => setSerials(on ? [...ticked, s.id] : ticked.filter((x) => x !== s.id))}
            />
          ))}
        </fieldset>
      )}
      {rule.batches.length > 0 && (
        <fieldset className="flex flex-wrap gap-3">
          <legend className="mb-1 text-xs text-muted">Batches of {name}</legend>
          {rule.batches.map((b) => (
            <div key={b.batchId} className="w-44">
              <QuantityField
                label={`Batch ${b.batchNo}`}
                value={picks.find((p) => p.batchId === b.batchId)?.qty ?? null}
                onChange={(v) => setPick(b.batchId, v ?? 0)}
                hint={`Sold ${formatQty(b.qty)}${b.expiryOn ? ` · Expiry ${b.expiryOn}` : ""}`}
              />
            </div>
          ))}
        </fieldset>
      )}
    </div>
  );
}

function ReturnEditor({ kind, form }: { kind: FormKind; form: ReturnForm }) {
  const navigate = useNavigate();
  const words = KIND_WORDS[kind];
  const calls = useReturnCalls();
  const issue = useReturnIssue();
  const update = useReturnUpdateIssued();
  const view = form.view;
  const id = view.doc?.id ?? "";
  const draft = view.doc?.status === "draft";
  const [lineErrors, setLineErrors] = useState<Record<string, string>>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const version = useRef(view.doc?.version ?? null);
  const saved = useRef(false);
  const pending = useRef<DraftInput | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // One background save at a time, each with the version the last one answered.
  const chain = useRef<Promise<void>>(Promise.resolve());
  const rules = useMemo(() => new Map(form.lines.map((l) => [l.sourceLineId, l])), [form]);

  const saveNow = (input: DraftInput) => {
    chain.current = chain.current.then(async () => {
      try {
        const answer = await calls.saveDraft({ id, input, version: version.current });
        version.current = answer.version;
        saved.current = true;
        setSaveError(null);
      } catch (e) {
        setSaveError(errorText(e));
      }
    });
    return chain.current;
  };

  // Leaving: a change still waiting is saved; a draft never saved goes.
  useEffect(
    () => () => {
      if (!draft) return;
      clearTimeout(timer.current);
      if (pending.current) void saveNow(pending.current);
      else if (!saved.current) void chain.current.then(() => calls.discardUntouched(id)).catch(() => undefined);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const followed = useMemo<FollowedLines>(
    () => ({
      qtyHint: (line) => {
        const rule = rules.get(line.sourceLineId ?? "");
        return rule ? `At most ${formatQty(rule.limit)}` : null;
      },
      qtyError: (line) => lineErrors[line.key] ?? null,
      below: (line, change) => {
        const rule = rules.get(line.sourceLineId ?? "");
        if (!rule || (rule.serials.length === 0 && rule.batches.length === 0)) return null;
        return <LinePicks line={line} rule={rule} change={change} />;
      },
    }),
    [rules, lineErrors],
  );

  const hosted: ReturnHost = {
    config: returnEditorConfig(kind, EDITOR_CONFIGS[kind === "purchase" ? "purchase" : kind === "sales" ? "invoice" : "delivery_note"]),
    followed,
    totalsHint: words.moneyHint,
    savesInBackground: draft,
    onChange(model: DraftModel) {
      if (Object.keys(lineErrors).length > 0) setLineErrors({});
      if (!draft) return;
      pending.current = model.toInput();
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        const input = pending.current;
        pending.current = null;
        if (input) void saveNow(input);
      }, SAVE_AFTER_MS);
    },
    async onSave({ model }) {
      const lines = model.state.lines.map((l) => {
        const rule = rules.get(l.sourceLineId ?? "");
        return {
          key: l.key,
          qty: l.qty,
          limit: rule?.limit ?? 0,
          serialIds: l.serialIds ?? [],
          tracked: (rule?.serials.length ?? 0) > 0,
          picks: (l.batchPicks ?? []).map((p) => ({ batchId: p.batchId, qty: p.qty })),
          took: rule?.batches.map((b) => ({ batchId: b.batchId, qty: b.qty })) ?? [],
        };
      });
      const problems = lineProblems(lines, kind);
      setLineErrors(problems);
      const first = lines.find((l) => problems[l.key]);
      if (first) {
        document.getElementById(`line-qty-${first.key}`)?.focus();
        return false;
      }
      clearTimeout(timer.current);
      pending.current = null;
      await chain.current;
      const input = model.toInput();
      if (draft) await issue.mutateAsync({ id, input, version: version.current });
      else await update.mutateAsync({ id, input, version: version.current });
      saved.current = true;
      void navigate({ to: `${words.detailPath}/${id}` });
      return true;
    },
  };

  const sourceWord = kind === "purchase" ? "Purchase" : "Invoice";
  return (
    <section aria-label={hosted.config.title} className="flex h-full flex-col">
      <header className="flex flex-wrap items-baseline gap-x-4 gap-y-1 border-b border-line px-4 py-2 text-sm">
        <h2 className="sr-only">{hosted.config.title}</h2>
        <span>
          <span className="text-muted">{sourceWord} </span>
          <Link to={`${kind === "purchase" ? "/purchases" : "/invoices"}/${form.sourceId}`} className="underline">
            {form.sourceNumber ?? ""}
          </Link>
        </span>
        <span className="min-w-0 truncate">
          <span className="text-muted">{words.partyWord} </span>
          <span className="font-medium">{form.partyName ?? ""}</span>
        </span>
        {saveError && (
          <p role="alert" className="font-medium text-danger">
            {saveError}
          </p>
        )}
      </header>
      <div className="min-h-0 flex-1">
        <DocumentEditor view={view} hosted={hosted} />
      </div>
    </section>
  );
}

// Mounts the editor once the document is here, and keeps the view it started from: a load
// refreshed by its own background save does not pull the lines from under the user.
function ReturnFormRoute({ kind, id, placeholder }: { kind: FormKind; id: string; placeholder?: JSX.Element }) {
  const load = useReturnLoad(kind, id);
  const started = useRef<{ id: string; form: ReturnForm } | null>(null);
  const words = KIND_WORDS[kind];
  if (load.isError) {
    return (
      <section aria-label={words.title} className="p-4">
        <h2 className="mb-2 text-lg font-semibold">{words.title}</h2>
        <p role="alert">{errorText(load.error)}</p>
      </section>
    );
  }
  if (started.current?.id !== id) {
    if (!load.data || load.isFetching) return placeholder ?? null;
    started.current = { id, form: load.data };
  }
  return <ReturnEditor key={id} kind={kind} form={started.current.form} />;
}

function returnFormPage(kind: "sales" | "purchase") {
  return function ReturnFormPage() {
    const { id = "" } = useParams({ strict: false }) as { id?: string };
    return <ReturnFormRoute kind={kind} id={id} />;
  };
}

export const SalesReturnFormPage = returnFormPage("sales");
export const PurchaseReturnFormPage = returnFormPage("purchase");

// A delivery note made from an invoice: its lines follow the invoice, so it is edited in the
// return form within what is left to deliver. Until it has loaded, a link to its page stands in.
export function DeliveryNoteFixedForm({ id }: { id: string }) {
  return (
    <ReturnFormRoute
      kind="delivery_note"
      id={id}
      placeholder={
        <section aria-label="Delivery Note Form" className="p-4">
          <h2 className="mb-2 text-lg font-semibold">Delivery Note Form</h2>
          <Link to="/delivery-notes/$id" params={{ id }} className="underline">
            Open the delivery note
          </Link>
        </section>
      }
    />
  );
}
