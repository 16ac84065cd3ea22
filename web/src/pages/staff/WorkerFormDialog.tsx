// "Add Worker" / "Edit Worker": name, phone, linked staff member, pay type and rate, paid leave
// (monthly), overtime, bonus and allowance, commission, pay period (daily), started on and,
// when editing, left on.
import { useEffect, useState } from "react";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { PhoneField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { workerDraft, workerInput, type WorkerDraft } from "./payrollRules";
import { usePayrollWorkerForm, useWorkerSave } from "./queries";

const NAME_MAX = 80;
const LEAVE_DAYS = Array.from({ length: 32 }, (_, n) => ({ value: String(n), label: String(n) }));

export function WorkerFormDialog(p: { open: boolean; id: string | null; onClose: (savedId?: string) => void }) {
  const form = usePayrollWorkerForm(p.id, p.open);
  const save = useWorkerSave();
  const [draft, setDraft] = useState<WorkerDraft>(workerDraft(null));
  const [failure, setFailure] = useState<string | null>(null);
  const loaded = form.data !== undefined && (p.id === null || form.data.worker?.id === p.id);
  useEffect(() => {
    if (!p.open || !loaded) return;
    setDraft(workerDraft(form.data!.worker));
    setFailure(null);
    // Each opening starts from the stored worker; later refreshes keep what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open, loaded]);
  const set = <K extends keyof WorkerDraft>(key: K, value: WorkerDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const monthly = draft.payType === "monthly";

  async function submit() {
    setFailure(null);
    const made = workerInput(draft, p.id !== null);
    if ("error" in made) {
      setFailure(made.error);
      return;
    }
    try {
      const id = await save.mutateAsync({ id: p.id, input: made.input });
      toasts.success("Saved");
      p.onClose(id);
    } catch (e) {
      setFailure(errorText(e));
    }
  }

  return (
    <Dialog
      open={p.open}
      title={p.id === null ? "Add Worker" : "Edit Worker"}
      busy={save.isPending}
      onClose={() => p.onClose()}
      footer={
        <>
          <button type="button" className="btn" onClick={() => p.onClose()} disabled={save.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={save.isPending || !loaded} onClick={() => void submit()}>
            Save
          </button>
        </>
      }
    >
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <div className="flex max-h-[60vh] flex-col gap-2 overflow-auto pr-1">
        <TextField label="Name" maxLength={NAME_MAX} value={draft.name} onChange={(v) => set("name", v)} autoFocus />
        <PhoneField label="Phone" value={draft.phone} onChange={(v) => set("phone", v)} />
        <SelectField
          label="Staff member"
          value={draft.staffId}
          options={[{ value: "", label: "None" }, ...(form.data?.staff ?? []).map((s) => ({ value: s.id, label: s.name }))]}
          onChange={(v) => set("staffId", v)}
        />
        <SelectField
          label="Pay type"
          value={draft.payType}
          options={[
            { value: "monthly", label: "Monthly salary" },
            { value: "daily", label: "Daily pay" },
          ]}
          onChange={(v) => set("payType", v as WorkerDraft["payType"])}
        />
        <MoneyField label={monthly ? "Salary per month" : "Pay per day"} value={draft.rate} onChange={(v) => set("rate", v)} />
        {monthly && (
          <SelectField
            label="Paid leave days per month"
            value={String(draft.paidLeaveDays ?? 0)}
            options={LEAVE_DAYS}
            onChange={(v) => set("paidLeaveDays", Number(v))}
          />
        )}
        {!monthly && (
          <SelectField
            label="Pay period"
            value={draft.payPeriod}
            options={[
              { value: "monthly", label: "Monthly" },
              { value: "weekly", label: "Weekly" },
            ]}
            onChange={(v) => set("payPeriod", v as WorkerDraft["payPeriod"])}
          />
        )}
        <SwitchRow label="Overtime" checked={draft.otOn} onChange={(v) => set("otOn", v)} />
        {draft.otOn && <MoneyField label="Overtime per hour" value={draft.otRate} onChange={(v) => set("otRate", v)} />}
        <SwitchRow label="Bonus and allowance" checked={draft.bonusOn} onChange={(v) => set("bonusOn", v)} />
        {draft.bonusOn && (
          <MoneyField
            label="Allowance per month"
            value={draft.monthlyAllowance}
            onChange={(v) => set("monthlyAllowance", v)}
          />
        )}
        <SwitchRow
          label="Commission"
          hint="Paid with the salary when a staff member is linked."
          checked={draft.commissionOn}
          onChange={(v) => set("commissionOn", v)}
        />
        <DateField label="Started on" value={draft.startedOn} clearable onChange={(v) => set("startedOn", v)} />
        {p.id !== null && <DateField label="Left on" value={draft.leftOn} clearable onChange={(v) => set("leftOn", v)} />}
      </div>
    </Dialog>
  );
}
