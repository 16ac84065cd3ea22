// The slip of a payment: a picture of the bank slip or receipt, chosen through the host's
// picture import and kept as its stored-picture reference. Once set it can be opened large,
// changed or removed.
import { useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { pickPicture } from "../../shell/pictures";
import { useImageUrl } from "../../shell/useImageUrl";
import { errorText } from "../../strings/messages";

export function PaymentSlipField(p: { value: string | null; onChange: (slipUri: string | null) => void; disabled?: boolean }) {
  const url = useImageUrl(p.value);
  const [large, setLarge] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const choose = async () => {
    setFailure(null);
    try {
      const chosen = await pickPicture();
      if (chosen !== null) p.onChange(chosen);
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  return (
    <div role="group" aria-label="Slip or receipt" className="flex flex-col gap-1">
      <span className="text-sm font-medium">Slip or receipt</span>
      {p.value === null ? (
        <button type="button" className="btn self-start" disabled={p.disabled} onClick={() => void choose()}>
          Add a photo of the slip
        </button>
      ) : (
        <span className="flex items-center gap-2">
          <button
            type="button"
            aria-label="Open the slip"
            className="flex size-20 items-center justify-center overflow-hidden rounded-md border border-line bg-field-off"
            onClick={() => setLarge(true)}
          >
            {url ? <img src={url} alt="Slip" className="max-h-full max-w-full object-contain" /> : <span className="text-xs text-muted">Slip</span>}
          </button>
          <button type="button" className="btn" disabled={p.disabled} onClick={() => void choose()}>
            Change
          </button>
          <button type="button" className="btn" disabled={p.disabled} onClick={() => p.onChange(null)}>
            Remove
          </button>
        </span>
      )}
      {failure && (
        <p role="alert" className="text-sm text-danger">
          {failure}
        </p>
      )}
      <Dialog
        open={large && p.value !== null}
        title="Slip or receipt"
        onClose={() => setLarge(false)}
        footer={
          <button type="button" className="btn" onClick={() => setLarge(false)}>
            Close
          </button>
        }
      >
        {url && <img src={url} alt="Slip" className="max-h-[70vh] max-w-full object-contain" />}
      </Dialog>
    </div>
  );
}
