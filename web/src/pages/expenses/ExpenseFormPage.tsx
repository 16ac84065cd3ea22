// /expenses/new and /expenses/:id/edit: an expense's number and date, its lines added from
// an entry row (a type typed freely, with up to eight of the shop's types offered and a new
// one marked as such; the amount; a note) by Enter or "Add", the note and the partner who
// paid it or is charged with it. What is typed in the entry row but not added is added when
// the form is saved. A saved expense opens its page.
import { useNavigate, useParams } from "@tanstack/react-router";
import { Plus, Trash2 } from "lucide-react";
import { useEffect, useId, useState, type KeyboardEvent } from "react";
import { todayIso } from "../../data/dates";
import { FormPage } from "../../shell/kit/FormPage";
import { FormSection } from "../../shell/kit/formRows";
import { DateField } from "../../shell/kit/DateField";
import { MoneyField } from "../../shell/kit/NumberField";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { SelectField } from "../../shell/kit/SelectField";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import { entryFault, entryTyped, isNewType, money, typeSuggestions, type EntryRow } from "./expenseRules";
import { useExpenseForm, useExpenseSave, type ExpenseRecord, type PartnerWay } from "./queries";

const TYPE_MAX = 100;
const NOTE_MAX = 500;

interface FormLine {
  key: string;
  categoryId: string | null;
  categoryName: string;
  amount: number;
  note: string;
}
interface Fields {
  date: string | null;
  note: string;
  lines: FormLine[];
  partnerId: string;
  way: PartnerWay;
}

const EMPTY_ENTRY: EntryRow = { type: "", amount: null, amountInvalid: false, note: "" };
let lineKeys = 0;
const newKey = () => `line-${++lineKeys}`;

function fieldsOf(expense: ExpenseRecord | null): Fields {
  if (!expense) return { date: todayIso(), note: "", lines: [], partnerId: "", way: "paid_by" };
  return {
    date: expense.expenseDate,
    note: expense.note ?? "",
    lines: expense.lines.map((l) => ({ key: newKey(), categoryId: l.categoryId, categoryName: l.categoryName, amount: l.amount, note: l.note ?? "" })),
    partnerId: expense.partner?.partnerId ?? "",
    way: expense.partner?.way ?? "paid_by",
  };
}

const sameFields = (a: Fields, b: Fields) =>
  JSON.stringify({ ...a, lines: a.lines.map(({ key: _k, ...l }) => l) }) === JSON.stringify({ ...b, lines: b.lines.map(({ key: _k, ...l }) => l) });

export default function ExpenseFormPage() {
  const navigate = useNavigate();
  const params: { id?: string } = useParams({ strict: false });
  const id = params.id ?? null;
  const form = useExpenseForm(id);
  const save = useExpenseSave();
  const listId = useId();
  const [initial, setInitial] = useState<Fields | null>(null);
  const [fields, setFields] = useState<Fields>(fieldsOf(null));
  const [entry, setEntry] = useState<EntryRow>(EMPTY_ENTRY);
  const [editing, setEditing] = useState<string | null>(null);
  const [entryError, setEntryError] = useState<{ field: "type" | "amount"; text: string } | null>(null);

  const data = form.data;
  useEffect(() => {
    if (!data || initial !== null) return;
    setInitial(fieldsOf(data.expense));
    setFields(fieldsOf(data.expense));
  }, [data, initial]);

  if (form.isError) return <p role="alert">{errorText(form.error)}</p>;
  if (form.isSuccess && data === null) return <p role="alert">{messageText("expense.not_found")}</p>;
  if (!data || initial === null) return null;

  const types = data.types;
  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));
  const setEntryPart = (patch: Partial<EntryRow>) => {
    setEntry((e) => ({ ...e, ...patch }));
    setEntryError(null);
  };

  // Adds (or puts back, when editing) the entry row as a line; answers the lines after it,
  // or null when the entry is refused.
  const addEntry = (): FormLine[] | null => {
    const fault = entryFault(entry);
    if (fault) {
      setEntryError(fault);
      document.getElementById(fault.field === "type" ? "expense-entry-type" : "expense-entry-amount")?.focus();
      return null;
    }
    const name = entry.type.trim();
    const known = types.find((t) => t.name.trim().toLocaleLowerCase() === name.toLocaleLowerCase());
    const line: FormLine = {
      key: editing ?? newKey(),
      categoryId: known?.id ?? null,
      categoryName: known?.name ?? name,
      amount: entry.amount!,
      note: entry.note.trim(),
    };
    const lines = editing ? fields.lines.map((l) => (l.key === editing ? line : l)) : [...fields.lines, line];
    set({ lines });
    setEntry(EMPTY_ENTRY);
    setEditing(null);
    setEntryError(null);
    document.getElementById("expense-entry-type")?.focus();
    return lines;
  };
  const onEntryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    addEntry();
  };

  const submit = async () => {
    let lines = fields.lines;
    if (entryTyped(entry)) {
      const added = addEntry();
      if (added === null) return;
      lines = added;
    }
    const saved = await save.mutateAsync({
      id,
      expenseDate: fields.date ?? "",
      note: fields.note,
      lines: lines.map((l) => ({ categoryId: l.categoryId, categoryName: l.categoryName, amount: l.amount, note: l.note })),
      partner: fields.partnerId === "" ? null : { partnerId: fields.partnerId, way: fields.way },
    });
    setInitial(fields);
    toasts.success("Expense saved");
    await navigate({ to: `/expenses/${encodeURIComponent(saved.id)}`, replace: true });
  };

  // Offered while the typed text names no type exactly.
  const typed = entry.type.trim().toLocaleLowerCase();
  const suggestions = typed !== "" && !types.some((t) => t.name.trim().toLocaleLowerCase() === typed) ? typeSuggestions(types, entry.type) : [];
  const total = fields.lines.reduce((sum, l) => sum + l.amount, 0);
  const number = data.expense?.number ?? data.nextNumber;
  return (
    <FormPage title={id ? "Edit Expense" : "New Expense"} dirty={!sameFields(fields, initial) || entryTyped(entry)} saving={save.isPending} onSave={submit}>
      <FormSection title="Expense">
        <div className="flex flex-wrap gap-4">
          <p className="flex flex-col">
            <span className="text-sm font-medium">Number</span>
            <span className="py-1.5 tabular-nums">{number}</span>
          </p>
          <div className="w-44">
            <DateField label="Date" value={fields.date} onChange={(date) => set({ date })} />
          </div>
        </div>
      </FormSection>
      <FormSection title="Lines">
        <div className="flex flex-wrap items-start gap-2" role="group" aria-label="New line">
          <div className="relative w-56">
            <TextField
              id="expense-entry-type"
              label="Expense type"
              maxLength={TYPE_MAX}
              value={entry.type}
              listId={suggestions.length > 0 ? listId : undefined}
              error={entryError?.field === "type" ? entryError.text : null}
              hint={isNewType(types, entry.type) ? "New type" : undefined}
              onChange={(type) => setEntryPart({ type })}
              onKeyDown={onEntryKey}
            />
            {suggestions.length > 0 && (
              <ul id={listId} role="listbox" aria-label="Expense types" className="absolute z-10 mt-1 w-full rounded border border-line bg-surface shadow">
                {suggestions.map((t) => (
                  <li key={t.id} role="option" aria-selected={false}>
                    <button type="button" className="w-full truncate px-2 py-1 text-left hover:bg-hover" onMouseDown={(e) => e.preventDefault()} onClick={() => setEntryPart({ type: t.name })}>
                      {t.name}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
          <div className="w-36">
            <MoneyField
              id="expense-entry-amount"
              label="Amount"
              value={entry.amount}
              error={entryError?.field === "amount" ? entryError.text : null}
              onChange={(amount, amountInvalid) => setEntryPart({ amount, amountInvalid })}
              onKeyDown={onEntryKey}
            />
          </div>
          <div className="min-w-40 flex-1">
            <TextField label="Line note" maxLength={NOTE_MAX} value={entry.note} onChange={(note) => setEntryPart({ note })} onKeyDown={onEntryKey} />
          </div>
          <button type="button" className="btn mt-6 inline-flex items-center gap-1" onClick={() => addEntry()}>
            <Plus aria-hidden className="size-4" />
            {editing ? "Update" : "Add"}
          </button>
        </div>
        {fields.lines.length > 0 && (
          <table aria-label="Expense lines" className="mt-2 w-full table-fixed text-sm">
            <thead>
              <tr className="text-left text-muted">
                <th className="w-1/3 py-1">Type</th>
                <th className="py-1">Note</th>
                <th className="w-32 py-1 text-right">Amount</th>
                <th className="w-36" />
              </tr>
            </thead>
            <tbody>
              {fields.lines.map((l) => (
                <tr key={l.key} className={`border-t border-line ${editing === l.key ? "bg-hover" : ""}`}>
                  <td className="truncate py-1" title={l.categoryName}>
                    {l.categoryName}
                  </td>
                  <td className="truncate py-1" title={l.note}>
                    {l.note}
                  </td>
                  <td className="py-1 text-right tabular-nums">{money(l.amount)}</td>
                  <td className="whitespace-nowrap py-1 text-right">
                    <button
                      type="button"
                      className="btn px-1.5 py-0.5"
                      aria-label={`Edit line ${l.categoryName}`}
                      onClick={() => {
                        setEditing(l.key);
                        setEntry({ type: l.categoryName, amount: l.amount, amountInvalid: false, note: l.note });
                      }}
                    >
                      Edit
                    </button>
                    <button
                      type="button"
                      className="btn ml-1 px-1.5 py-0.5"
                      aria-label={`Remove line ${l.categoryName}`}
                      onClick={() => set({ lines: fields.lines.filter((x) => x.key !== l.key) })}
                    >
                      <Trash2 aria-hidden className="size-4" />
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr className="border-t border-line font-semibold">
                <td className="py-1" colSpan={2}>
                  Total
                </td>
                <td className="py-1 text-right tabular-nums">{money(total)}</td>
                <td />
              </tr>
            </tfoot>
          </table>
        )}
      </FormSection>
      <FormSection title="More">
        <TextAreaField label="Note" maxLength={NOTE_MAX} value={fields.note} onChange={(note) => set({ note })} />
        <div className="flex flex-wrap items-end gap-4">
          <div className="w-56">
            <SelectField
              label="Partner"
              value={fields.partnerId}
              options={[{ value: "", label: "No partner" }, ...data.partners.map((p) => ({ value: p.id, label: p.name }))]}
              onChange={(partnerId) => set({ partnerId, way: partnerId === "" ? "paid_by" : fields.way })}
            />
          </div>
          {fields.partnerId !== "" && (
            <RadioGroup
              label="Way"
              value={fields.way}
              options={[
                { value: "paid_by", label: "Paid by partner" },
                { value: "charged_to", label: "Charged to partner" },
              ]}
              onChange={(way) => set({ way: way as PartnerWay })}
            />
          )}
        </div>
      </FormSection>
    </FormPage>
  );
}
