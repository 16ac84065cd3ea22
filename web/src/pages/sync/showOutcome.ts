// A sync outcome as a toast of its tone.
import { toast } from "sonner";
import type { SyncOutcome } from "./syncRules";

export function showOutcome(o: SyncOutcome | null) {
  if (!o) return;
  if (o.tone === "success") toast.success(o.text);
  else if (o.tone === "info") toast.info(o.text);
  else toast.error(o.text);
}
