// "Mark as Delivered?" after an invoice of an undelivered repair job is issued or updated:
// "Yes, Delivered" moves the job to Delivered ("Marked as Delivered"); "Not Yet" leaves it.
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useRepairStatus } from "./queries";

export function MarkDeliveredQuestion(p: { job: { id: string; number: string } | null; onDone: () => void }) {
  const move = useRepairStatus();
  return (
    <ConfirmDialog
      open={p.job !== null}
      title="Mark as Delivered?"
      text={p.job?.number ?? ""}
      confirmLabel="Yes, Delivered"
      cancelLabel="Not Yet"
      busy={move.isPending}
      onCancel={p.onDone}
      onConfirm={async () => {
        if (!p.job) return;
        try {
          await move.mutateAsync({ id: p.job.id, status: "delivered" });
          toasts.success("Marked as Delivered");
        } catch (e) {
          toasts.error(errorText(e));
        }
        p.onDone();
      }}
    />
  );
}
