// /settings/invoice-template: the shop's bill template, the columns and sections bills
// show, and the print options of bills, beside a preview of a sample bill drawn with the
// unsaved choices. The bill colour is chosen on its own page, linked from here.
import { Link } from "@tanstack/react-router";
import { useMemo, useState } from "react";
import { FormPage } from "../../shell/kit/FormPage";
import { FormSection } from "../../shell/kit/formRows";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { PAPERS, type PaperName } from "../../services/pagePrint";
import { DomainError } from "../../data/domainError";
import { errorText } from "../../strings/messages";
import { BillPreview } from "./BillPreview";
import {
  colourName,
  HIDDEN_ENTRIES,
  useColourState,
  useTemplatePreview,
  useTemplateSave,
  useTemplateState,
  type ColourState,
  type HiddenEntry,
  type TemplateDraft,
  type TemplateState,
} from "./queries";

const HIDDEN_LABELS: Record<HiddenEntry, string> = {
  sr: "Serial Number",
  unit: "Unit",
  qty: "Quantity",
  rate: "Rate",
  tax: "Tax",
  incTax: "Inc. Tax",
  discount: "Discount",
  signature: "Signature",
  header: "Header",
  balance: "Balance",
};

const WORD_MAX = 30;
const TOO_LONG = errorText({ code: "settings.invalid" });

const sameDraft = (a: TemplateDraft, b: TemplateDraft) =>
  JSON.stringify({ ...a, hidden: [...a.hidden].sort() }) === JSON.stringify({ ...b, hidden: [...b.hidden].sort() });

export function ColourSwatch({ colour, label }: { colour: string; label?: string }) {
  return (
    <span
      aria-hidden={label ? undefined : true}
      role={label ? "img" : undefined}
      aria-label={label}
      className="inline-block size-5 shrink-0 rounded-full border border-line"
      style={{ background: colour }}
    />
  );
}

function TemplateForm({ state, colour }: { state: TemplateState; colour: ColourState }) {
  const save = useTemplateSave();
  const [edits, setEdits] = useState<Partial<TemplateDraft>>({});
  const [paper, setPaper] = useState<PaperName>("A4");
  const saved = state.draft;
  const draft: TemplateDraft = { ...saved, ...edits };
  const dirty = !sameDraft(draft, saved);
  const set = (patch: Partial<TemplateDraft>) => setEdits((e) => ({ ...e, ...patch }));
  const previewDraft = useMemo(() => draft, [JSON.stringify(draft)]); // eslint-disable-line react-hooks/exhaustive-deps
  const preview = useTemplatePreview(previewDraft);
  const majorError = draft.amountWordMajor.length > WORD_MAX ? TOO_LONG : null;
  const minorError = draft.amountWordMinor.length > WORD_MAX ? TOO_LONG : null;

  const onSave = async () => {
    if (!dirty) return;
    if (majorError || minorError) throw new DomainError("settings.invalid");
    await save.mutateAsync(draft);
    setEdits({});
    toasts.saved();
  };

  const shown = (entry: HiddenEntry) => !draft.hidden.includes(entry);
  const setShown = (entry: HiddenEntry, on: boolean) =>
    set({ hidden: HIDDEN_ENTRIES.filter((e) => (e === entry ? !on : draft.hidden.includes(e))) });
  const flag = (key: keyof TemplateDraft, label: string) => (
    <SwitchRow label={label} checked={draft[key] === true} onChange={(v) => set({ [key]: v })} />
  );

  return (
    <FormPage title="Invoice Template Settings" titleHidden dirty={dirty} hideButtons={!dirty} onSave={onSave}>
      <div className="grid grid-cols-[minmax(20rem,26rem)_1fr] gap-6">
        <div className="flex min-w-0 flex-col">
          <Link
            to="/settings/document-colour"
            className="flex items-center gap-3 rounded border border-line px-3 py-2 hover:bg-field-off"
          >
            <ColourSwatch colour={colour.effective} />
            <span className="flex min-w-0 flex-col">
              <span className="text-sm font-medium">Document Colour</span>
              <span className="text-xs text-muted">{colourName(colour)}</span>
            </span>
          </Link>
          <FormSection title="Template">
            <SelectField
              label="Template"
              value={draft.template}
              onChange={(v) => set({ template: v })}
              options={state.templates.map((t) => ({ value: t.id, label: t.label }))}
            />
          </FormSection>
          <FormSection title="Show on bills">
            {HIDDEN_ENTRIES.map((entry) => (
              <SwitchRow
                key={entry}
                label={HIDDEN_LABELS[entry]}
                checked={shown(entry)}
                onChange={(v) => setShown(entry, v)}
              />
            ))}
          </FormSection>
          <FormSection title="Print options">
            {flag("paidDatewise", "Show payments date-wise")}
            {flag("showTotalQty", "Show total quantity")}
            <SelectField
              label="Outstanding amount"
              value={draft.outstandingMode}
              onChange={(v) => set({ outstandingMode: v as TemplateDraft["outstandingMode"] })}
              options={[
                { value: "off", label: "Do not show" },
                { value: "asOnDate", label: "As on the bill date" },
                { value: "atPrinting", label: "At the time of printing" },
              ]}
            />
            {flag("showAmountInWords", "Show amount in words")}
            {draft.showAmountInWords && (
              <div className="flex flex-col gap-2 pb-2">
                <SelectField
                  label="Number system"
                  value={draft.amountWordFormat}
                  onChange={(v) => set({ amountWordFormat: v as TemplateDraft["amountWordFormat"] })}
                  options={[
                    { value: "millions", label: "Millions" },
                    { value: "lakhs", label: "Lakhs" },
                  ]}
                />
                <TextField
                  label="Currency name"
                  maxLength={200}
                  value={draft.amountWordMajor}
                  onChange={(v) => set({ amountWordMajor: v })}
                  error={majorError}
                />
                <TextField
                  label="Sub-unit name"
                  maxLength={200}
                  value={draft.amountWordMinor}
                  onChange={(v) => set({ amountWordMinor: v })}
                  error={minorError}
                />
              </div>
            )}
            {state.productCategories && flag("groupByCategory", "Group items by category")}
            {flag("invoiceImagePdf", "Show the picture on invoices")}
            {flag("estimateImagePdf", "Show the picture on estimates")}
            {flag("warrantyOnBill", "Show warranty on bills")}
          </FormSection>
        </div>
        <section aria-label="Preview" className="flex min-w-0 flex-col gap-2">
          <SelectField
            label="Paper"
            value={paper}
            onChange={(v) => setPaper(v as PaperName)}
            options={Object.entries(PAPERS).map(([value, p]) => ({ value, label: p.label }))}
            className="max-w-xs"
          />
          {preview.isError && (
            <p role="alert" className="text-sm text-danger">
              {errorText(preview.error)}
            </p>
          )}
          <BillPreview title="Bill preview" paper={paper} html={preview.isError ? null : (preview.data?.html ?? null)} />
        </section>
      </div>
    </FormPage>
  );
}

export default function InvoiceTemplatePage() {
  const state = useTemplateState();
  const colour = useColourState();
  const failed = state.error ?? colour.error;
  if (failed)
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(failed)}
      </p>
    );
  if (!state.data || !colour.data) return null;
  return <TemplateForm state={state.data} colour={colour.data} />;
}
