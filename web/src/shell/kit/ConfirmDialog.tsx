// The confirm dialog of the form kit.
import * as Dialog from "@radix-ui/react-dialog";
import catalogue from "../../strings/catalogue.json";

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
    <Dialog.Root open={p.open} onOpenChange={(open) => !open && p.onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 bg-black/40" />
        <Dialog.Content
          role="alertdialog"
          className="fixed left-1/2 top-1/3 w-[26rem] max-w-[90vw] -translate-x-1/2 rounded-lg border border-line bg-panel p-4 shadow-xl"
        >
          <Dialog.Title className="text-base font-semibold">{p.title ?? kind.title}</Dialog.Title>
          <Dialog.Description className="mt-2 whitespace-pre-line">{p.text ?? ""}</Dialog.Description>
          <div className="mt-4 flex justify-end gap-2">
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
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
