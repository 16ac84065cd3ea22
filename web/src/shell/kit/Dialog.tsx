// The kit's modal dialog: a dimmed layer over the window and a centred panel with its
// title, its text and its content. The focus stays inside while it is open and goes back
// where it was when it closes; Escape and a click outside close it (onClose), unless the
// dialog is busy.
import * as RadixDialog from "@radix-ui/react-dialog";
import { createContext, useContext, type ReactNode } from "react";
import { DIALOG_OVERLAY, DIALOG_PANEL, DIALOG_PANEL_WIDE } from "./look";

// Where dialogs are drawn: the document's end, or a full-window screen's own layer so that a
// dialog over the dark gate frame is drawn dark with it.
export const DialogLayerContext = createContext<HTMLElement | null>(null);

export function Dialog(p: {
  open: boolean;
  title: string;
  // The line under the title (line breaks kept).
  text?: string;
  onClose: () => void;
  // While busy, Escape and clicks outside do nothing.
  busy?: boolean;
  role?: "dialog" | "alertdialog";
  children?: ReactNode;
  // The buttons at the foot, right-aligned.
  footer?: ReactNode;
  // The focus is not put back on close: what the dialog chose moves it elsewhere.
  keepFocusOnClose?: boolean;
  // Wider than usual, for long names.
  wide?: boolean;
}) {
  const layer = useContext(DialogLayerContext);
  const keep = (e: Event) => {
    if (p.busy) e.preventDefault();
  };
  return (
    <RadixDialog.Root open={p.open} onOpenChange={(open) => !open && p.onClose()}>
      <RadixDialog.Portal container={layer ?? undefined}>
        <RadixDialog.Overlay className={DIALOG_OVERLAY} />
        <RadixDialog.Content
          role={p.role ?? "dialog"}
          className={p.wide ? DIALOG_PANEL_WIDE : DIALOG_PANEL}
          onEscapeKeyDown={keep}
          onPointerDownOutside={keep}
          onInteractOutside={keep}
          onCloseAutoFocus={(e) => {
            if (p.keepFocusOnClose) e.preventDefault();
          }}
        >
          <RadixDialog.Title className="text-base font-semibold">{p.title}</RadixDialog.Title>
          {p.text ? (
            <RadixDialog.Description className="mt-2 whitespace-pre-line text-sm">{p.text}</RadixDialog.Description>
          ) : (
            <RadixDialog.Description className="sr-only">{p.title}</RadixDialog.Description>
          )}
          {p.children && <div className="mt-3 flex flex-col gap-3">{p.children}</div>}
          {p.footer && <div className="mt-4 flex justify-end gap-2">{p.footer}</div>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
