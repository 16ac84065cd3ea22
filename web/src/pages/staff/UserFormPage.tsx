// /sub-users/new and /sub-users/:id: a staff member's name, phone, e-mail, PIN, role,
// partner link and permissions. A new person starts as a cashier with the cashier's
// ticks; choosing a role replaces the ticks with its defaults. The worker checks every
// field; its refusal shows under the field it concerns. The owner's own row has no form:
// it goes back to the list, where the owner PIN is changed.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { Checkbox } from "../../shell/kit/Checkbox";
import { FormPage } from "../../shell/kit/FormPage";
import { SelectField } from "../../shell/kit/SelectField";
import { DigitsField, PhoneField, TextField } from "../../shell/kit/TextField";
import { errorText, messageText } from "../../strings/messages";
import {
  useStaffCreate,
  useStaffForm,
  useStaffRemove,
  useStaffSetActive,
  useStaffSetPin,
  useStaffUpdate,
  type StaffDetails,
  type StaffView,
} from "./queries";
import { PERMISSIONS, ROLE_LABELS, roleDefaults, STAFF_ROLES } from "./staffCatalogue";

interface Fields {
  name: string;
  phone: string;
  email: string;
  role: string;
  permissions: string[];
  partnerId: string;
}

const NEW_PERSON: Fields = {
  name: "",
  phone: "",
  email: "",
  role: "cashier",
  permissions: roleDefaults("cashier"),
  partnerId: "",
};

function fieldsOf(member: StaffView): Fields {
  return {
    name: member.name,
    phone: member.phone ?? "",
    email: member.email ?? "",
    role: member.role,
    permissions: member.permissions,
    partnerId: member.partnerId ?? "",
  };
}

// A name is at most 60 letters (the worker refuses more); an address at most 254
// characters, the longest a mail address can be.
const NAME_MAX = 60;
const EMAIL_MAX = 254;

const same = (a: Fields, b: Fields) => JSON.stringify(a) === JSON.stringify(b);

export default function UserFormPage() {
  const navigate = useNavigate();
  const params: { id?: string } = useParams({ strict: false });
  const id = params.id ?? null;
  const form = useStaffForm(id);
  const create = useStaffCreate();
  const update = useStaffUpdate();
  const setPin = useStaffSetPin();
  const setActive = useStaffSetActive();
  const remove = useStaffRemove();

  const member = form.data?.member ?? null;
  const [initial, setInitial] = useState<Fields | null>(id === null ? NEW_PERSON : null);
  const [fields, setFields] = useState<Fields>(NEW_PERSON);
  const [pin, setPinText] = useState("");
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);

  useEffect(() => {
    if (!member || initial !== null) return;
    setInitial(fieldsOf(member));
    setFields(fieldsOf(member));
  }, [member, initial]);

  useEffect(() => {
    if (member?.role === "owner") void navigate({ to: "/sub-users", replace: true });
  }, [member, navigate]);

  if (id !== null && form.isSuccess && member === null) {
    return <p role="alert">{messageText("staff.not_found")}</p>;
  }
  if (form.isError) return <p role="alert">{errorText(form.error)}</p>;
  if (initial === null) return null;

  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));
  const chooseRole = (role: string) => set({ role, permissions: roleDefaults(role) });
  const tick = (permission: string, on: boolean) =>
    set({
      permissions: PERMISSIONS.map(([p]) => p).filter((p) =>
        p === permission ? on : fields.permissions.includes(p),
      ),
    });

  const partners = form.data?.partners ?? [];
  const showPartner = partners.length > 0 || fields.partnerId !== "";
  const keepsPin = member !== null && !member.pending;

  async function save() {
    setErrors({});
    setFailure(null);
    const common: StaffDetails = {
      name: fields.name,
      phone: fields.phone,
      email: fields.email,
      role: fields.role,
      permissions: fields.permissions,
      partnerId: fields.partnerId === "" ? null : fields.partnerId,
    };
    if (member === null) {
      await create.mutateAsync({ ...common, pin });
    } else {
      await update.mutateAsync({ id: member.id, patch: common });
      if (pin !== "") await setPin.mutateAsync({ id: member.id, pin });
    }
    await navigate({ to: "/sub-users" });
  }

  async function run(action: () => Promise<unknown>, leave: boolean) {
    setFailure(null);
    try {
      await action();
      if (leave) await navigate({ to: "/sub-users" });
    } catch (e) {
      setFailure(errorText(e));
    }
  }

  const roleOptions = STAFF_ROLES.map((r) => ({ value: r, label: ROLE_LABELS[r] }));
  const partnerOptions = [
    { value: "", label: "None" },
    ...partners.map((p) => ({ value: p.id, label: p.name })),
    // A partner archived since it was linked stays named by its id.
    ...(fields.partnerId !== "" && !partners.some((p) => p.id === fields.partnerId)
      ? [{ value: fields.partnerId, label: fields.partnerId }]
      : []),
  ];

  return (
    <FormPage
      title={member === null ? "Add Subuser" : member.name}
      titleHidden
      dirty={!same(fields, initial) || pin !== ""}
      onSave={save}
      onFieldError={(field, text) => setErrors({ [field]: text })}
    >
      <div className="flex max-w-xl flex-col gap-4">
        {failure && (
          <p role="alert" className="rounded-md border border-danger px-3 py-2 text-danger">
            {failure}
          </p>
        )}
        <TextField
          label="Name"
          maxLength={NAME_MAX}
          value={fields.name}
          error={errors.name}
          onChange={(name) => set({ name })}
        />
        <PhoneField label="Phone" value={fields.phone} error={errors.phone} onChange={(phone) => set({ phone })} />
        <TextField
          label="Email"
          type="email"
          maxLength={EMAIL_MAX}
          value={fields.email}
          error={errors.email}
          onChange={(email) => set({ email })}
        />
        <DigitsField
          label={keepsPin ? "New PIN (leave empty to keep)" : "PIN (4 to 6 digits)"}
          secret
          maxLength={6}
          value={pin}
          error={errors.pin}
          onChange={setPinText}
        />
        <SelectField label="Role" value={fields.role} options={roleOptions} onChange={chooseRole} />
        {showPartner && (
          <SelectField
            label="Partner"
            value={fields.partnerId}
            options={partnerOptions}
            onChange={(partnerId) => set({ partnerId })}
          />
        )}
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 text-sm font-medium">Permissions</legend>
          {PERMISSIONS.map(([p, label]) => (
            <Checkbox
              key={p}
              label={label}
              checked={fields.permissions.includes(p)}
              onChange={(on) => tick(p, on)}
            />
          ))}
        </fieldset>
        {member !== null && (
          <div className="flex gap-2">
            <button
              type="button"
              className="btn"
              onClick={() => void run(() => setActive.mutateAsync({ id: member.id, active: !member.active }), false)}
            >
              {member.active ? "Turn off" : "Turn on"}
            </button>
            <button type="button" className="btn" onClick={() => setAsking(true)}>
              Remove
            </button>
          </div>
        )}
      </div>
      <ConfirmDialog
        open={asking}
        title={member ? `Remove ${member.name}?` : "Remove"}
        confirmLabel="Remove"
        destructive
        onCancel={() => setAsking(false)}
        onConfirm={() => {
          setAsking(false);
          if (member) void run(() => remove.mutateAsync({ id: member.id, online: member.memberId !== null }), true);
        }}
      />
    </FormPage>
  );
}
