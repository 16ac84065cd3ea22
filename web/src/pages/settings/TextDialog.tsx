// The one-text dialog of the terms and custom field pages: a box (one line or several)
// under a limit, an optional switch, and a refusal from the worker shown in place.
import { useState, type ReactNode } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { errorText } from "../../strings/messages";

export function TextDialog(p: {
  title: string;
  label: string;
  max: number;
  initial: string;
  multiline?: boolean;
  // Drawn under the box (the terms' "Make Default" switch).
  extra?: ReactNode;
  onSave: (text: string) => Promise<void>;
  onClose: () => void;
}) {
  const [text, setText] = useState(p.initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await p.onSave(text);
      p.onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open
      title={p.title}
      onClose={p.onClose}
      busy={busy}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={busy}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void submit()} disabled={busy}>
            Save
          </button>
        </>
      }
    >
      {p.multiline ? (
        <TextAreaField label={p.label} maxLength={p.max} rows={6} value={text} onChange={setText} error={error} autoFocus />
      ) : (
        <TextField
          label={p.label}
          maxLength={p.max}
          value={text}
          onChange={setText}
          error={error}
          autoFocus
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void submit();
            }
          }}
        />
      )}
      {p.extra}
    </Dialog>
  );
}
