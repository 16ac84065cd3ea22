// /settings/profile: the business as its bills show it (name, contact lines, logo,
// signature and the paid stamp), saved with organizationSave.
import { useState } from "react";
import type { AnswerOf } from "../../data/operations";
import { FormPage } from "../../shell/kit/FormPage";
import { SwitchRow } from "../../shell/kit/Switch";
import { PhoneField, TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { PictureBox } from "./PictureBox";
import { useAppOrganization, useAppSettings, useOrganizationSave, type Organization } from "./queries";

const TEXTS = ["name", "personName", "address", "taxId", "email", "phone", "website"] as const;
type TextKey = (typeof TEXTS)[number];

interface Profile {
  texts: Record<TextKey, string>;
  paidStampEnabled: boolean;
  logoPath: string | null;
  signaturePath: string | null;
}

const textOf = (v: unknown) => (typeof v === "string" ? v : "");
const pictureOf = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

// The stored record as the shell reads it, or as the save answers it.
function profileOf(o: Organization | AnswerOf<"organizationSave">): Profile {
  return {
    texts: Object.fromEntries(TEXTS.map((k) => [k, textOf(o[k])])) as Record<TextKey, string>,
    paidStampEnabled: o.paidStampEnabled === true,
    logoPath: pictureOf(o.logoPath),
    signaturePath: pictureOf(o.signaturePath),
  };
}

// What organizationSave is sent: the name, each other text trimmed or null when empty.
export function profileChanges(p: Profile): Record<string, unknown> {
  const out: Record<string, unknown> = { name: p.texts.name.trim() };
  for (const k of TEXTS) if (k !== "name") out[k] = p.texts[k].trim() === "" ? null : p.texts[k].trim();
  out.paidStampEnabled = p.paidStampEnabled;
  out.logoPath = p.logoPath;
  out.signaturePath = p.signaturePath;
  return out;
}

function ProfileForm({ stored, taxIdLabel }: { stored: Organization; taxIdLabel: string }) {
  const save = useOrganizationSave();
  const [base, setBase] = useState(() => profileOf(stored));
  const [profile, setProfile] = useState(base);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const dirty = JSON.stringify(profileChanges(profile)) !== JSON.stringify(profileChanges(base));
  const text = (k: TextKey) => ({
    value: profile.texts[k],
    onChange: (v: string) => {
      setProfile((p) => ({ ...p, texts: { ...p.texts, [k]: v } }));
      setErrors(({ [k]: _, ...rest }) => rest);
    },
    error: errors[k] ?? null,
  });
  return (
    <FormPage
      title="Invoice Header and Footer"
      titleHidden
      dirty={dirty}
      onSave={async () => {
        setErrors({});
        const saved = await save.mutateAsync(profileChanges(profile));
        const next = profileOf(saved);
        setBase(next);
        setProfile(next);
        toasts.success("Business profile saved");
      }}
      onFieldError={(field, message) => {
        if (!(TEXTS as readonly string[]).includes(field)) return false;
        setErrors((e) => ({ ...e, [field]: message }));
      }}
    >
      <div className="flex max-w-2xl flex-col gap-3">
        <PictureBox label="Logo" value={profile.logoPath} onChange={(logoPath) => setProfile((p) => ({ ...p, logoPath }))} />
        <TextField label="Business Name" maxLength={100} {...text("name")} />
        <TextField label="Person Name" maxLength={100} {...text("personName")} />
        <TextAreaField label="Address" maxLength={500} {...text("address")} />
        <TextField label={taxIdLabel || "Tax Number"} maxLength={60} {...text("taxId")} />
        <div className="grid grid-cols-2 gap-3">
          <TextField label="E-mail" type="email" maxLength={100} {...text("email")} />
          <PhoneField label="Phone" {...text("phone")} />
        </div>
        <TextField label="Website" maxLength={200} {...text("website")} />
        <SwitchRow
          label="Show the paid stamp"
          hint="Bills that are paid in full show a PAID stamp."
          checked={profile.paidStampEnabled}
          onChange={(paidStampEnabled) => setProfile((p) => ({ ...p, paidStampEnabled }))}
        />
        <PictureBox
          label="Signature"
          value={profile.signaturePath}
          onChange={(signaturePath) => setProfile((p) => ({ ...p, signaturePath }))}
        />
      </div>
    </FormPage>
  );
}

export default function ProfilePage() {
  const organization = useAppOrganization();
  const settings = useAppSettings();
  if (!organization.data || !settings.data) return null;
  return <ProfileForm stored={organization.data} taxIdLabel={textOf(settings.data.taxIdLabel)} />;
}
