// The terms tab: the shop's saved terms, each ticked while the document's terms hold it as a
// line, and the document's own terms text. Ticking edits the draft only; adding, editing,
// deleting and making a term default change the shop's list at once.
import { Pencil, Trash2 } from "lucide-react";
import { useState, type KeyboardEvent } from "react";
import { Checkbox } from "../../../../shell/kit/Checkbox";
import { ConfirmDialog } from "../../../../shell/kit/ConfirmDialog";
import { TextAreaField, TextField } from "../../../../shell/kit/TextField";
import { errorText } from "../../../../strings/messages";
import { EXTRAS_TEXT_MAX, hasTerm, tickTerm } from "./extrasModel";
import {
  useEditorAddTerm,
  useEditorDeleteTerm,
  useEditorTerms,
  useEditorUpdateTerm,
  type SavedTerm,
} from "../../queries";

const TERM_MAX = 500;
const ENTER_TERMS = "Please Enter Terms And Condition";

export function TermsTab(p: { terms: string; onTerms: (terms: string) => void; disabled?: boolean }) {
  const saved = useEditorTerms();
  const add = useEditorAddTerm();
  const update = useEditorUpdateTerm();
  const remove = useEditorDeleteTerm();
  const [typed, setTyped] = useState("");
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [deleting, setDeleting] = useState<SavedTerm | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const run = async (work: () => Promise<unknown>): Promise<boolean> => {
    setProblem(null);
    try {
      await work();
      return true;
    } catch (e) {
      setProblem(errorText(e));
      return false;
    }
  };

  const addTyped = async () => {
    const text = typed.trim();
    if (text === "") {
      setProblem(ENTER_TERMS);
      return;
    }
    if (await run(() => add.mutateAsync({ text }))) {
      setTyped("");
      if (!hasTerm(p.terms, text)) p.onTerms(tickTerm(p.terms, text, true));
    }
  };

  const saveEdit = async () => {
    if (!editing) return;
    const text = editing.text.trim();
    if (text === "") return;
    if (await run(() => update.mutateAsync({ id: editing.id, patch: { text } }))) setEditing(null);
  };

  const onAddKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !e.ctrlKey) {
      e.preventDefault();
      void addTyped();
    }
  };

  const busy = add.isPending || update.isPending || remove.isPending;
  const list = saved.data ?? [];
  return (
    <div className="flex flex-col gap-3">
      <ul aria-label="Saved terms" className="flex max-h-48 flex-col divide-y divide-line overflow-y-auto rounded-md border border-line">
        {list.map((t) => (
          <li key={t.id} className="flex items-center gap-2 px-2 py-1.5">
            {editing?.id === t.id ? (
              <>
                <TextField
                  label={`Edit ${t.text}`}
                  labelHidden
                  className="flex-1"
                  value={editing.text}
                  maxLength={TERM_MAX}
                  autoFocus
                  onChange={(text) => setEditing({ id: t.id, text })}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      void saveEdit();
                    }
                  }}
                />
                <button type="button" className="btn shrink-0" disabled={busy} onClick={() => void saveEdit()}>
                  Save
                </button>
              </>
            ) : (
              <>
                <span className="min-w-0 flex-1 break-words">
                  <Checkbox
                    label={t.text}
                    checked={hasTerm(p.terms, t.text)}
                    disabled={p.disabled}
                    onChange={(ticked) => p.onTerms(tickTerm(p.terms, t.text, ticked))}
                  />
                </span>
                <button
                  type="button"
                  className="btn shrink-0"
                  disabled={busy}
                  onClick={() => void run(() => update.mutateAsync({ id: t.id, patch: { isDefault: !t.isDefault } }))}
                >
                  {t.isDefault ? "Remove from Default" : "Make Default"}
                </button>
                <button
                  type="button"
                  className="icon-btn shrink-0"
                  aria-label={`Edit ${t.text}`}
                  disabled={busy}
                  onClick={() => setEditing({ id: t.id, text: t.text })}
                >
                  <Pencil aria-hidden className="size-4" />
                </button>
                <button
                  type="button"
                  className="icon-btn shrink-0"
                  aria-label={`Delete ${t.text}`}
                  disabled={busy}
                  onClick={() => setDeleting(t)}
                >
                  <Trash2 aria-hidden className="size-4" />
                </button>
              </>
            )}
          </li>
        ))}
      </ul>
      {problem && (
        <p role="alert" className="text-xs font-medium text-danger">
          {problem}
        </p>
      )}
      <div className="flex items-end gap-2">
        <TextField
          label={ENTER_TERMS}
          labelHidden
          placeholder={ENTER_TERMS}
          className="flex-1"
          value={typed}
          maxLength={TERM_MAX}
          onChange={setTyped}
          onKeyDown={onAddKey}
        />
        <button type="button" className="btn shrink-0" disabled={busy} onClick={() => void addTyped()}>
          Add Terms
        </button>
      </div>
      <TextAreaField
        label="Please Note / Terms and Conditions"
        value={p.terms}
        maxLength={EXTRAS_TEXT_MAX}
        disabled={p.disabled}
        onChange={p.onTerms}
      />
      <ConfirmDialog
        open={deleting !== null}
        kind="delete"
        title="Delete these terms?"
        text="They are removed from your list. Invoices that already use them keep their text."
        confirmLabel="Delete"
        busy={remove.isPending}
        onCancel={() => setDeleting(null)}
        onConfirm={async () => {
          const term = deleting!;
          setDeleting(null);
          await run(() => remove.mutateAsync({ id: term.id }));
        }}
      />
    </div>
  );
}
