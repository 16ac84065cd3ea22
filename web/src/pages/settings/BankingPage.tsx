// /settings/banking: the bank block of the bills. Its settings keys save as a settings
// form; the bank details themselves belong to the organization and save with it.
import { useState } from "react";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { useAppOrganization, useOrganizationSave } from "./queries";
import { SettingsFormPage } from "./SettingsFormPage";
import { useSettingsForm } from "./useSettingsForm";

const KEYS = ["bankShowOnEstimate", "bankPayableTo", "bankOther"] as const;
const BANK_DETAILS_MAX = 500;

const trimmedOrNull = (text: string) => (text.trim() === "" ? null : text.trim());

function BankingForm({ storedDetails }: { storedDetails: string }) {
  const saveOrganization = useOrganizationSave();
  const [saved, setSaved] = useState(storedDetails);
  const [details, setDetails] = useState(storedDetails);
  const form = useSettingsForm({
    keys: KEYS,
    extra: {
      dirty: trimmedOrNull(details) !== trimmedOrNull(saved),
      fields: ["bankDetails"],
      save: async () => {
        const row = await saveOrganization.mutateAsync({ bankDetails: trimmedOrNull(details) });
        const next = typeof row.bankDetails === "string" ? row.bankDetails : "";
        setSaved(next);
        setDetails(next);
      },
    },
  });
  return (
    <SettingsFormPage title="Banking Details & PayPal.Me" form={form}>
      <div className="flex flex-col gap-3">
        <SwitchRow
          label="Display Banking details in Estimate"
          checked={form.value<boolean>("bankShowOnEstimate") === true}
          onChange={(v) => form.set("bankShowOnEstimate", v)}
        />
        <TextAreaField
          label="Banking Details"
          maxLength={BANK_DETAILS_MAX}
          rows={4}
          value={details}
          onChange={setDetails}
          error={form.error("bankDetails")}
        />
        <TextField
          label="Payable To"
          maxLength={80}
          value={form.value<string>("bankPayableTo") ?? ""}
          onChange={(v) => form.set("bankPayableTo", v)}
          error={form.error("bankPayableTo")}
        />
        <TextAreaField
          label="Other Details"
          maxLength={300}
          value={form.value<string>("bankOther") ?? ""}
          onChange={(v) => form.set("bankOther", v)}
          error={form.error("bankOther")}
        />
      </div>
    </SettingsFormPage>
  );
}

export default function BankingPage() {
  const organization = useAppOrganization();
  if (!organization.data) return null;
  const details = organization.data.bankDetails;
  return <BankingForm storedDetails={typeof details === "string" ? details : ""} />;
}
