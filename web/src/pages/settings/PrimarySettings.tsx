// /settings/primary: the name of the tax id, the display formats and how the app behaves
// when documents start.
import { Link } from "@tanstack/react-router";
import { FormSection } from "../../shell/kit/formRows";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { hasPage, useRouteTable } from "../../shell/routes/routeTableContext";
import { SettingsFormPage } from "./SettingsFormPage";
import { useSettingsForm } from "./useSettingsForm";

const KEYS = [
  "taxIdLabel",
  "currencyFormat",
  "numberFormat",
  "dateFormat",
  "invoiceApproach",
  "hideShipTo",
  "defaultOverdue",
  "defaultExpiry",
] as const;

// The box takes more than the setting holds: the worker's limit refuses a longer name,
// under the box, so that what is typed stays to be corrected.
const TAX_ID_BOX_MAX = 100;

const DAYS = ["7", "10", "15", "30", "45", "60", "90"];
const periods = (none: string) => [
  { value: "none", label: none },
  ...DAYS.map((d) => ({ value: d, label: `${d} Days` })),
];

const FIXED = "flex items-center justify-between border-b border-line py-2 text-sm";

export default function PrimarySettings() {
  const table = useRouteTable();
  const form = useSettingsForm({ keys: KEYS });
  const select = (key: (typeof KEYS)[number]) => ({
    value: form.value<string>(key),
    onChange: (v: string) => form.set(key, v),
    error: form.error(key),
  });
  return (
    <SettingsFormPage title="Primary Settings" form={form}>
      {hasPage(table, "/settings/pin") && (
        <FormSection title="PIN Protection / Fingerprint">
          <Link to="/settings/pin" className="btn-link">
            PIN Lock
          </Link>
        </FormSection>
      )}
      <FormSection title="Documents">
        <div className="flex flex-col gap-3 py-2">
          {hasPage(table, "/settings/numbers") && (
            <Link to="/settings/numbers" className="btn-link self-start">
              Manage Transaction Numbers
            </Link>
          )}
          <TextField
            label="Name of Tax Id (e.g. DUNS/EIN/TIN)"
            maxLength={TAX_ID_BOX_MAX}
            value={form.value<string>("taxIdLabel") ?? ""}
            onChange={(v) => form.set("taxIdLabel", v)}
            error={form.error("taxIdLabel")}
          />
        </div>
      </FormSection>
      <FormSection title="Localization">
        <div className={FIXED}>
          <span className="font-medium">Country</span>
          <span>Sri Lanka</span>
        </div>
        <div className={FIXED}>
          <span className="font-medium">Financial Year</span>
          <span>1 Jan - 31 Dec</span>
        </div>
        <div className="grid grid-cols-3 gap-3 py-2">
          <SelectField
            label="Currency Format"
            {...select("currencyFormat")}
            options={[
              { value: "symbol", label: "Rs" },
              { value: "text", label: "LKR" },
            ]}
          />
          <SelectField
            label="Number Format"
            {...select("numberFormat")}
            options={[
              { value: "comma3", label: "1,000,000.00" },
              { value: "comma2", label: "1,00,00,000.00" },
              { value: "dot3", label: "1.000.000,00" },
              { value: "dot2", label: "1.00.00.000,00" },
              { value: "space3", label: "1 000 000,00" },
            ]}
          />
          <SelectField
            label="Date Format"
            {...select("dateFormat")}
            options={[
              { value: "DD-MM-YYYY", label: "DD-MM-YYYY" },
              { value: "MM-DD-YYYY", label: "MM-DD-YYYY" },
            ]}
          />
        </div>
      </FormSection>
      <FormSection title="Customize App Behaviour">
        <div className="flex flex-col gap-3 py-2">
          <SelectField
            label="Invoice Creation Approach"
            {...select("invoiceApproach")}
            options={[
              { value: "step", label: "Step-by-Step" },
              { value: "single", label: "Single-Page" },
              { value: "ask", label: "Always Ask" },
            ]}
          />
          <SwitchRow
            label="Hide Ship To"
            checked={form.value<boolean>("hideShipTo") === true}
            onChange={(v) => form.set("hideShipTo", v)}
          />
          <div className="grid grid-cols-2 gap-3">
            <SelectField
              label="Default Overdue Period"
              hint="For invoices and purchases"
              {...select("defaultOverdue")}
              options={periods("No default overdue period")}
            />
            <SelectField
              label="Default Expiry Period"
              hint="For estimates"
              {...select("defaultExpiry")}
              options={periods("No default expiry period")}
            />
          </div>
        </div>
      </FormSection>
    </SettingsFormPage>
  );
}
