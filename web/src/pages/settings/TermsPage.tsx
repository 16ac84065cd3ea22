// /settings/terms: the shop's saved terms, the default ones (added to every new invoice)
// apart from the general ones (added by hand).
import { Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { SwitchRow } from "../../shell/kit/Switch";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { errorText } from "../../strings/messages";
import { useTermDelete, useTermList, useTermSave, type Term } from "./queries";
import { TextDialog } from "./TextDialog";

const TERMS_MAX = 500;

function TermGroup(p: { title: string; hint: string; terms: Term[]; onEdit: (t: Term) => void; onDelete: (t: Term) => void }) {
  const save = useTermSave();
  const flip = async (t: Term) => {
    try {
      await save.mutateAsync({ id: t.id, text: t.text, isDefault: !t.isDefault });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  return (
    <section aria-label={p.title} className="mb-6">
      <h3 className="font-semibold">{p.title}</h3>
      <p className="mb-2 text-sm text-muted">{p.hint}</p>
      {p.terms.length === 0 ? (
        <p className="text-muted">-</p>
      ) : (
        <ul className="flex flex-col divide-y divide-line rounded-md border border-line">
          {p.terms.map((t) => (
            <li key={t.id} className="flex items-start gap-3 p-3">
              <p className="min-w-0 flex-1 whitespace-pre-line break-words text-sm">{t.text}</p>
              <button type="button" className="btn shrink-0" onClick={() => void flip(t)}>
                {t.isDefault ? "Remove from Default" : "Make Default"}
              </button>
              <button type="button" className="icon-btn shrink-0" aria-label="Edit" onClick={() => p.onEdit(t)}>
                <Pencil aria-hidden className="size-4" />
              </button>
              <button type="button" className="icon-btn shrink-0" aria-label="Delete" onClick={() => p.onDelete(t)}>
                <Trash2 aria-hidden className="size-4" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export default function TermsPage() {
  const terms = useTermList();
  const save = useTermSave();
  const remove = useTermDelete();
  const [editing, setEditing] = useState<Term | "new" | null>(null);
  const [deleting, setDeleting] = useState<Term | null>(null);
  const [makeDefault, setMakeDefault] = useState(false);
  useAppKey(
    "Ctrl+N",
    () => {
      setMakeDefault(false);
      setEditing("new");
    },
    { inFields: true, enabled: editing === null && deleting === null },
  );

  if (terms.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(terms.error)}
      </p>
    );
  }
  const list = terms.data ?? [];
  const editTerm = editing === "new" ? null : editing;
  return (
    <section aria-label="Please Note / Terms and Conditions" className="max-w-3xl p-4">
      <div className="mb-4 flex justify-end">
        <button
          type="button"
          className="btn-primary"
          onClick={() => {
            setMakeDefault(false);
            setEditing("new");
          }}
        >
          Add
        </button>
      </div>
      <TermGroup
        title="Default"
        hint="These T&C are added automatically to your new invoices."
        terms={list.filter((t) => t.isDefault)}
        onEdit={setEditing}
        onDelete={setDeleting}
      />
      <TermGroup
        title="General"
        hint="These T&C need to be added manually to your new invoices."
        terms={list.filter((t) => !t.isDefault)}
        onEdit={setEditing}
        onDelete={setDeleting}
      />
      {editing && (
        <TextDialog
          title="Please Enter Terms And Condition"
          label="Terms and conditions"
          max={TERMS_MAX}
          multiline
          initial={editTerm?.text ?? ""}
          extra={
            editing === "new" && <SwitchRow label="Make Default" checked={makeDefault} onChange={setMakeDefault} />
          }
          onSave={async (text) => {
            await save.mutateAsync({ id: editTerm?.id ?? null, text, isDefault: editTerm?.isDefault ?? makeDefault });
          }}
          onClose={() => setEditing(null)}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        kind="delete"
        title="Delete these terms?"
        busy={remove.isPending}
        onCancel={() => setDeleting(null)}
        onConfirm={async () => {
          const term = deleting!;
          setDeleting(null);
          try {
            await remove.mutateAsync({ id: term.id });
          } catch (e) {
            toasts.error(errorText(e));
          }
        }}
      />
    </section>
  );
}
