// The custom fields of documents (/settings/custom-fields) and of their lines
// (/settings/item-fields): up to five per scope, each renamed or removed here.
import { Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { errorText } from "../../strings/messages";
import { useCustomFieldDelete, useCustomFieldList, useCustomFieldSave, type CustomField, type FieldScope } from "./queries";
import { TextDialog } from "./TextDialog";

const LABEL_MAX = 40;

const SCOPES: Record<FieldScope, { title: string; hint: string }> = {
  invoice: {
    title: "Invoices Custom Field Name",
    hint: "Create new fields for your invoice ( Maximum limit: 5 )",
  },
  item: {
    title: "List Item Custom Field",
    hint: "Create new fields for your list items ( Maximum limit: 5 )",
  },
};

function CustomFieldsPage({ scope }: { scope: FieldScope }) {
  const fields = useCustomFieldList(scope);
  const save = useCustomFieldSave();
  const remove = useCustomFieldDelete();
  const [editing, setEditing] = useState<CustomField | "new" | null>(null);
  const [deleting, setDeleting] = useState<CustomField | null>(null);
  useAppKey("Ctrl+N", () => setEditing("new"), { inFields: true, enabled: editing === null && deleting === null });

  if (fields.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(fields.error)}
      </p>
    );
  }
  const list = fields.data ?? [];
  const edited = editing === "new" ? null : editing;
  return (
    <section aria-label={SCOPES[scope].title} className="max-w-2xl p-4">
      <div className="mb-3 flex items-center gap-3">
        <p className="flex-1 text-sm text-muted">{SCOPES[scope].hint}</p>
        <button type="button" className="btn-primary" onClick={() => setEditing("new")}>
          Add
        </button>
      </div>
      {fields.isSuccess && list.length === 0 ? (
        <p className="text-muted">Please Enter Field Name</p>
      ) : (
        <ul aria-label="Fields" className="flex flex-col divide-y divide-line rounded-md border border-line">
          {list.map((f) => (
            <li key={f.id} className="flex items-center gap-3 px-3 py-2">
              <span className="min-w-0 flex-1 truncate">{f.label}</span>
              <button type="button" className="icon-btn" aria-label={`Edit ${f.label}`} onClick={() => setEditing(f)}>
                <Pencil aria-hidden className="size-4" />
              </button>
              <button type="button" className="icon-btn" aria-label={`Delete ${f.label}`} onClick={() => setDeleting(f)}>
                <Trash2 aria-hidden className="size-4" />
              </button>
            </li>
          ))}
        </ul>
      )}
      {editing && (
        <TextDialog
          title="Custom Field Name"
          label="Field name"
          max={LABEL_MAX}
          initial={edited?.label ?? ""}
          onSave={async (label) => {
            await save.mutateAsync({ id: edited?.id ?? null, label, scope });
          }}
          onClose={() => setEditing(null)}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        kind="delete"
        title="Delete this field?"
        busy={remove.isPending}
        onCancel={() => setDeleting(null)}
        onConfirm={async () => {
          const field = deleting!;
          setDeleting(null);
          try {
            await remove.mutateAsync({ id: field.id });
          } catch (e) {
            toasts.error(errorText(e));
          }
        }}
      />
    </section>
  );
}

export const DocumentFieldsPage = () => <CustomFieldsPage scope="invoice" />;
export const ItemFieldsPage = () => <CustomFieldsPage scope="item" />;
