// The partner's form as a dialog: name, phone, note, the share rule and the opening
// balance. A refusal of the name, the share or the amount shows under its field, any other
// at the top; what was typed stays until the user closes the dialog.
import { useEffect, useState } from "react";
import { todayIso } from "../../data/dates";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField, PercentField } from "../../shell/kit/NumberField";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { PhoneField, TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { formFailure, type FormField } from "./partnerForm";
import { usePartnerForm, usePartnerSave, type OpeningWay, type RuleKind } from "./queries";

const NAME_MAX = 100;
const NOTE_MAX = 500;

const RULES: { value: RuleKind; label: string }[] = [
  { value: "full", label: "Whole sale amount (default)" },
  { value: "commission", label: "Shop commission %" },
  { value: "profit_share", label: "Shop profit share %" },
];
const RULE_HINTS: Record<RuleKind, string> = {
  full: "The whole amount of their sales is theirs.",
  commission: "The shop keeps this share of each sale; the rest is theirs.",
  profit_share: "The shop keeps this share of each sale's profit (never below 0); the rest is theirs.",
};
const WAYS: { value: OpeningWay; label: string }[] = [
  { value: "due_to_partner", label: "To pay them" },
  { value: "owed_by_partner", label: "To receive from them" },
];

interface Draft {
  name: string;
  phone: string;
  note: string;
  rule: RuleKind;
  bp: number | null;
  way: OpeningWay;
  amount: number | null;
}

const EMPTY: Draft = { name: "", phone: "", note: "", rule: "full", bp: null, way: "due_to_partner", amount: null };

export function PartnerFormDialog(p: { open: boolean; id: string | null; onClose: () => void; onSaved?: (id: string) => void }) {
  const form = usePartnerForm(p.id, p.open && p.id !== null);
  const save = usePartnerSave();
  const [draft, setDraft] = useState<Draft>(EMPTY);
  const [invalid, setInvalid] = useState<Partial<Record<"bp" | "amount", boolean>>>({});
  const [errors, setErrors] = useState<Partial<Record<FormField, string>>>({});
  const loaded = p.id === null ? null : form.data?.partner?.id === p.id ? form.data : undefined;

  // A fresh start each time the dialog opens, from the stored partner when editing.
  useEffect(() => {
    if (!p.open) return;
    setErrors({});
    setInvalid({});
    if (p.id === null) setDraft(EMPTY);
    else if (loaded?.partner) {
      const { partner, opening } = loaded;
      setDraft({
        name: partner.name,
        phone: partner.phone ?? "",
        note: partner.note ?? "",
        rule: partner.rule.kind,
        bp: partner.rule.kind === "full" ? null : partner.rule.bp,
        way: opening?.way ?? "due_to_partner",
        amount: opening?.amount ?? null,
      });
    }
    // Only when the dialog opens or its record arrives: a refetch must not wipe what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open, p.id, loaded?.partner?.id]);

  const set = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));
  const shared = draft.rule !== "full";

  async function submit() {
    if (shared && (draft.bp === null || invalid.bp)) {
      setErrors({ share: errorText({ code: "partner.rule_invalid" }) });
      return;
    }
    setErrors({});
    try {
      const id = await save.mutateAsync({
        existingId: p.id,
        partner: { name: draft.name, phone: draft.phone, note: draft.note, rule: { kind: draft.rule, bp: shared ? (draft.bp ?? 0) : 0 } },
        opening: { amount: draft.amount ?? 0, way: draft.way, on: loaded?.opening?.on ?? todayIso() },
        previous: loaded?.opening ?? null,
      });
      toasts.success("Partner saved");
      p.onSaved?.(id);
      p.onClose();
    } catch (e) {
      const { field, text } = formFailure(e, shared);
      setErrors({ [field]: text });
    }
  }

  const waiting = p.id !== null && !loaded;
  return (
    <Dialog
      open={p.open}
      title={p.id === null ? "Add Partner" : "Edit Partner"}
      busy={save.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={save.isPending}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={save.isPending || waiting || invalid.amount}
            onClick={() => void submit()}
          >
            Save
          </button>
        </>
      }
    >
      {errors.top && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {errors.top}
        </p>
      )}
      <TextField label="Partner Name" maxLength={NAME_MAX} value={draft.name} onChange={(name) => set({ name })} autoFocus error={errors.name} />
      <PhoneField label="Phone" value={draft.phone} onChange={(phone) => set({ phone })} />
      <TextAreaField label="Note" maxLength={NOTE_MAX} rows={2} value={draft.note} onChange={(note) => set({ note })} />
      <RadioGroup
        label="Money of their sales"
        value={draft.rule}
        options={RULES}
        orientation="vertical"
        onChange={(rule) => set({ rule: rule as RuleKind })}
      />
      <p className="text-xs text-muted">{RULE_HINTS[draft.rule]}</p>
      {shared && (
        <PercentField
          label="Shop share (%)"
          value={draft.bp}
          error={errors.share}
          onChange={(bp, bad) => {
            set({ bp });
            setInvalid((v) => ({ ...v, bp: bad }));
          }}
        />
      )}
      <RadioGroup label="Opening balance is" value={draft.way} options={WAYS} onChange={(way) => set({ way: way as OpeningWay })} />
      <MoneyField
        label="Opening balance"
        value={draft.amount}
        error={errors.amount}
        hint="The balance to pay or to receive before you started with the app. It is a line of the account, not money paid."
        onChange={(amount, bad) => {
          set({ amount });
          setInvalid((v) => ({ ...v, amount: bad }));
        }}
      />
    </Dialog>
  );
}
