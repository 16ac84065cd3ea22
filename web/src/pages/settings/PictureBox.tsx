// A picture of the shop (its logo, its signature): the picture itself, "Choose picture"
// through the host's picture chooser, and "Remove picture" while one is set.
import { pickPicture } from "../../shell/pictures";
import { toasts } from "../../shell/toasts";
import { useImageUrl } from "../../shell/useImageUrl";
import { errorText } from "../../strings/messages";

export function PictureBox(p: { label: string; value: string | null; onChange: (reference: string | null) => void }) {
  const url = useImageUrl(p.value);
  const choose = async () => {
    try {
      const chosen = await pickPicture();
      if (chosen !== null) p.onChange(chosen);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  return (
    <div role="group" aria-label={p.label} className="flex items-center gap-3 py-2">
      <span className="w-32 text-sm font-medium">{p.label}</span>
      <span className="flex size-20 items-center justify-center overflow-hidden rounded-md border border-line bg-field-off">
        {url ? <img src={url} alt={p.label} className="max-h-full max-w-full object-contain" /> : <span className="text-xs text-muted">None</span>}
      </span>
      <button type="button" className="btn" onClick={() => void choose()}>
        Choose picture
      </button>
      {p.value && (
        <button type="button" className="btn" onClick={() => p.onChange(null)}>
          Remove picture
        </button>
      )}
    </div>
  );
}
