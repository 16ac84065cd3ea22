// The custom field definitions dialog: the shop's fields of documents and of their lines,
// added, renamed and deleted at once (shop-wide lists, not the document). The lists come
// from the editor's view, which the editor reloads when the shop's fields change.
import { Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { Dialog } from "../../../../shell/kit/Dialog";
import { TextField } from "../../../../shell/kit/TextField";
import { toasts } from "../../../../shell/toasts";
import catalogue from "../../../../strings/catalogue.json";
import { errorText } from "../../../../strings/messages";
import type { CustomFieldDef } from "../editorSession";
import {
  useEditorAddCustomField,
  useEditorDeleteCustomField,
  useEditorRenameCustomField,
  type FieldScope,
} from "../../queries";

const LABEL_MAX = 40;

const SECTIONS: { scope: FieldScope; title: string }[] = [
  { scope: "document", title: "Invoices Custom Field Name" },
  { scope: "item", title: "List Item Custom Field" },
];

export function CustomFieldsDialog(p: {
  open: boolean;
  fields: CustomFieldDef[];
  itemFields: CustomFieldDef[];
  onClose: () => void;
}) {
  const add = useEditorAddCustomField();
  const rename = useEditorRenameCustomField();
  const remove = useEditorDeleteCustomField();
  const busy = add.isPending || rename.isPending || remove.isPending;
  return (
    <Dialog
      open={p.open}
      title="Custom Fields"
      busy={busy}
      onClose={p.onClose}
      footer={
        <button type="button" className="btn-primary" onClick={p.onClose}>
          Done
        </button>
      }
    >
      {SECTIONS.map(({ scope, title }) => (
        <FieldSection
          key={scope}
          scope={scope}
          title={title}
          fields={scope === "document" ? p.fields : p.itemFields}
          busy={busy}
          add={(label) => add.mutateAsync({ scope, label })}
          rename={(id, label) => rename.mutateAsync({ id, label })}
          remove={(id) => remove.mutateAsync({ id })}
        />
      ))}
    </Dialog>
  );
}

function FieldSection(p: {
  scope: FieldScope;
  title: string;
  fields: CustomFieldDef[];
  busy: boolean;
  add: (label: string) => Promise<unknown>;
  rename: (id: string, label: string) => Promise<unknown>;
  remove: (id: string) => Promise<unknown>;
}) {
  const [typed, setTyped] = useState("");
  const [editing, setEditing] = useState<{ id: string; label: string } | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const run = async (work: () => Promise<unknown>, savedToast: boolean): Promise<boolean> => {
    setProblem(null);
    try {
      await work();
      if (savedToast) toasts.success(catalogue.ui.common.saved);
      return true;
    } catch (e) {
      setProblem(errorText(e));
      return false;
    }
  };

  const addTyped = async () => {
    const label = typed.trim();
    if (label === "") {
      setProblem("Please Enter Field Name");
      return;
    }
    if (await run(() => p.add(label), true)) setTyped("");
  };

  const saveEdit = async () => {
    if (!editing) return;
    const label = editing.label.trim();
    if (label === "") return;
    if (await run(() => p.rename(editing.id, label), true)) setEditing(null);
  };

  return (
    <section aria-label={p.title} className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">{p.title}</h3>
      {p.fields.length > 0 && (
        <ul className="flex flex-col divide-y divide-line rounded-md border border-line">
          {p.fields.map((f) => (
            <li key={f.id} className="flex items-center gap-2 px-2 py-1">
              {editing?.id === f.id ? (
                <>
                  <TextField
                    label={`Edit ${f.label}`}
                    labelHidden
                    className="flex-1"
                    autoFocus
                    value={editing.label}
                    maxLength={LABEL_MAX}
                    onChange={(label) => setEditing({ id: f.id, label })}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") {
                        e.preventDefault();
                        void saveEdit();
                      }
                    }}
                  />
                  <button type="button" className="btn shrink-0" disabled={p.busy} onClick={() => void saveEdit()}>
                    Save
                  </button>
                </>
              ) : (
                <>
                  <span className="min-w-0 flex-1 truncate text-sm">{f.label}</span>
                  <button
                    type="button"
                    className="icon-btn shrink-0"
                    aria-label={`Edit ${f.label}`}
                    disabled={p.busy}
                    onClick={() => setEditing({ id: f.id, label: f.label })}
                  >
                    <Pencil aria-hidden className="size-4" />
                  </button>
                  <button
                    type="button"
                    className="icon-btn shrink-0"
                    aria-label={`Delete ${f.label}`}
                    disabled={p.busy}
                    onClick={() => void run(() => p.remove(f.id), false)}
                  >
                    <Trash2 aria-hidden className="size-4" />
                  </button>
                </>
              )}
            </li>
          ))}
        </ul>
      )}
      <div className="flex items-end gap-2">
        <TextField
          label={`${p.title}: Custom Field Name`}
          labelHidden
          placeholder="Custom Field Name"
          className="flex-1"
          value={typed}
          maxLength={LABEL_MAX}
          onChange={setTyped}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void addTyped();
            }
          }}
        />
        <button type="button" className="btn shrink-0" disabled={p.busy} onClick={() => void addTyped()}>
          Add
        </button>
      </div>
      {problem && (
        <p role="alert" className="text-xs font-medium text-danger">
          {problem}
        </p>
      )}
    </section>
  );
}
