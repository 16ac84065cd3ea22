// /repairs/new and /repairs/:id/edit: taking a device in, or changing a job. The customer
// (with a quick new client), the device, faults and work, estimate and technician, photos,
// and for a new job an advance with its payment mode. A delivered job is not changed here;
// the customer stays while the job holds an advance or an invoice.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { DomainError } from "../../data/domainError";
import { useDataClient } from "../../data/queryCacheHooks";
import { pickPicture } from "../../shell/pictures";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { Checkbox } from "../../shell/kit/Checkbox";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { FormSection } from "../../shell/kit/formRows";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { SelectField } from "../../shell/kit/SelectField";
import { PhoneField, TextAreaField, TextField } from "../../shell/kit/TextField";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useRepairCreate, useRepairForm, useRepairQuickClient, useRepairUpdate } from "./queries";
import { RepairPhoto } from "./RepairPhoto";
import {
  ACCESSORIES,
  DEVICE_TYPES,
  formProblem,
  formStart,
  inputOf,
  LONG_TEXT,
  MOST_PHOTOS,
  type FormField,
  type RepairFormState,
} from "./repairRules";

type FormData = NonNullable<ReturnType<typeof useRepairForm>["data"]>;

function QuickClient(p: { start: string; onClose: () => void; onMade: (party: PartyOption) => void }) {
  const [name, setName] = useState(p.start);
  const [phone, setPhone] = useState("");
  const [error, setError] = useState<string | null>(null);
  const create = useRepairQuickClient();
  const save = async () => {
    if (name.trim() === "") {
      setError("Please Enter Client Name");
      return;
    }
    try {
      const made = await create.mutateAsync({ kind: "client", name: name.trim(), phone: phone.trim() || null });
      p.onMade({ id: made.id, name: made.name, phone: made.phone ?? null } as PartyOption);
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Add New Client"
      onClose={p.onClose}
      busy={create.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={create.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void save()} disabled={create.isPending}>
            Save
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <TextField label="Name" maxLength={200} value={name} error={error} onChange={(v) => { setName(v); setError(null); }} autoFocus />
        <PhoneField label="Phone" value={phone} onChange={setPhone} />
      </div>
    </Dialog>
  );
}

function RepairForm({ id, data }: { id: string | null; data: FormData }) {
  const navigate = useNavigate();
  const access = useAccess();
  const client = useDataClient();
  const [source] = useState(() => partyOptionsSource(client, "client"));
  const start = formStart(data.job, data.defaultTechnicianId, todayIso());
  const [form, setForm] = useState<RepairFormState>({ ...start, methodId: data.defaultMethodId ?? "" });
  const [party, setParty] = useState<PartyOption | null>(
    data.job ? ({ id: data.job.partyId, name: data.partyName ?? "", phone: null } as PartyOption) : null,
  );
  const [problem, setProblem] = useState<{ field: FormField; text: string } | null>(null);
  const [quick, setQuick] = useState<string | null>(null);
  const create = useRepairCreate();
  const update = useRepairUpdate();
  const isNew = id === null;
  const takesAdvance = isNew && access.can("payments.record");
  const dirty = JSON.stringify(form) !== JSON.stringify({ ...start, methodId: data.defaultMethodId ?? "" });
  const set = <K extends keyof RepairFormState>(key: K, value: RepairFormState[K]) => {
    setForm((f) => ({ ...f, [key]: value }));
    if (problem) setProblem(null);
  };
  const errorOf = (field: FormField) => (problem?.field === field ? problem.text : null);

  async function onSave() {
    const found = formProblem(form, isNew);
    if (found) {
      setProblem(found);
      return;
    }
    try {
      if (isNew) {
        const advance = takesAdvance && form.advance ? { amount: form.advance, methodId: form.methodId || null } : null;
        const made = await create.mutateAsync({ input: inputOf(form), advance });
        toasts.success("Repair job saved");
        void navigate({ to: `/repairs/${encodeURIComponent(made.id)}`, replace: true });
      } else {
        await update.mutateAsync({ id, input: inputOf(form) });
        toasts.success("Repair job saved");
        void navigate({ to: `/repairs/${encodeURIComponent(id)}`, replace: true });
      }
    } catch (failure) {
      const code = failure instanceof DomainError ? failure.code : "";
      if (code.startsWith("repair.party")) setProblem({ field: "party", text: errorText(failure) });
      else if (code === "repair.advance_invalid") setProblem({ field: "advance", text: errorText(failure) });
      else if (code === "repair.too_many_photos") setProblem({ field: "photos", text: errorText(failure) });
      else throw failure;
    }
  }

  const addPhoto = async () => {
    try {
      const reference = await pickPicture();
      if (reference) set("photos", [...form.photos, reference]);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const long = (label: string, key: "condition" | "faults" | "workToDo" | "instructions") => (
    <TextAreaField label={label} maxLength={LONG_TEXT} value={form[key]} onChange={(v) => set(key, v)} />
  );

  return (
    <FormPage
      title={isNew ? `New Repair Job ${data.nextNumber}` : `Edit Repair Job ${data.job?.number ?? ""}`}
      dirty={dirty}
      saving={create.isPending || update.isPending}
      onSave={onSave}
    >
      <FormSection title="Customer">
        <RemoteSearchBox
          label="Customer"
          source={source}
          value={party}
          disabled={data.locked}
          error={errorOf("party")}
          onChange={(o) => {
            setParty(o);
            set("partyId", o.id);
          }}
          create={access.can("clients.manage") ? { label: (t) => `Add New Client "${t}"`, run: (t) => setQuick(t) } : undefined}
        />
        {data.locked && <p className="text-sm text-muted">The customer cannot change while the job has an advance or an invoice.</p>}
        <DateField label="Received On" value={form.receivedOn} onChange={(v) => set("receivedOn", v)} error={errorOf("receivedOn")} />
      </FormSection>
      <FormSection title="Device">
        <SelectField
          label="Device Type"
          value={form.deviceType}
          onChange={(v) => set("deviceType", v as RepairFormState["deviceType"])}
          options={DEVICE_TYPES.map((d) => ({ value: d.value, label: d.label }))}
        />
        {form.deviceType === "other" && (
          <TextField label="Device Name" maxLength={200} value={form.deviceOther} onChange={(v) => set("deviceOther", v)} />
        )}
        <TextField label="Brand" maxLength={200} value={form.brand} onChange={(v) => set("brand", v)} />
        <TextField label="Model" maxLength={200} value={form.model} onChange={(v) => set("model", v)} />
        <TextField label="Serial" maxLength={200} value={form.serial} onChange={(v) => set("serial", v)} />
        <fieldset className="flex flex-wrap gap-4">
          <legend className="mb-1 text-sm">Accessories Received</legend>
          {ACCESSORIES.map((a) => (
            <Checkbox
              key={a.value}
              label={a.label}
              checked={form.accessories.includes(a.value)}
              onChange={(on) =>
                set("accessories", on ? [...form.accessories, a.value] : form.accessories.filter((x) => x !== a.value))
              }
            />
          ))}
        </fieldset>
        <TextField label="Other Accessories" maxLength={500} value={form.accessoriesOther} onChange={(v) => set("accessoriesOther", v)} />
      </FormSection>
      <FormSection title="Faults and Work">
        {long("Condition", "condition")}
        {long("Reported Faults", "faults")}
        {long("Work to Do", "workToDo")}
        {long("Customer Instructions", "instructions")}
      </FormSection>
      <FormSection title="Estimate and Technician">
        <MoneyField label="Estimate" value={form.estimate} onChange={(v) => set("estimate", v)} error={errorOf("estimate")} />
        <SelectField
          label="Technician"
          value={form.technicianId}
          onChange={(v) => set("technicianId", v)}
          options={[{ value: "", label: "Not assigned" }, ...data.staff.map((s) => ({ value: s.id, label: s.name }))]}
        />
      </FormSection>
      <FormSection title="Photos">
        <ul aria-label="Photos" className="flex flex-wrap gap-3">
          {form.photos.map((photo, i) => (
            <li key={photo + i} className="flex flex-col items-center gap-1">
              <RepairPhoto reference={photo} label={`Photo ${i + 1}`} />
              <button
                type="button"
                className="btn-link"
                aria-label={`Remove photo ${i + 1}`}
                onClick={() => set("photos", form.photos.filter((_, k) => k !== i))}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
        <button type="button" className="btn self-start" disabled={form.photos.length >= MOST_PHOTOS} onClick={() => void addPhoto()}>
          Add Photo
        </button>
        {errorOf("photos") && <p role="alert" className="text-sm text-danger">{errorOf("photos")}</p>}
      </FormSection>
      {takesAdvance && (
        <FormSection title="Advance">
          <MoneyField label="Advance" value={form.advance} onChange={(v) => set("advance", v)} error={errorOf("advance")} />
          <SelectField
            label="Payment Mode"
            value={form.methodId}
            onChange={(v) => set("methodId", v)}
            options={data.methods.map((m) => ({ value: m.id, label: m.name }))}
          />
        </FormSection>
      )}
      {quick !== null && (
        <QuickClient
          start={quick}
          onClose={() => setQuick(null)}
          onMade={(made) => {
            setQuick(null);
            setParty(made);
            set("partyId", made.id);
          }}
        />
      )}
    </FormPage>
  );
}

export default function RepairFormPage() {
  const params = useParams({ strict: false }) as { id?: string };
  const id = params.id ?? null;
  const form = useRepairForm(id);
  if (form.isError) return <LoadError error={form.error} onRetry={() => void form.refetch()} />;
  if (!form.data) return null;
  if (form.data.job?.status === "delivered") {
    return (
      <section aria-label="Repair job" className="p-4">
        <p>A delivered repair job cannot be edited.</p>
        <Link to={`/repairs/${encodeURIComponent(form.data.job.id)}`} className="btn-link">
          Open the job
        </Link>
      </section>
    );
  }
  return <RepairForm key={id ?? "new"} id={id} data={form.data} />;
}
