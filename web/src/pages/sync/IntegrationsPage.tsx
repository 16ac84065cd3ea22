// /settings/integrations, "Integrations": the shop's own service accounts (pictures, e-mail)
// as cards with their status; "Connect" or "Change keys" opens the form of the service's
// fields, "Check" tries the saved keys again and "Remove" takes them away. The hosted API is
// reached by the host as the signed-in account.
import { useState } from "react";
import { toast } from "sonner";
import { useAccountSnapshot } from "../../services/account";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Dialog } from "../../shell/kit/Dialog";
import { FieldFrame, useFieldIds } from "../../shell/kit/FieldFrame";
import { StatusChip } from "../../shell/kit/listPieces";
import { toasts } from "../../shell/toasts";
import { FIELD_BOX } from "../../shell/kit/look";
import {
  useIntegrationRemove,
  useIntegrations,
  useIntegrationSave,
  useIntegrationVerify,
  type Integration,
  type IntegrationField,
} from "./queries";
import { checkValues, STATUS_CHIPS } from "./integrationRules";
import { failureCode, syncErrorText } from "./syncRules";

const failureText = (e: unknown) => syncErrorText(failureCode(e));

function KeyField(p: { field: IntegrationField; value: string; error: string | null; onChange: (v: string) => void }) {
  const ids = useFieldIds();
  return (
    <FieldFrame label={p.field.label} error={p.error} id={ids.id} messageId={ids.messageId}>
      <input
        id={ids.id}
        className={FIELD_BOX}
        type={p.field.secret ? "password" : "text"}
        autoComplete="off"
        spellCheck={false}
        maxLength={4000}
        placeholder={p.field.placeholder}
        aria-invalid={p.error !== null}
        aria-describedby={p.error ? ids.messageId : undefined}
        value={p.value}
        onChange={(e) => p.onChange(e.target.value)}
      />
    </FieldFrame>
  );
}

function KeysDialog({ integration, onClose }: { integration: Integration; onClose: () => void }) {
  const save = useIntegrationSave();
  const [values, setValues] = useState<Record<string, string>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const submit = () => {
    const checked = checkValues(integration.fields, values);
    setErrors(checked.errors);
    setFailure(null);
    if (!checked.values) return;
    save.mutate(
      { id: integration.id, values: checked.values },
      {
        onSuccess: () => {
          toasts.saved();
          onClose();
        },
        onError: (e) => setFailure(failureText(e)),
      },
    );
  };
  return (
    <Dialog
      open
      title={integration.name}
      text={integration.hint ?? undefined}
      busy={save.isPending}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" disabled={save.isPending} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={save.isPending} onClick={submit}>
            Check and save
          </button>
        </>
      }
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        {integration.fields.map((f) => (
          <KeyField
            key={f.key}
            field={f}
            value={values[f.key] ?? ""}
            error={errors[f.key] ?? null}
            onChange={(v) => setValues((old) => ({ ...old, [f.key]: v }))}
          />
        ))}
        {failure && (
          <p role="alert" className="text-sm text-danger">
            {failure}
          </p>
        )}
      </form>
    </Dialog>
  );
}

function Card(p: { integration: Integration; onKeys: () => void; onRemove: () => void }) {
  const verify = useIntegrationVerify();
  const i = p.integration;
  const chip = STATUS_CHIPS[i.status];
  const check = () =>
    verify.mutate(
      { id: i.id },
      {
        onSuccess: (r) =>
          r.status === "connected"
            ? toast.success(`${i.name} works`)
            : toast.error(`${i.name} did not accept the saved keys. Enter them again.`),
        onError: (e) => toast.error(failureText(e)),
      },
    );
  return (
    <article aria-label={i.name} className="flex flex-col gap-2 rounded-lg border border-line bg-panel p-3">
      <div className="flex items-center gap-2">
        <h2 className="min-w-0 flex-1 truncate font-semibold">{i.name}</h2>
        <StatusChip tone={chip.tone} label={chip.label} />
      </div>
      {i.hint && <p className="break-words text-sm text-muted">{i.hint}</p>}
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-primary btn-sm" onClick={p.onKeys}>
          {i.status === "none" ? "Connect" : "Change keys"}
        </button>
        {i.status !== "none" && (
          <>
            <button type="button" className="btn btn-sm" disabled={verify.isPending} onClick={check}>
              Check
            </button>
            <button type="button" className="btn btn-sm" onClick={p.onRemove}>
              Remove
            </button>
          </>
        )}
      </div>
    </article>
  );
}

export default function IntegrationsPage() {
  const account = useAccountSnapshot();
  const signedIn = !!account?.account;
  const list = useIntegrations(signedIn);
  const remove = useIntegrationRemove();
  const [editing, setEditing] = useState<Integration | null>(null);
  const [removing, setRemoving] = useState<Integration | null>(null);

  if (account && !signedIn) {
    return <p className="mx-auto max-w-3xl p-4 text-sm">Sign in to your VORN POS account to connect your services.</p>;
  }
  return (
    <section aria-label="Integrations" className="mx-auto flex max-w-3xl flex-col gap-3 p-4">
      {list.isError && (
        <p role="alert" className="text-sm text-danger">
          {failureText(list.error)}
        </p>
      )}
      <div className="grid gap-3 md:grid-cols-2">
        {(list.data ?? []).map((i) => (
          <Card key={i.id} integration={i} onKeys={() => setEditing(i)} onRemove={() => setRemoving(i)} />
        ))}
      </div>
      {editing && <KeysDialog integration={editing} onClose={() => setEditing(null)} />}
      <ConfirmDialog
        open={removing !== null}
        title={removing ? `Remove ${removing.name}?` : ""}
        text="The saved keys are removed from the shop. You can connect it again later."
        confirmLabel="Remove"
        destructive
        busy={remove.isPending}
        onCancel={() => setRemoving(null)}
        onConfirm={() => {
          const target = removing!;
          remove.mutate(
            { id: target.id },
            {
              onSuccess: () => toast.success(`${target.name} was removed`),
              onError: (e) => toast.error(failureText(e)),
              onSettled: () => setRemoving(null),
            },
          );
        }}
      />
    </section>
  );
}
