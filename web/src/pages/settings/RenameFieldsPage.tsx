// /settings/rename-fields: the shop's own names for the labels printed on bills. An empty
// box keeps the label's default name.
import { useEffect, useState } from "react";
import { FormPage } from "../../shell/kit/FormPage";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useFieldLabels, useFieldLabelsSave } from "./queries";

export default function RenameFieldsPage() {
  const labels = useFieldLabels();
  const save = useFieldLabelsSave();
  const [boxes, setBoxes] = useState<Record<string, string> | null>(null);
  const stored = labels.data;

  const dirty =
    stored !== undefined && boxes !== null && stored.fields.some((f) => (boxes[f.key] ?? "").trim() !== f.name);
  // Names read again replace the boxes only while the page is clean.
  useEffect(() => {
    if (!stored || dirty) return;
    setBoxes(Object.fromEntries(stored.fields.map((f) => [f.key, f.name])));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stored]);

  if (labels.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(labels.error)}
      </p>
    );
  }
  if (!stored || !boxes) return null;
  return (
    <FormPage
      title="Rename Fields"
      titleHidden
      dirty={dirty}
      saving={save.isPending}
      onSave={async () => {
        if (!dirty) return;
        await save.mutateAsync({ names: Object.fromEntries(stored.fields.map((f) => [f.key, boxes[f.key] ?? ""])) });
        toasts.saved();
      }}
    >
      <table aria-label="Bill labels" className="w-full max-w-2xl text-sm">
        <thead>
          <tr className="border-b border-line text-left text-muted">
            <th className="w-1/2 py-2 font-medium">Default label</th>
            <th className="py-2 font-medium">Your name for it</th>
          </tr>
        </thead>
        <tbody>
          {stored.fields.map((f) => (
            <tr key={f.key} className="border-b border-line">
              <td className="py-1.5 pr-3">{f.original}</td>
              <td className="py-1.5">
                <TextField
                  label={f.original}
                  labelHidden
                  maxLength={stored.max}
                  placeholder={f.original}
                  value={boxes[f.key] ?? ""}
                  onChange={(text) => setBoxes({ ...boxes, [f.key]: text })}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </FormPage>
  );
}
