// One photo of a repair job as a small preview read from the picture store; a photo that
// cannot be read (or is still loading) keeps its place as an empty frame with its name.
import { useImageUrl } from "../../shell/useImageUrl";

export function RepairPhoto({ reference, label }: { reference: string; label: string }) {
  const url = useImageUrl(reference);
  const frame = "size-24 shrink-0 rounded border border-line object-cover";
  return url ? (
    <img src={url} alt={label} className={frame} />
  ) : (
    <span role="img" aria-label={label} className={`${frame} bg-field-off`} />
  );
}
