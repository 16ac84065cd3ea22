// The party dialogs of the bill: adding a client or supplier on the spot, changing the
// chosen one's details, and the ship-to text of this document. A refusal of the worker
// stays in the dialog, under the field it names.
import { useState } from "react";
import type { Money } from "../../../../data/money";
import { errorField, errorText } from "../../../../strings/messages";
import { Checkbox } from "../../../../shell/kit/Checkbox";
import { Dialog } from "../../../../shell/kit/Dialog";
import { MoneyField } from "../../../../shell/kit/NumberField";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { PhoneField, TextAreaField, TextField } from "../../../../shell/kit/TextField";
import { toasts } from "../../../../shell/toasts";
import { useCreateParty, useUpdateParty, type NewParty, type PartyCard, type PartyPatch } from "../../queries";

type Kind = "client" | "supplier";

export const PARTY_TEXT_MAX = 500;
const NAME_MISSING = "Please Enter Organization Name";
// The fields a refusal may name; any other refusal shows under the name.
const NAMED_FIELDS = ["name", "email", "phone", "taxId", "address", "shippingAddress", "contactName", "businessDetail"];

interface PartyText {
  name: string;
  taxId: string;
  email: string;
  phone: string;
  address: string;
  contactName: string;
  businessDetail: string;
  shippingAddress: string;
}

const emptyText: PartyText = {
  name: "",
  taxId: "",
  email: "",
  phone: "",
  address: "",
  contactName: "",
  businessDetail: "",
  shippingAddress: "",
};

/** The hint under the opening balance for the kind and the direction chosen. */
export function balanceHint(kind: Kind, receive: boolean): string {
  if (kind === "client") return receive ? "You have TO RECEIVE Money from this Client." : "You have TO PAY Money to this Client.";
  return receive ? "You have TO RECEIVE Money from this Supplier." : "You have TO GIVE Money from this Supplier.";
}

/**
 * What the create dialog sends: the kind, the name, each other field with text (the extra
 * ones only while shown) and, while shown and typed, the opening balance: owed to the shop
 * when it receives from a client or pays a supplier, the other way negative.
 */
export function newPartyOf(kind: Kind, text: PartyText, more: boolean, balance: Money | null, receive: boolean): NewParty {
  const out: NewParty = { kind, name: text.name.trim() };
  type Optional = "taxId" | "email" | "phone" | "address" | "contactName" | "businessDetail" | "shippingAddress";
  const fields: Optional[] = ["taxId", "email", "phone", "address", ...(more ? (["contactName", "businessDetail", "shippingAddress"] as const) : [])];
  for (const key of fields) {
    const value = text[key].trim();
    if (value) out[key] = value;
  }
  if (more && balance !== null && balance !== 0) {
    const owedToShop = kind === "client" ? receive : !receive;
    out.openingBalance = owedToShop ? balance : -balance;
  }
  return out;
}

function refusalPlace(e: unknown): { field: string; text: string } {
  const named = errorField(e);
  return { field: named && NAMED_FIELDS.includes(named) ? named : "name", text: errorText(e) };
}

function PartyFields(p: {
  text: PartyText;
  set: (changes: Partial<PartyText>) => void;
  errors: Record<string, string>;
  more: boolean;
  nameFocus?: boolean;
}) {
  const { text, set, errors } = p;
  return (
    <>
      <TextField label="Organization Name" value={text.name} onChange={(name) => set({ name })} maxLength={PARTY_TEXT_MAX} autoFocus={p.nameFocus} error={errors.name} />
      <div className="grid grid-cols-2 gap-3">
        <TextField label="Tax Id" value={text.taxId} onChange={(taxId) => set({ taxId })} maxLength={PARTY_TEXT_MAX} error={errors.taxId} />
        <TextField label="Email ID" type="email" value={text.email} onChange={(email) => set({ email })} maxLength={PARTY_TEXT_MAX} error={errors.email} />
      </div>
      <PhoneField label="Contact No." value={text.phone} onChange={(phone) => set({ phone })} error={errors.phone} />
      <TextAreaField label="Address" value={text.address} onChange={(address) => set({ address })} maxLength={PARTY_TEXT_MAX} rows={2} error={errors.address} />
      {p.more && (
        <>
          <TextField label="Client Name" value={text.contactName} onChange={(contactName) => set({ contactName })} maxLength={PARTY_TEXT_MAX} error={errors.contactName} />
          <TextField
            label="Business Detail (Not show on invoice/estimate)"
            value={text.businessDetail}
            onChange={(businessDetail) => set({ businessDetail })}
            maxLength={PARTY_TEXT_MAX}
            error={errors.businessDetail}
          />
          <TextAreaField
            label="Shipping Address"
            value={text.shippingAddress}
            onChange={(shippingAddress) => set({ shippingAddress })}
            maxLength={PARTY_TEXT_MAX}
            rows={2}
            error={errors.shippingAddress}
          />
        </>
      )}
    </>
  );
}

function DialogButtons(p: { busy: boolean; onCancel: () => void; onSave: () => void }) {
  return (
    <>
      <button type="button" className="btn" onClick={p.onCancel} disabled={p.busy}>
        Cancel
      </button>
      <button type="button" className="btn-primary" onClick={p.onSave} disabled={p.busy}>
        Save
      </button>
    </>
  );
}

export function CreatePartyDialog(p: { kind: Kind; name: string; onClose: () => void; onCreated: (id: string) => void }) {
  const create = useCreateParty();
  const [text, setText] = useState<PartyText>({ ...emptyText, name: p.name });
  const [more, setMore] = useState(false);
  const [balance, setBalance] = useState<Money | null>(null);
  const [receive, setReceive] = useState(p.kind === "client");
  const [errors, setErrors] = useState<Record<string, string>>({});
  const title = p.kind === "client" ? "Add This Client" : "Add This Supplier";

  const save = async () => {
    if (create.isPending) return;
    if (!text.name.trim()) {
      setErrors({ name: NAME_MISSING });
      return;
    }
    setErrors({});
    try {
      const made = await create.mutateAsync(newPartyOf(p.kind, text, more, balance, receive));
      toasts.saved();
      p.onCreated(made.id);
    } catch (e) {
      const { field, text: message } = refusalPlace(e);
      setErrors({ [field]: message });
    }
  };

  return (
    <Dialog open title={title} onClose={p.onClose} busy={create.isPending} footer={<DialogButtons busy={create.isPending} onCancel={p.onClose} onSave={() => void save()} />}>
      <PartyFields text={text} set={(c) => setText((t) => ({ ...t, ...c }))} errors={errors} more={more} nameFocus />
      {more && (
        <div className="flex flex-col gap-2">
          <MoneyField label="Opening Balance" value={balance} onChange={(v) => setBalance(v)} />
          <SegmentedChoice
            label="Opening balance direction"
            options={[
              { value: "receive", label: "To Receive" },
              { value: "pay", label: "To Pay" },
            ]}
            value={receive ? "receive" : "pay"}
            onChange={(v) => setReceive(v === "receive")}
            size="sm"
          />
          <p className="text-xs text-muted">{balanceHint(p.kind, receive)}</p>
        </div>
      )}
      <button type="button" className="btn-link self-start" onClick={() => setMore((m) => !m)}>
        {more ? "View Less" : "Add More Info"}
      </button>
    </Dialog>
  );
}

const orNull = (text: string) => (text.trim() ? text.trim() : null);

export function EditPartyDialog(p: { card: PartyCard; onClose: () => void }) {
  const update = useUpdateParty();
  const [text, setText] = useState<PartyText>({
    name: p.card.name,
    taxId: p.card.taxId ?? "",
    email: p.card.email ?? "",
    phone: p.card.phone ?? "",
    address: p.card.address ?? "",
    contactName: p.card.contactName ?? "",
    // The card does not carry the business detail, and the change does not send it.
    businessDetail: "",
    shippingAddress: p.card.shippingAddress ?? "",
  });
  const [errors, setErrors] = useState<Record<string, string>>({});

  const save = async () => {
    if (update.isPending) return;
    if (!text.name.trim()) {
      setErrors({ name: NAME_MISSING });
      return;
    }
    setErrors({});
    const patch: PartyPatch = {
      name: text.name.trim(),
      taxId: orNull(text.taxId),
      email: orNull(text.email),
      address: orNull(text.address),
      phone: orNull(text.phone),
      contactName: orNull(text.contactName),
      shippingAddress: orNull(text.shippingAddress),
    };
    try {
      await update.mutateAsync({ id: p.card.id, patch });
      toasts.saved();
      p.onClose();
    } catch (e) {
      const { field, text: message } = refusalPlace(e);
      setErrors({ [field]: message });
    }
  };

  return (
    <Dialog
      open
      title={p.card.kind === "supplier" ? "Edit Supplier Details" : "Edit Client Details"}
      onClose={p.onClose}
      busy={update.isPending}
      footer={<DialogButtons busy={update.isPending} onCancel={p.onClose} onSave={() => void save()} />}
    >
      <PartyFields text={text} set={(c) => setText((t) => ({ ...t, ...c }))} errors={errors} more nameFocus />
    </Dialog>
  );
}

export function ShipToDialog(p: { text: string; hide: boolean; onClose: () => void; onDone: (text: string, hide: boolean) => void }) {
  const [text, setText] = useState(p.text);
  const [hide, setHide] = useState(p.hide);
  return (
    <Dialog
      open
      title="Ship To"
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => p.onDone(text.trim(), hide)}>
            Done
          </button>
        </>
      }
    >
      <TextAreaField label="Enter Shipping Address" value={text} onChange={setText} maxLength={PARTY_TEXT_MAX} autoFocus />
      <div className="flex items-center justify-between">
        <Checkbox label="Hide Shipping Address" checked={hide} onChange={setHide} />
        <button type="button" className="btn btn-sm" onClick={() => setText("")}>
          Clear
        </button>
      </div>
    </Dialog>
  );
}
