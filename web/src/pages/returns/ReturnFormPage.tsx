// The return form (and the fixed form of a delivery note made from an invoice): the
// document's lines as they follow their source, each quantity within what is left, serial
// numbers ticked per unit, the date and note. Every change saves the draft in the
// background; leaving a draft that was never saved drops it. "Save" issues a draft and
// "Update" changes an issued one, after checking each line, then opens its page.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { QuantityField } from "../../shell/kit/NumberField";
import { TextAreaField } from "../../shell/kit/TextField";
import { errorText } from "../../strings/messages";
import {
  useReturnCalls,
  useReturnIssue,
  useReturnLoad,
  useReturnUpdateIssued,
  type DraftInput,
  type ReturnForm,
} from "./queries";
import { KIND_WORDS, lineProblems, type FormKind } from "./returnRules";

const SAVE_AFTER_MS = 600;
const firstLine = (text: string) => text.split("\n")[0];

function ReturnFormBody({ kind, view, total }: { kind: FormKind; view: ReturnForm; total: number }) {
  const navigate = useNavigate();
  const words = KIND_WORDS[kind];
  const calls = useReturnCalls();
  const issue = useReturnIssue();
  const update = useReturnUpdateIssued();
  const [input, setInput] = useState<DraftInput>(view.input);
  const [touched, setTouched] = useState(false);
  const [lineErrors, setLineErrors] = useState<Record<number, string>>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const version = useRef(view.version);
  const saved = useRef(false);
  const pending = useRef<DraftInput | null>(null);
  const draft = view.status === "draft";
  const lines = input.lines ?? [];
  const limits = new Map(view.lines.map((l) => [l.sourceLineId, l]));

  // One background save at a time, each with the version the last one answered.
  const chain = useRef<Promise<void>>(Promise.resolve());
  const saveNow = (value: DraftInput) => {
    chain.current = chain.current.then(async () => {
      try {
        const answer = await calls.saveDraft({ id: view.id, input: value, version: version.current });
        version.current = answer.version;
        saved.current = true;
        setSaveError(null);
      } catch (e) {
        setSaveError(errorText(e));
      }
    });
    return chain.current;
  };

  useEffect(() => {
    if (!draft || !touched) return;
    pending.current = input;
    const timer = setTimeout(() => {
      pending.current = null;
      void saveNow(input);
    }, SAVE_AFTER_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [input, touched, draft]);

  // Leaving: a change still waiting is saved; a draft never saved goes.
  useEffect(
    () => () => {
      if (!draft) return;
      if (pending.current) void saveNow(pending.current);
      else if (!saved.current) void calls.discardUntouched(view.id).catch(() => undefined);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const change = (next: DraftInput) => {
    setInput(next);
    setTouched(true);
  };
  const changeLine = (i: number, patch: Partial<NonNullable<DraftInput["lines"]>[number]>) =>
    change({ ...input, lines: lines.map((l, n) => (n === i ? { ...l, ...patch } : l)) });

  const finish = async () => {
    const states = lines.map((l) => {
      const limit = limits.get(l.sourceLineId ?? "");
      return { qty: l.qty ?? null, limit: limit?.limit ?? 0, serialIds: l.serialIds ?? [], tracked: (limit?.serials.length ?? 0) > 0 };
    });
    const problems = lineProblems(states, kind);
    setLineErrors(problems);
    if (Object.keys(problems).length > 0) return;
    pending.current = null;
    await chain.current;
    if (draft) await issue.mutateAsync({ id: view.id, input, version: version.current });
    else await update.mutateAsync({ id: view.id, input, version: version.current });
    saved.current = true;
    void navigate({ to: `${words.detailPath}/${view.id}` });
  };

  return (
    <FormPage title={`${words.title} ${view.number ?? ""}`.trim()} dirty={false} onSave={finish} saveLabel={draft ? "Save" : "Update"}>
      <div className="space-y-4 p-4">
        <div className="flex flex-wrap items-end gap-4">
          <div>
            <div className="text-sm text-muted">{words.partyWord}</div>
            <div className="font-medium">{view.partyName ?? ""}</div>
          </div>
          <div>
            <div className="text-sm text-muted">{kind === "purchase" ? "Purchase" : "Invoice"}</div>
            <Link to={`${kind === "purchase" ? "/purchases" : "/invoices"}/${view.sourceId}`} className="underline">
              {view.sourceNumber ?? ""}
            </Link>
          </div>
          <div className="w-44">
            <DateField label="Date" value={input.issueDate ?? null} onChange={(v) => v && change({ ...input, issueDate: v })} />
          </div>
        </div>
        {saveError && (
          <p role="alert" className="text-sm font-medium text-danger">
            {saveError}
          </p>
        )}
        <table className="w-full border-collapse text-sm" aria-label="Items">
          <thead>
            <tr className="border-b border-line text-left text-muted">
              <th className="py-1 font-normal">Item</th>
              <th className="py-1 text-right font-normal">Rate</th>
              <th className="py-1 pl-4 font-normal">Quantity</th>
              <th className="py-1 font-normal" />
            </tr>
          </thead>
          <tbody>
            {lines.map((line, i) => {
              const limit = limits.get(line.sourceLineId ?? "");
              const name = firstLine(line.description ?? "") || "Item";
              const serials = kind === "delivery_note" ? [] : (limit?.serials ?? []);
              const ticked = line.serialIds ?? [];
              return (
                <tr key={line.lineId ?? line.sourceLineId ?? i} className="border-b border-line align-top">
                  <td className="max-w-0 py-2 pr-2">
                    <div className="truncate" title={line.description ?? ""}>
                      {name}
                    </div>
                    {serials.length > 0 && (
                      <fieldset className="mt-1 flex flex-wrap gap-3">
                        <legend className="sr-only">Serial numbers of {name}</legend>
                        {serials.map((s) => (
                          <Checkbox
                            key={s.id}
                            label={s.label}
                            checked={ticked.includes(s.id)}
                            onChange={(c) => {
                              const next = c ? [...ticked, s.id] : ticked.filter((x) => x !== s.id);
                              changeLine(i, { serialIds: next, qty: next.length * 1000 });
                            }}
                          />
                        ))}
                      </fieldset>
                    )}
                  </td>
                  <td className="py-2 text-right">{formatScreenMoney(line.rate ?? 0)}</td>
                  <td className="w-48 py-2 pl-4">
                    <QuantityField
                      label={`Quantity of ${name}`}
                      labelHidden
                      value={line.qty ?? null}
                      disabled={serials.length > 0}
                      onChange={(v) => changeLine(i, { qty: v ?? 0 })}
                      hint={limit ? `At most ${formatQty(limit.limit)}` : undefined}
                      error={lineErrors[i] ?? null}
                    />
                  </td>
                  <td className="w-10 py-2 text-right">
                    {lines.length > 1 && (
                      <button
                        type="button"
                        className="icon-btn"
                        aria-label={`Remove ${name}`}
                        onClick={() => change({ ...input, lines: lines.filter((_, n) => n !== i) })}
                      >
                        ×
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <div className="max-w-xl">
          <TextAreaField label="Note" value={input.note ?? ""} maxLength={2000} rows={2} onChange={(v) => change({ ...input, note: v })} />
        </div>
        {kind !== "delivery_note" && (
          <div className="flex flex-col items-end gap-1">
            <div className="text-lg font-semibold">
              Total <span aria-label="Total">{formatScreenMoney(total)}</span>
            </div>
            {words.moneyHint && <p className="max-w-xl text-right text-sm text-muted">{words.moneyHint}</p>}
          </div>
        )}
      </div>
    </FormPage>
  );
}

// Mounts the form once the document is here, and keeps the view it started from: a load
// refreshed by its own background save does not pull the lines from under the user.
function ReturnFormRoute({ kind, id, placeholder }: { kind: FormKind; id: string; placeholder?: JSX.Element }) {
  const load = useReturnLoad(kind, id);
  const started = useRef<{ id: string; view: ReturnForm } | null>(null);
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
    started.current = { id, view: load.data };
  }
  return <ReturnFormBody key={id} kind={kind} view={started.current.view} total={load.data?.total ?? started.current.view.total} />;
}

function returnFormPage(kind: "sales" | "purchase") {
  return function ReturnFormPage() {
    const { id = "" } = useParams({ strict: false }) as { id?: string };
    return <ReturnFormRoute kind={kind} id={id} />;
  };
}

export const SalesReturnFormPage = returnFormPage("sales");
export const PurchaseReturnFormPage = returnFormPage("purchase");

// A delivery note made from an invoice: its lines follow the invoice, so it is edited here
// within what is left to deliver. Until it has loaded, a link to its page stands in.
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
