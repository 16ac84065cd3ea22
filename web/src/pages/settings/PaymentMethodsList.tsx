// The shop's payment methods on the payment feature page: the default chosen by its radio,
// a dialog to add or edit one, archive after a question, and restore from the archived
// ones. Each action saves at once through its own command.
import { useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Dialog } from "../../shell/kit/Dialog";
import { SelectField } from "../../shell/kit/SelectField";
import { Switch } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { isPopupOpen } from "../../shell/shortcuts";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { errorText } from "../../strings/messages";
import {
  usePaymentMethodArchive,
  usePaymentMethodDefault,
  usePaymentMethodRestore,
  usePaymentMethods,
  usePaymentMethodSave,
  type PaymentMethod,
} from "./queries";

const NAME_MAX = 50;

// A stored kind other than cash or bank shows as other.
const kindOf = (kind: string) => (kind === "cash" || kind === "bank" ? kind : "other");

function MethodDialog({ method, onClose }: { method: PaymentMethod | null; onClose: () => void }) {
  const save = usePaymentMethodSave();
  const [name, setName] = useState(method?.name ?? "");
  const [kind, setKind] = useState(kindOf(method?.kind ?? "cash"));
  const [failure, setFailure] = useState<string | null>(null);
  const submit = async () => {
    setFailure(null);
    try {
      await save.mutateAsync({ id: method?.id ?? null, name, kind });
      toasts.success("Payment method saved");
      onClose();
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title={method ? "Edit Payment Method" : "Add Payment Method"}
      busy={save.isPending}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={save.isPending} onClick={() => void submit()}>
            Save
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <TextField label="Name" maxLength={NAME_MAX} value={name} onChange={setName} autoFocus error={failure} />
        <SelectField
          label="Kind"
          value={kind}
          onChange={setKind}
          options={[
            { value: "cash", label: "Cash" },
            { value: "bank", label: "Bank" },
            { value: "other", label: "Other" },
          ]}
        />
      </div>
    </Dialog>
  );
}

export function PaymentMethodsList() {
  const [archived, setArchived] = useState(false);
  const methods = usePaymentMethods(archived);
  const makeDefault = usePaymentMethodDefault();
  const archive = usePaymentMethodArchive();
  const restore = usePaymentMethodRestore();
  const [editing, setEditing] = useState<PaymentMethod | null | "new">(null);
  const [archiving, setArchiving] = useState<PaymentMethod | null>(null);

  useAppKey("Ctrl+N", () => !isPopupOpen() && editing === null && setEditing("new"), { inFields: true });

  const act = async (run: () => Promise<unknown>) => {
    try {
      await run();
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  return (
    <section aria-label="Payment methods" className="my-2 rounded-lg border border-line">
      <header className="flex items-center gap-3 border-b border-line px-3 py-2">
        <h3 className="flex-1 font-semibold">Payment Methods</h3>
        <label className="flex items-center gap-2 text-sm">
          <Switch label="Show archived" checked={archived} onChange={setArchived} />
          Show archived
        </label>
        <button type="button" className="btn" onClick={() => setEditing("new")}>
          Add New
        </button>
      </header>
      <ul role="radiogroup" aria-label="Default payment method">
        {(methods.data ?? []).map((m) => (
          <li key={m.id} className="flex items-center gap-3 border-b border-line px-3 py-1.5 last:border-b-0">
            <input
              type="radio"
              name="default-payment-method"
              aria-label={m.name}
              checked={m.isDefault}
              disabled={m.archivedAt !== null}
              onChange={() => void act(() => makeDefault.mutateAsync({ id: m.id }))}
            />
            <span className={`flex-1 truncate text-sm ${m.archivedAt !== null ? "text-muted" : ""}`}>{m.name}</span>
            {m.archivedAt === null ? (
              <>
                <button type="button" className="btn-link" aria-label={`Edit ${m.name}`} onClick={() => setEditing(m)}>
                  Edit
                </button>
                <button type="button" className="btn-link" aria-label={`Delete ${m.name}`} onClick={() => setArchiving(m)}>
                  Delete
                </button>
              </>
            ) : (
              <button
                type="button"
                className="btn-link"
                aria-label={`Restore ${m.name}`}
                onClick={() => void act(() => restore.mutateAsync({ id: m.id }))}
              >
                Restore
              </button>
            )}
          </li>
        ))}
      </ul>
      {editing !== null && <MethodDialog method={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
      <ConfirmDialog
        open={archiving !== null}
        kind="delete"
        text={archiving ? `Delete ${archiving.name}? It moves to the archived methods.` : undefined}
        onCancel={() => setArchiving(null)}
        onConfirm={async () => {
          const m = archiving;
          setArchiving(null);
          if (m) await act(() => archive.mutateAsync({ id: m.id }));
        }}
      />
    </section>
  );
}
