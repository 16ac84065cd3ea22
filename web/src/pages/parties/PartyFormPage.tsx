// /clients/new, /clients/:id/edit and the supplier forms: a party's record. The opening
// balance is a side and an amount of 0 or more, stored signed; the credit limit is for
// clients only; categories show when the shop keeps them, and one can be added on the spot.
// A refusal of the worker shows under its field and what was typed stays; a saved party
// replaces the form with its overview.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { FormSection } from "../../shell/kit/formRows";
import { MoneyField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { PhoneField, TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import { openingOnForm, openingSentence, OPENING_SIDES, signedOpening, type OpeningSide } from "./openingBalance";
import { useArchiveParty } from "./partyArchive";
import { PARTY_KINDS, type PartyKind } from "./partyKinds";
import { useCategoryCreate, usePartyCreate, usePartyForm, usePartySettings, usePartyUpdate, type PartyFields, type PartyRecord } from "./queries";

// The worker keeps these at most 500 characters.
const LONG_TEXT_MAX = 500;
const NAME_MAX = 200;
const EMAIL_MAX = 254;

export interface PartyFormFields {
  name: string;
  taxId: string;
  email: string;
  phone: string;
  address: string;
  categoryId: string;
  side: OpeningSide;
  opening: number | null;
  creditLimit: number | null;
  contactName: string;
  shippingAddress: string;
  businessDetail: string;
}

export function emptyFields(kind: PartyKind): PartyFormFields {
  return {
    name: "",
    taxId: "",
    email: "",
    phone: "",
    address: "",
    categoryId: "",
    side: openingOnForm(kind, 0).side,
    opening: null,
    creditLimit: null,
    contactName: "",
    shippingAddress: "",
    businessDetail: "",
  };
}

export function fieldsOf(party: PartyRecord): PartyFormFields {
  const opening = openingOnForm(party.kind, party.openingBalance);
  return {
    name: party.name,
    taxId: party.taxId ?? "",
    email: party.email ?? "",
    phone: party.phone ?? "",
    address: party.address ?? "",
    categoryId: party.categoryId ?? "",
    side: opening.side,
    opening: opening.amount === 0 ? null : opening.amount,
    creditLimit: party.creditLimit === 0 ? null : party.creditLimit,
    contactName: party.contactName ?? "",
    shippingAddress: party.shippingAddress ?? "",
    businessDetail: party.businessDetail ?? "",
  };
}

const TEXTS = ["name", "taxId", "email", "phone", "address", "categoryId", "contactName", "shippingAddress", "businessDetail"] as const;

/**
 * What the form sends: texts trimmed; a new party leaves empty fields out, a changed one
 * sends them as null. The opening balance is signed by its side; the credit limit goes for
 * clients only.
 */
export function partyFieldsToSend(kind: PartyKind, f: PartyFormFields, creating: boolean): PartyFields {
  const out: Record<string, unknown> = {};
  for (const key of TEXTS) {
    const text = f[key].trim();
    if (text !== "") out[key] = text;
    else if (!creating) out[key] = null;
  }
  const opening = signedOpening(kind, f.side, f.opening ?? 0);
  if (!creating || opening !== 0) out.openingBalance = opening;
  if (kind === "client" && (!creating || (f.creditLimit ?? 0) !== 0)) out.creditLimit = f.creditLimit ?? 0;
  return out as PartyFields;
}

const same = (a: PartyFormFields, b: PartyFormFields) => JSON.stringify(a) === JSON.stringify(b);

function CategoryDialog(p: { kind: PartyKind; open: boolean; onClose: () => void; onAdded: (id: string) => void }) {
  const create = useCategoryCreate();
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (p.open) {
      setName("");
      setError(null);
    }
  }, [p.open]);
  const add = async () => {
    setError(null);
    try {
      const made = await create.mutateAsync({ name, kind: p.kind });
      p.onAdded(made.id);
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open={p.open}
      title="Add Category"
      busy={create.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={create.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void add()} disabled={create.isPending}>
            Add
          </button>
        </>
      }
    >
      <TextField label="Category name" maxLength={NAME_MAX} value={name} error={error} autoFocus onChange={setName} />
    </Dialog>
  );
}

function PartyFormPage({ kind }: { kind: PartyKind }) {
  const k = PARTY_KINDS[kind];
  const navigate = useNavigate();
  const params: { id?: string } = useParams({ strict: false });
  const id = params.id ?? null;
  const canManage = useAccess().can("clients.manage");
  const form = usePartyForm(kind, id);
  const settings = usePartySettings();
  const create = usePartyCreate();
  const update = usePartyUpdate();
  const archive = useArchiveParty(kind);
  const party = form.data?.party ?? null;

  const [initial, setInitial] = useState<PartyFormFields | null>(id === null ? emptyFields(kind) : null);
  const [fields, setFields] = useState<PartyFormFields>(emptyFields(kind));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [addingCategory, setAddingCategory] = useState(false);

  useEffect(() => {
    if (!party || initial !== null) return;
    setInitial(fieldsOf(party));
    setFields(fieldsOf(party));
  }, [party, initial]);

  if (id !== null && form.isSuccess && party === null) return <p role="alert">{messageText("party.not_found")}</p>;
  if (form.isError) return <p role="alert">{errorText(form.error)}</p>;
  if (initial === null) return null;

  const set = (patch: Partial<PartyFormFields>) => {
    setFields((f) => ({ ...f, ...patch }));
    // A field changed since the refusal no longer shows it.
    setErrors((e) => Object.fromEntries(Object.entries(e).filter(([key]) => !(key in patch))));
  };

  async function save() {
    setErrors({});
    const sent = partyFieldsToSend(kind, fields, party === null);
    const saved =
      party === null
        ? await create.mutateAsync({ ...sent, kind })
        : await update.mutateAsync({ id: party.id, patch: sent });
    setInitial(fields);
    toasts.success(`${k.noun} saved`);
    await navigate({ to: `${k.base}/${encodeURIComponent(saved.id)}/hub`, replace: true });
  }

  const categories = form.data?.categories ?? [];
  const showCategories = settings.categories || fields.categoryId !== "";
  const categoryOptions = [{ value: "", label: "No category" }, ...categories.map((c) => ({ value: c.id, label: c.name }))];

  return (
    <FormPage
      title={k.formTitle}
      titleHidden
      dirty={!same(fields, initial)}
      onSave={save}
      onFieldError={(field, text) => {
        if (!["name", "email", "phone", "creditLimit"].includes(field)) return false;
        setErrors({ [field]: text });
      }}
      actions={
        party !== null &&
        canManage &&
        party.archivedAt === null && (
          <button type="button" className="btn" onClick={() => archive.ask(party, () => void navigate({ to: `${k.base}/${encodeURIComponent(party.id)}/hub`, replace: true }))}>
            Archive
          </button>
        )
      }
    >
      <div className="flex max-w-3xl flex-col">
        <FormSection title="Details">
          <div className="grid grid-cols-2 gap-4 py-2">
            <TextField label="Name" maxLength={NAME_MAX} value={fields.name} error={errors.name} onChange={(name) => set({ name })} />
            <TextField label="Tax ID" maxLength={NAME_MAX} value={fields.taxId} onChange={(taxId) => set({ taxId })} />
            <TextField
              label="Email"
              type="email"
              maxLength={EMAIL_MAX}
              value={fields.email}
              error={errors.email}
              onChange={(email) => set({ email })}
            />
            <PhoneField label="Phone" value={fields.phone} error={errors.phone} onChange={(phone) => set({ phone })} />
            <div className="col-span-2">
              <TextAreaField label="Address" maxLength={LONG_TEXT_MAX} rows={2} value={fields.address} onChange={(address) => set({ address })} />
            </div>
            {showCategories && (
              <div className="col-span-2 flex items-end gap-2">
                <div className="flex-1">
                  <SelectField
                    label="Category"
                    value={fields.categoryId}
                    options={categoryOptions}
                    onChange={(categoryId) => set({ categoryId })}
                  />
                </div>
                {settings.categories && canManage && (
                  <button type="button" className="btn" onClick={() => setAddingCategory(true)}>
                    Add Category
                  </button>
                )}
              </div>
            )}
          </div>
        </FormSection>
        <FormSection title="Balance">
          <div className="grid grid-cols-2 gap-4 py-2">
            <div className="flex flex-col gap-1">
              <SegmentedChoice
                label="Opening balance is"
                options={OPENING_SIDES}
                value={fields.side}
                onChange={(side) => set({ side: side as OpeningSide })}
              />
              <p className="text-sm text-muted">{openingSentence(kind, fields.side)}</p>
            </div>
            <MoneyField id="opening" label="Opening balance" value={fields.opening} onChange={(opening) => set({ opening })} />
            {kind === "client" && (
              <MoneyField
                id="creditLimit"
                label="Credit limit"
                hint="0 means no limit."
                value={fields.creditLimit}
                error={errors.creditLimit}
                onChange={(creditLimit) => set({ creditLimit })}
              />
            )}
          </div>
        </FormSection>
        <FormSection title="More">
          <div className="grid grid-cols-2 gap-4 py-2">
            <TextField label={k.contactLabel} maxLength={LONG_TEXT_MAX} value={fields.contactName} onChange={(contactName) => set({ contactName })} />
            <div />
            <TextAreaField
              label="Shipping address"
              maxLength={LONG_TEXT_MAX}
              rows={2}
              value={fields.shippingAddress}
              onChange={(shippingAddress) => set({ shippingAddress })}
            />
            <TextAreaField
              label="Business detail"
              hint="Kept for the shop; never printed on bills."
              maxLength={LONG_TEXT_MAX}
              rows={2}
              value={fields.businessDetail}
              onChange={(businessDetail) => set({ businessDetail })}
            />
          </div>
        </FormSection>
      </div>
      <CategoryDialog
        kind={kind}
        open={addingCategory}
        onClose={() => setAddingCategory(false)}
        onAdded={(categoryId) => {
          setAddingCategory(false);
          set({ categoryId });
        }}
      />
      {archive.dialog}
    </FormPage>
  );
}

export const PARTY_FORM_PAGES: Record<PartyKind, () => JSX.Element> = {
  client: () => <PartyFormPage kind="client" />,
  supplier: () => <PartyFormPage kind="supplier" />,
};
