// The confirm dialog of the form kit: a modal question with one answer that goes ahead
// and one that does not. Each kind has its own wording (delete, discard, confirm); a
// caller that names its own action gives the title and the button the same verb.
import catalogue from "../../strings/catalogue.json";
import { Dialog } from "./Dialog";

const common = catalogue.ui.common;

const KINDS = {
  delete: { title: common.delete, confirm: common.delete, destructive: true },
  discard: { title: common.discard, confirm: common.discard, destructive: true },
  confirm: { title: common.confirm, confirm: common.confirm, destructive: false },
} as const;

export interface ConfirmDialogProps {
  open: boolean;
  kind?: keyof typeof KINDS;
  title?: string;
  text?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  busy?: boolean;
  onConfirm: () => void | Promise<void>;
  onCancel: () => void;
}

export function ConfirmDialog(p: ConfirmDialogProps) {
  const kind = p.kind ? KINDS[p.kind] : { title: common.message, confirm: common.yes, destructive: false };
  const destructive = p.destructive ?? kind.destructive;
  return (
    <Dialog
      open={p.open}
      role="alertdialog"
      title={p.title ?? kind.title}
      text={p.text}
      busy={p.busy}
      onClose={p.onCancel}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onCancel} disabled={p.busy}>
            {p.cancelLabel ?? common.cancel}
          </button>
          <button
            type="button"
            className={destructive ? "btn-danger" : "btn-primary"}
            disabled={p.busy}
            onClick={() => void p.onConfirm()}
          >
            {p.confirmLabel ?? kind.confirm}
          </button>
        </>
      }
    />
  );
}
