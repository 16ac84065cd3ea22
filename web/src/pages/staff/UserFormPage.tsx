// /sub-users/new and /sub-users/:id: a staff member's name, phone, e-mail, PIN, role,
// partner link and permissions. A new person starts as a cashier with the cashier's
// ticks; choosing a role replaces the ticks with its defaults. The worker checks every
// field; its refusal shows under the field it concerns. The owner's own row has no form:
// it goes back to the list, where the owner PIN is changed.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { FormPage } from "../../shell/kit/FormPage";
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

  const fieldError = (field: string) =>
    errors[field] && (
      <span role="alert" className="text-red-700">
        {errors[field]}
      </span>
    );

  return (
    <FormPage
      title={member === null ? "Add Subuser" : member.name}
      dirty={!same(fields, initial) || pin !== ""}
      onSave={save}
      onFieldError={(field, text) => setErrors({ [field]: text })}
    >
      <div className="flex max-w-xl flex-col gap-3">
        {failure && <p role="alert">{failure}</p>}
        <label className="flex flex-col gap-1">
          Name
          <input value={fields.name} maxLength={60} onChange={(e) => set({ name: e.target.value })} />
          {fieldError("name")}
        </label>
        <label className="flex flex-col gap-1">
          Phone
          <input type="tel" value={fields.phone} onChange={(e) => set({ phone: e.target.value })} />
        </label>
        <label className="flex flex-col gap-1">
          Email
          <input type="email" value={fields.email} onChange={(e) => set({ email: e.target.value })} />
          {fieldError("email")}
        </label>
        <label className="flex flex-col gap-1">
          {keepsPin ? "New PIN (leave empty to keep)" : "PIN (4 to 6 digits)"}
          <input
            type="password"
            inputMode="numeric"
            autoComplete="off"
            value={pin}
            onChange={(e) => setPinText(e.target.value.replace(/\D/g, "").slice(0, 6))}
          />
          {fieldError("pin")}
        </label>
        <label className="flex flex-col gap-1">
          Role
          <select value={fields.role} onChange={(e) => chooseRole(e.target.value)}>
            {STAFF_ROLES.map((r) => (
              <option key={r} value={r}>
                {ROLE_LABELS[r]}
              </option>
            ))}
          </select>
        </label>
        {showPartner && (
          <label className="flex flex-col gap-1">
            Partner
            <select value={fields.partnerId} onChange={(e) => set({ partnerId: e.target.value })}>
              <option value="">None</option>
              {partners.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
              {fields.partnerId !== "" && !partners.some((p) => p.id === fields.partnerId) && (
                <option value={fields.partnerId}>{fields.partnerId}</option>
              )}
            </select>
          </label>
        )}
        <fieldset className="flex flex-col gap-1">
          <legend className="font-medium">Permissions</legend>
          {PERMISSIONS.map(([p, label]) => (
            <label key={p} className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={fields.permissions.includes(p)}
                onChange={(e) => tick(p, e.target.checked)}
              />
              {label}
            </label>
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
        kind="delete"
        title="Remove"
        text={member ? `Remove ${member.name}?` : ""}
        onCancel={() => setAsking(false)}
        onConfirm={() => {
          setAsking(false);
          if (member) void run(() => remove.mutateAsync({ id: member.id, online: member.memberId !== null }), true);
        }}
      />
    </FormPage>
  );
}
