// /settings/numbers: each numbered kind's prefix and next number. Edits stay on the page
// until Save, which sends what the page loaded with what it holds now.
import { useEffect, useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { FormPage } from "../../shell/kit/FormPage";
import { DigitsField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  checkNumberEdit,
  kindName,
  nextNumbersText,
  NUMBER_KINDS,
  numbersChanged,
  PREFIX_MAX,
  START_MAX,
} from "./numbersRules";
import { useTransactionNumbers, useTransactionNumbersSave, type NumberEntry } from "./queries";

type Numbers = Record<string, NumberEntry>;

function EditNumber(p: { kind: string; numbers: Numbers; onDone: (entry: NumberEntry) => void; onClose: () => void }) {
  const [prefix, setPrefix] = useState(p.numbers[p.kind].prefix);
  const [start, setStart] = useState(String(p.numbers[p.kind].start));
  const [error, setError] = useState<string | null>(null);
  const preview = nextNumbersText(prefix, start);
  const done = () => {
    const checked = checkNumberEdit(p.kind, prefix, start, p.numbers);
    if ("error" in checked) setError(checked.error);
    else p.onDone(checked.entry);
  };
  return (
    <Dialog
      open
      title="Transaction No."
      text={kindName(p.kind)}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={done}>
            Done
          </button>
        </>
      }
    >
      <TextField label="Enter Prefix" maxLength={PREFIX_MAX} value={prefix} onChange={setPrefix} autoFocus />
      <DigitsField label="Starting Transaction No." maxLength={START_MAX} value={start} onChange={setStart} />
      {preview && <p className="text-sm text-muted">{preview}</p>}
      {error && (
        <p role="alert" className="text-sm font-medium text-danger">
          {error}
        </p>
      )}
    </Dialog>
  );
}

export default function NumbersPage() {
  const numbers = useTransactionNumbers();
  const save = useTransactionNumbersSave();
  // `base`: the values the page started from (loaded, or saved since); `edited`: what it holds.
  const [base, setBase] = useState<Numbers | null>(null);
  const [edited, setEdited] = useState<Numbers | null>(null);
  const [editing, setEditing] = useState<string | null>(null);

  const loaded = numbers.data?.state;
  const dirty = base !== null && edited !== null && numbersChanged(base, edited);
  // Values read again (another page changed them) replace the page's only while it is clean.
  useEffect(() => {
    if (!loaded || dirty) return;
    setBase(loaded);
    setEdited(loaded);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);

  if (numbers.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(numbers.error)}
      </p>
    );
  }
  if (!base || !edited) return null;
  const kinds = NUMBER_KINDS.filter((k) => edited[k.id] !== undefined);

  return (
    <FormPage
      title="Transaction No. Setting"
      titleHidden
      dirty={dirty}
      saving={save.isPending}
      onSave={async () => {
        if (!dirty) return;
        await save.mutateAsync({ before: base, after: edited });
        setBase(edited);
        toasts.saved();
      }}
    >
      <table aria-label="Transaction numbers" className="w-full max-w-2xl text-sm">
        <thead>
          <tr className="border-b border-line text-left text-muted">
            <th className="py-2 font-medium">Type</th>
            <th className="py-2 font-medium">Next number</th>
            <th className="py-2">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {kinds.map((k) => (
            <tr key={k.id} className="border-b border-line">
              <td className="py-2">{k.name}</td>
              <td className="py-2 tabular-nums">{`${edited[k.id].prefix}${edited[k.id].start}`}</td>
              <td className="py-1 text-right">
                <button type="button" className="btn" aria-label={`Edit ${k.name}`} onClick={() => setEditing(k.id)}>
                  Edit
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {editing && (
        <EditNumber
          kind={editing}
          numbers={edited}
          onClose={() => setEditing(null)}
          onDone={(entry) => {
            setEdited({ ...edited, [editing]: entry });
            setEditing(null);
          }}
        />
      )}
    </FormPage>
  );
}
