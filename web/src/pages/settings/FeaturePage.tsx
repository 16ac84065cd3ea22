// /settings/feature/<id>: the switch of one optional feature of the shop and what tunes it,
// each a settings form over a few keys. The inventory page also saves the organization's
// negative-stock switch and the valuation method through their own commands, and the PC
// build page the default build warranty. A control behind a switch that is off is hidden
// at once and what it holds is not sent.
import { useParams } from "@tanstack/react-router";
import { useState, type ReactNode } from "react";
import { NotFoundPage } from "../../shell/ErrorPages";
import { FormSection } from "../../shell/kit/formRows";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { DigitsField, TextAreaField } from "../../shell/kit/TextField";
import { messageText } from "../../strings/messages";
import { PaymentMethodsList } from "./PaymentMethodsList";
import {
  useAppOrganization,
  useAppSettings,
  useBuildWarranty,
  useBuildWarrantySave,
  useOrganizationSave,
  usePartnerCount,
  useSetValuation,
  useRepairStaff,
  type BuildWarranty,
  type WarrantyUnit,
} from "./queries";
import { NoteBox, SettingsFormPage } from "./SettingsFormPage";
import { useSettingsForm, type WholeNumber } from "./useSettingsForm";

export const FEATURE_IDS = [
  "inventory",
  "payment",
  "delivery",
  "credit",
  "commission",
  "productCategory",
  "clientCategory",
  "reorder",
  "builds",
  "repairs",
  "cctv",
] as const;
export type FeatureId = (typeof FEATURE_IDS)[number];

const DAY_WINDOW: WholeNumber = { min: 1, max: 365, text: "Enter a whole number of days from 1 to 365." };

type Form = ReturnType<typeof useSettingsForm>;

function Toggle({ form, k, label, hint }: { form: Form; k: string; label: string; hint?: string }) {
  return <SwitchRow label={label} hint={hint} checked={form.value<boolean>(k) === true} onChange={(v) => form.set(k, v)} />;
}

function Choice({ form, k, label, options }: { form: Form; k: string; label: string; options: { value: string; label: string }[] }) {
  return (
    <div className="py-2">
      <RadioGroup label={label} value={form.value<string>(k)} onChange={(v) => form.set(k, v)} options={options} error={form.error(k)} />
    </div>
  );
}

function DaysBox({ form, k, label }: { form: Form; k: string; label: string }) {
  return (
    <div className="max-w-xs py-2">
      <DigitsField label={label} maxLength={6} value={form.text(k)} onChange={(v) => form.set(k, v)} error={form.error(k)} />
    </div>
  );
}

// A feature page with nothing but settings keys.
function KeysFeature(p: {
  title: string;
  keys: string[];
  hidden?: (form: Form) => string[];
  children: (form: Form) => ReactNode;
}) {
  const [hidden, setHidden] = useState<string[]>([]);
  const form = useSettingsForm({ keys: p.keys, hidden });
  const nowHidden = p.hidden?.(form) ?? [];
  if (nowHidden.join() !== hidden.join()) setHidden(nowHidden);
  return (
    <SettingsFormPage title={p.title} form={form}>
      {p.children(form)}
    </SettingsFormPage>
  );
}

const INVENTORY_KEYS = [
  "inventoryEnabled",
  "lowStockAlerts",
  "autoInventory",
  "batchExpiryDays",
  "batchExpiredSale",
  "batchOnBill",
  "partnerFollowsLots",
];

function InventoryFeature() {
  const organization = useAppOrganization();
  const settings = useAppSettings();
  const saveOrganization = useOrganizationSave();
  const setValuation = useSetValuation();
  const [negative, setNegative] = useState<boolean | null>(null);
  const [valuation, setValuationChoice] = useState<string | null>(null);
  const [hidden, setHidden] = useState<string[]>([]);
  const storedNegative = organization.data?.allowNegativeStock === true;
  const storedValuation = settings.data?.inventoryValuation === "fifo" ? "fifo" : "average";
  // Behind the main switch: not sent while it is off.
  const on = hidden.length === 0;
  const negativeChanged = on && negative !== null && negative !== storedNegative;
  const valuationChanged = on && valuation !== null && valuation !== storedValuation;
  const form = useSettingsForm({
    keys: INVENTORY_KEYS,
    hidden,
    numbers: { batchExpiryDays: DAY_WINDOW },
    extra: {
      dirty: negativeChanged || valuationChanged,
      save: async () => {
        if (negativeChanged) await saveOrganization.mutateAsync({ allowNegativeStock: negative });
        if (valuationChanged) await setValuation.mutateAsync({ method: valuation as "average" | "fifo" });
        setNegative(null);
        setValuationChoice(null);
      },
    },
  });
  const partners = usePartnerCount(on);

  const enabled = form.value<boolean>("inventoryEnabled") === true;
  const nowHidden = enabled ? [] : INVENTORY_KEYS.filter((k) => k !== "inventoryEnabled");
  if (nowHidden.join() !== hidden.join()) setHidden(nowHidden);
  if (!organization.data) return null;
  return (
    <SettingsFormPage title="Inventory Settings" form={form}>
      <Toggle form={form} k="inventoryEnabled" label="Enable Inventory Management Feature" />
      {enabled && (
        <>
          <Toggle form={form} k="lowStockAlerts" label="Low Inventory Level Alerts" />
          <Choice
            form={form}
            k="autoInventory"
            label="Enable Inventory Automatically for New Products ?"
            options={[
              { value: "yes", label: "Yes" },
              { value: "no", label: "No" },
              { value: "ask", label: "Always Ask" },
            ]}
          />
          <SwitchRow
            label="Allow Negative Stock"
            hint="A sale may then take stock below nought; it shows as a negative number until stock comes back."
            checked={negative ?? storedNegative}
            onChange={setNegative}
          />
          <div className="py-2">
            <RadioGroup
              label="Inventory Valuation Method"
              orientation="vertical"
              value={valuation ?? storedValuation}
              onChange={setValuationChoice}
              options={[
                { value: "average", label: "Actual Average Buy Rate (Recommended)" },
                { value: "fifo", label: "First In First Out (FIFO)" },
              ]}
            />
          </div>
          <FormSection title="Batches and Expiry">
            <DaysBox form={form} k="batchExpiryDays" label="Expiring Soon Window" />
            <Choice
              form={form}
              k="batchExpiredSale"
              label="Expired Stock on Sale"
              options={[
                { value: "block", label: "Do not sell" },
                { value: "warn", label: "Sell last and warn" },
              ]}
            />
            <Toggle form={form} k="batchOnBill" label="Print Batch on Bill" />
            {(partners.data ?? 0) > 0 && (
              <Toggle form={form} k="partnerFollowsLots" label="Owner follows the serial or batch" />
            )}
          </FormSection>
        </>
      )}
      <NoteBox>
        Stock is tracked for each product that has inventory switched on in its own form; products without it are
        sold without counting stock.
      </NoteBox>
    </SettingsFormPage>
  );
}

function PaymentFeature() {
  const form = useSettingsForm({ keys: ["paymentModeEnabled", "payStart"] });
  return (
    <SettingsFormPage title="Payment Mode Settings" form={form}>
      <Toggle form={form} k="paymentModeEnabled" label="Enable Payment Mode Feature" />
      {form.value<boolean>("paymentModeEnabled") === true && <PaymentMethodsList />}
      <Choice
        form={form}
        k="payStart"
        label="When paying or receiving"
        options={[
          { value: "amount", label: "Enter one amount" },
          { value: "bills", label: "Choose the bills" },
        ]}
      />
      <NoteBox title="How it works">
        One amount clears the oldest bills first and keeps what is left as an advance. Choose the bills lets you tick
        the ones to pay.
      </NoteBox>
    </SettingsFormPage>
  );
}

const SHOP_TYPE_NAMES: Record<string, string> = { computer: "Computer", mobile: "Mobile" };

const WARRANTY_LIMIT: Record<WarrantyUnit, number> = { days: 3650, months: 120, years: 10 };

// A warranty as typed: one to four digits within its unit's limit, else null.
export function warrantyOf(text: string, unit: WarrantyUnit): BuildWarranty | null {
  if (!/^\d{1,4}$/.test(text)) return null;
  const value = Number(text);
  return value <= WARRANTY_LIMIT[unit] ? { value, unit } : null;
}

function BuildsForm({ stored }: { stored: BuildWarranty }) {
  const saveWarranty = useBuildWarrantySave();
  const [value, setValue] = useState(String(stored.value));
  const [unit, setUnit] = useState<WarrantyUnit>(stored.unit);
  const [base, setBase] = useState(stored);
  const form = useSettingsForm({
    keys: ["buildsEnabled", "warrantyExpiryDays"],
    numbers: { warrantyExpiryDays: DAY_WINDOW },
    extra: {
      dirty: value !== String(base.value) || unit !== base.unit,
      fields: ["warrantyValue"],
      check: () => (warrantyOf(value, unit) ? null : { field: "warrantyValue", text: messageText("warranty.invalid") }),
      save: async () => {
        const saved = await saveWarranty.mutateAsync(warrantyOf(value, unit)!);
        setBase(saved);
        setValue(String(saved.value));
        setUnit(saved.unit);
      },
    },
  });
  const shopType = String(form.stored.shopType ?? "");
  const forced = shopType in SHOP_TYPE_NAMES;
  return (
    <SettingsFormPage title="PC Build" form={form}>
      <SwitchRow
        label="Show PC Build in the menu"
        hint={forced ? `Your shop type is ${SHOP_TYPE_NAMES[shopType]}, so PC Build is shown.` : undefined}
        checked={forced || form.value<boolean>("buildsEnabled") === true}
        onChange={(v) => form.set("buildsEnabled", v)}
      />
      <div role="group" aria-label="Default build warranty" className="flex max-w-md items-start gap-3 py-2">
        <DigitsField
          label="Default build warranty"
          maxLength={4}
          value={value}
          onChange={setValue}
          error={form.error("warrantyValue")}
        />
        <SelectField
          label="Warranty unit"
          value={unit}
          onChange={(u) => setUnit(u as WarrantyUnit)}
          options={[
            { value: "days", label: "Days" },
            { value: "months", label: "Months" },
            { value: "years", label: "Years" },
          ]}
        />
      </div>
      <DaysBox form={form} k="warrantyExpiryDays" label="Warranty expiring window" />
      <NoteBox title="About PC Build">
        A PC build puts together the parts of one computer as a single item to sell, with its own warranty.
      </NoteBox>
    </SettingsFormPage>
  );
}

function BuildsFeature() {
  const warranty = useBuildWarranty();
  if (!warranty.data) return null;
  return <BuildsForm stored={warranty.data} />;
}

function RepairsFeature() {
  const staff = useRepairStaff();
  return (
    <KeysFeature title="Repair Service" keys={["repairsEnabled", "repairTechnicianId", "repairTermsEn", "repairTermsSi"]}>
      {(form) => {
        const technician = form.value<string>("repairTechnicianId") ?? "";
        const people = staff.data ?? [];
        return (
          <>
            <Toggle form={form} k="repairsEnabled" label="Repair Service" hint="Show Repair Jobs in the menu" />
            <div className="max-w-sm py-2">
              <SelectField
                label="Default Technician"
                value={technician}
                onChange={(v) => form.set("repairTechnicianId", v)}
                options={[
                  { value: "", label: "No default technician" },
                  ...people.map((p) => ({ value: p.id, label: p.name })),
                ]}
              />
            </div>
            <TextAreaField
              label="Terms (English)"
              maxLength={600}
              value={form.value<string>("repairTermsEn") ?? ""}
              onChange={(v) => form.set("repairTermsEn", v)}
              error={form.error("repairTermsEn")}
            />
            <TextAreaField
              label="Terms (Sinhala)"
              maxLength={600}
              value={form.value<string>("repairTermsSi") ?? ""}
              onChange={(v) => form.set("repairTermsSi", v)}
              error={form.error("repairTermsSi")}
            />
            <NoteBox title="How it works">
              Repair jobs record what a customer leaves with you, its progress and its advance, and become an invoice
              when the job is handed back.
            </NoteBox>
          </>
        );
      }}
    </KeysFeature>
  );
}

function Feature({ id }: { id: FeatureId }) {
  switch (id) {
    case "inventory":
      return <InventoryFeature />;
    case "payment":
      return <PaymentFeature />;
    case "builds":
      return <BuildsFeature />;
    case "repairs":
      return <RepairsFeature />;
    case "delivery":
      return (
        <KeysFeature
          title="Delivery Note Settings"
          keys={["deliveryNoteEnabled", "deliveryShowRate"]}
          hidden={(f) => (f.value("deliveryNoteEnabled") === true ? [] : ["deliveryShowRate"])}
        >
          {(form) => (
            <>
              <Toggle form={form} k="deliveryNoteEnabled" label="Enable Delivery Note Feature" />
              {form.value("deliveryNoteEnabled") === true && (
                <Toggle form={form} k="deliveryShowRate" label="Display Rate and Amount" />
              )}
              <NoteBox>Delivery notes go with the goods; with rate and amount off they show quantities only.</NoteBox>
            </>
          )}
        </KeysFeature>
      );
    case "credit":
      return (
        <KeysFeature title="Credit Note Settings" keys={["creditNoteEnabled"]}>
          {(form) => (
            <>
              <Toggle form={form} k="creditNoteEnabled" label="Enable Credit Note Feature" />
              <NoteBox>A credit note gives a client credit for goods returned or a price corrected.</NoteBox>
            </>
          )}
        </KeysFeature>
      );
    case "commission":
      return (
        <KeysFeature
          title="Commission Settings"
          keys={["commissionEnabled", "commissionMethod"]}
          hidden={(f) => (f.value("commissionEnabled") === true ? [] : ["commissionMethod"])}
        >
          {(form) => (
            <>
              <Toggle form={form} k="commissionEnabled" label="Enable Commission Feature" />
              {form.value("commissionEnabled") === true && (
                <Choice
                  form={form}
                  k="commissionMethod"
                  label="Commission valuation Method"
                  options={[
                    { value: "selling", label: "On selling price of products" },
                    { value: "discounted", label: "On discounted selling price of products" },
                  ]}
                />
              )}
              <NoteBox>Commission is worked out on each sale for the staff member or partner it is given to.</NoteBox>
            </>
          )}
        </KeysFeature>
      );
    case "productCategory":
      return (
        <KeysFeature title="Product Categorization Setting" keys={["productCategories"]}>
          {(form) => <Toggle form={form} k="productCategories" label="Enable Product Categorization Feature" />}
        </KeysFeature>
      );
    case "clientCategory":
      return (
        <KeysFeature title="Client / Supplier Categorization Setting" keys={["clientCategories"]}>
          {(form) => <Toggle form={form} k="clientCategories" label="Enable Categorization Feature" />}
        </KeysFeature>
      );
    case "reorder":
      return (
        <KeysFeature title="Reorder Management Setting" keys={["reorderEnabled"]}>
          {(form) => (
            <>
              <Toggle form={form} k="reorderEnabled" label="Enable Reorder Feature" />
              <NoteBox>Products whose stock falls to their reorder level are suggested for the next purchase.</NoteBox>
            </>
          )}
        </KeysFeature>
      );
    case "cctv":
      return (
        <KeysFeature title="CCTV Projects" keys={["cctvEnabled"]}>
          {(form) => (
            <Toggle
              form={form}
              k="cctvEnabled"
              label="CCTV Projects"
              hint="Update the app on every phone and PC of this shop before you switch this on."
            />
          )}
        </KeysFeature>
      );
  }
}

export default function FeaturePage() {
  const { id } = useParams({ strict: false }) as { id?: string };
  if (!(FEATURE_IDS as readonly string[]).includes(id ?? "")) return <NotFoundPage />;
  // Each feature is its own form: a new id starts afresh.
  return <Feature key={id} id={id as FeatureId} />;
}
