// Toasts: short messages at the bottom of the window, over the toast kit mounted by the
// layout. Undo toasts keep a stack of the last three, so that the undo shortcut can undo
// the newest one; each undo runs at most once.
import { toast as sonner } from "sonner";
import catalogue from "../strings/catalogue.json";
import { invoke } from "../services/hostCommands";

export const UNDO_SHOWN_MS = 8_000;
const UNDO_STACK = 3;

// What the toasts need of the kit (sonner's `toast` has this shape).
export interface ToastKit {
  success(text: string, options?: Record<string, unknown>): string | number;
  error(text: string, options?: Record<string, unknown>): string | number;
  info(text: string, options?: Record<string, unknown>): string | number;
  warning(text: string, options?: Record<string, unknown>): string | number;
  loading(text: string, options?: Record<string, unknown>): string | number;
  dismiss(id?: string | number): unknown;
  (text: string, options?: Record<string, unknown>): string | number;
}

interface UndoEntry {
  id: string;
  undo: () => void | Promise<void>;
  done: boolean;
}

// The name shown for a saved file: the last part of its path ("/" and "\" both separate);
// the whole path when that part is empty.
export function fileNameOf(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? "";
  return last === "" ? path : last;
}

export function createToasts(
  kit: ToastKit,
  reveal: (path: string) => Promise<unknown>,
  open: (path: string) => Promise<unknown> = async () => undefined,
) {
  let stack: UndoEntry[] = [];
  let counter = 0;

  const drop = (entry: UndoEntry) => {
    stack = stack.filter((e) => e !== entry);
  };

  const runUndo = (entry: UndoEntry): boolean => {
    if (entry.done) return false;
    entry.done = true;
    drop(entry);
    kit.dismiss(entry.id);
    void Promise.resolve()
      .then(entry.undo)
      .catch((e) => console.error("The undo failed:", e));
    return true;
  };

  return {
    success: (text: string) => void kit.success(text),
    error: (text: string) => void kit.error(text),
    info: (text: string) => void kit.info(text),
    warning: (text: string) => void kit.warning(text),
    saved: () => void kit.success(catalogue.ui.common.saved),
    progress: (text: string, id: string) => void kit.loading(text, { id }),
    finish: (text: string, id: string) => void kit.success(text, { id }),
    endProgress: (id: string) => void kit.dismiss(id),

    undo(text: string, job: () => void | Promise<void>, id?: string): string {
      const entry: UndoEntry = { id: id ?? `undo-${++counter}`, undo: job, done: false };
      stack = stack.filter((e) => e.id !== entry.id);
      stack.push(entry);
      while (stack.length > UNDO_STACK) {
        const oldest = stack.shift()!;
        kit.dismiss(oldest.id);
      }
      const leave = () => drop(entry);
      kit(text, {
        id: entry.id,
        duration: UNDO_SHOWN_MS,
        action: { label: "Undo", onClick: () => runUndo(entry) },
        onDismiss: leave,
        onAutoClose: leave,
      });
      return entry.id;
    },

    dismissUndo(id: string) {
      stack = stack.filter((e) => e.id !== id);
      kit.dismiss(id);
    },

    // Undoes the newest undo toast; true when an undo ran.
    undoLast(): boolean {
      const newest = stack[stack.length - 1];
      return newest ? runUndo(newest) : false;
    },

    // "Saved to {path}" with "Show in folder"; pages that offer it (reports) add "Open". A
    // failure of either is ignored: the file is saved, the notice has done its work.
    savedFile(path: string, { canOpen = false }: { canOpen?: boolean } = {}) {
      kit.success(`Saved to ${path}`, {
        action: { label: "Show in folder", onClick: () => void reveal(path).catch(() => undefined) },
        ...(canOpen ? { cancel: { label: "Open", onClick: () => void open(path).catch(() => undefined) } } : {}),
      });
    },
  };
}

export type Toasts = ReturnType<typeof createToasts>;

export const toasts: Toasts = createToasts(
  sonner as unknown as ToastKit,
  (path) => invoke("file_reveal", { path }),
  (path) => invoke("file_open", { path }),
);
