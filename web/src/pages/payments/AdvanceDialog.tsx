// The advance of a voucher typed on its own: what is paid now beyond the documents, kept
// for the party's later bills. Typing the amount sets it to the rest; here it can be set
// whatever the documents' rows hold.
import { useEffect, useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { MoneyField } from "../../shell/kit/NumberField";

export function AdvanceDialog(p: { open: boolean; partyName: string; advance: number; onSave: (advance: number) => void; onClose: () => void }) {
  const [value, setValue] = useState<number | null>(p.advance);
  const [invalid, setInvalid] = useState(false);
  useEffect(() => {
    if (p.open) {
      setValue(p.advance);
      setInvalid(false);
    }
  }, [p.open, p.advance]);
  return (
    <Dialog
      open={p.open}
      title="Advance"
      text={`Money kept for ${p.partyName} beyond the documents paid.`}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={invalid} onClick={() => p.onSave(value ?? 0)}>
            Save
          </button>
        </>
      }
    >
      <MoneyField
        label="Advance amount"
        value={value}
        onChange={(v, bad) => {
          setValue(v);
          setInvalid(bad);
        }}
      />
    </Dialog>
  );
}
