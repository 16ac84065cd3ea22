// /sub-users/new and /sub-users/:id: a staff member's name, phone, e-mail, PIN, role,
// partner link and permissions. A new person starts as a cashier with the cashier's
// ticks; choosing a role replaces the ticks with its defaults. The worker checks every
// field; its refusal shows under the field it concerns. The owner's own row has no form:
// it goes back to the list, where the owner PIN is changed.
//
// On a PC signed in as the shop's owner a new person may join the shop's team online: the
// invitation (a code e-mailed to them or shown here) is made first, then the staff row that
// waits for it; a row that cannot be saved takes its invitation back. A team member's
// changes go to the team first, then to this PC, so the two do not drift apart.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import {
  checkInvite,
  defaultJoinMethod,
  InviteCodeDialog,
  JOIN_METHODS,
  teamFailureText,
  teamInvite,
  teamRemoveMember,
  teamResend,
  teamRevoke,
  teamUpdateMember,
  useAccount,
  type JoinMethod,
  type TeamMember,
} from "../account/public";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { toasts } from "../../shell/toasts";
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
  useStaffSetInvite,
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

// A failure of the team service, told apart from the worker's so that the page shows the
// team's own text for it.
class TeamFailure extends Error {
  constructor(readonly text: string) {
    super(text);
  }
}

async function team<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (e) {
    throw new TeamFailure(teamFailureText(e));
  }
}

const teamRole = (role: string) => role as TeamMember["role"];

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
  const setInvite = useStaffSetInvite();
  const { account } = useAccount();
  // Invitations are the shop owner's, made through the account signed in on this PC.
  const canInvite = !!account?.account && account.shop?.role === "owner" && !account.pending;

  const member = form.data?.member ?? null;
  const [initial, setInitial] = useState<Fields | null>(id === null ? NEW_PERSON : null);
  const [fields, setFields] = useState<Fields>(NEW_PERSON);
  const [pin, setPinText] = useState("");
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [method, setMethod] = useState<JoinMethod | null>(null);
  const [shownCode, setShownCode] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const joinMethod: JoinMethod = canInvite ? (method ?? defaultJoinMethod(true)) : "pin";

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
  const inviting = member === null && joinMethod !== "pin";
  const onTeam = member !== null && member.memberId !== null;
  const openInvite = member !== null && member.pending ? member.inviteId : null;

  // The page is left once the person is saved (after the shown code is closed).
  async function finish(code: string | null) {
    setDone(true);
    if (code !== null) setShownCode(code);
    else await navigate({ to: "/sub-users" });
  }

  async function save() {
    setErrors({});
    setFailure(null);
    try {
      await saveAll();
    } catch (e) {
      if (!(e instanceof TeamFailure)) throw e;
      setFailure(e.text);
    }
  }

  async function saveAll() {
    const common: StaffDetails = {
      name: fields.name,
      phone: fields.phone,
      email: fields.email,
      role: fields.role,
      permissions: fields.permissions,
      partnerId: fields.partnerId === "" ? null : fields.partnerId,
    };
    if (member === null && inviting) {
      const refused = checkInvite(fields.name, fields.email);
      if (refused) {
        setErrors({ [refused.field]: refused.text });
        return;
      }
      const deliver = joinMethod === "email" ? "email" : "show";
      const made = await team(() =>
        teamInvite({
          name: fields.name.trim(),
          role: teamRole(fields.role),
          permissions: fields.permissions,
          email: fields.email.trim(),
          deliver,
        }),
      );
      try {
        await create.mutateAsync({ ...common, inviteId: made.invite.id });
      } catch (e) {
        // The person was not saved here: the invitation goes back, so nobody joins as no one.
        await teamRevoke(made.invite.id).catch(() => undefined);
        throw e;
      }
      if (deliver === "email") toasts.success(`Code sent to ${fields.email.trim()}`);
      await finish(deliver === "show" ? made.code : null);
      return;
    }
    if (member === null) {
      await create.mutateAsync({ ...common, pin });
    } else {
      if (onTeam && member.memberId) {
        const memberId = member.memberId;
        await team(() =>
          teamUpdateMember(memberId, { name: fields.name.trim(), role: teamRole(fields.role), permissions: fields.permissions }),
        );
      }
      await update.mutateAsync({ id: member.id, patch: common });
      if (pin !== "") await setPin.mutateAsync({ id: member.id, pin });
    }
    await finish(null);
  }

  async function run(action: () => Promise<unknown>, leave: boolean) {
    setFailure(null);
    try {
      await action();
      if (leave) {
        setDone(true);
        await navigate({ to: "/sub-users" });
      }
    } catch (e) {
      setFailure(e instanceof TeamFailure ? e.text : errorText(e));
    }
  }

  // Turning a team member off or on suspends or restores them online first.
  async function switchActive(m: StaffView) {
    if (m.memberId) {
      const memberId = m.memberId;
      await team(() => teamUpdateMember(memberId, { status: m.active ? "suspended" : "active" }));
    }
    await setActive.mutateAsync({ id: m.id, active: !m.active });
  }

  // Removing takes the person off the team (or takes back their open invitation) first.
  async function removePerson(m: StaffView) {
    if (m.memberId) {
      const memberId = m.memberId;
      await team(() => teamRemoveMember(memberId));
    } else if (m.inviteId) {
      const inviteId = m.inviteId;
      await team(() => teamRevoke(inviteId));
    }
    await remove.mutateAsync({ id: m.id, online: m.memberId !== null });
  }

  async function resendCode(m: StaffView, inviteId: string) {
    await team(() => teamResend(inviteId));
    toasts.success(m.email ? `Code sent to ${m.email}` : "Code sent");
  }

  // A new code: the old invitation is taken back and a new one shown here.
  async function newCode(m: StaffView, inviteId: string) {
    await team(() => teamRevoke(inviteId));
    const made = await team(() =>
      teamInvite({ name: m.name, role: teamRole(m.role), permissions: m.permissions, email: m.email, deliver: "show" }),
    );
    await setInvite.mutateAsync({ id: m.id, inviteId: made.invite.id });
    setShownCode(made.code);
  }

  async function cancelInvite(m: StaffView, inviteId: string) {
    await team(() => teamRevoke(inviteId));
    await setInvite.mutateAsync({ id: m.id, inviteId: null });
    toasts.success("Invite cancelled");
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
      dirty={!done && (!same(fields, initial) || pin !== "")}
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
        {member === null && canInvite && (
          <RadioGroup
            label="How they join"
            value={joinMethod}
            options={JOIN_METHODS}
            onChange={(m) => setMethod(m as JoinMethod)}
          />
        )}
        {!inviting && (
          <DigitsField
            label={keepsPin ? "New PIN (leave empty to keep)" : "PIN (4 to 6 digits)"}
            secret
            maxLength={6}
            value={pin}
            error={errors.pin}
            onChange={setPinText}
          />
        )}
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
          <div className="flex flex-wrap gap-2">
            <button type="button" className="btn" onClick={() => void run(() => switchActive(member), false)}>
              {member.active ? "Turn off" : "Turn on"}
            </button>
            <button type="button" className="btn" onClick={() => setAsking(true)}>
              Remove
            </button>
            {openInvite !== null && canInvite && (
              <>
                {member.email && (
                  <button type="button" className="btn" onClick={() => void run(() => resendCode(member, openInvite), false)}>
                    Send the code again
                  </button>
                )}
                <button type="button" className="btn" onClick={() => void run(() => newCode(member, openInvite), false)}>
                  Make a new code
                </button>
                <button type="button" className="btn" onClick={() => void run(() => cancelInvite(member, openInvite), false)}>
                  Cancel the invite
                </button>
              </>
            )}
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
          if (member) void run(() => removePerson(member), true);
        }}
      />
      <InviteCodeDialog
        code={shownCode}
        onClose={() => {
          setShownCode(null);
          if (member === null) void navigate({ to: "/sub-users" });
        }}
      />
    </FormPage>
  );
}
