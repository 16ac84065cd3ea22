import { describe, expect, it, vi } from "vitest";
import { createToasts, fileNameOf, type ToastKit } from "./toasts";

interface Shown {
  text: string;
  options: {
    id?: string;
    action?: { label: string; onClick: () => void };
    cancel?: { label: string; onClick: () => void };
    description?: string;
    duration?: number;
  };
}

function fakeKit() {
  const shown: Shown[] = [];
  const dismissed: (string | number | undefined)[] = [];
  const show = (text: string, options: Record<string, unknown> = {}) => {
    shown.push({ text, options: options as Shown["options"] });
    return (options.id as string) ?? shown.length;
  };
  const kit = Object.assign(show, {
    success: show,
    error: show,
    info: show,
    warning: show,
    loading: show,
    dismiss: (id?: string | number) => void dismissed.push(id),
  }) as unknown as ToastKit;
  return { kit, shown, dismissed };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("undo toasts", () => {
  it("keep the newest three and undo from the newest, each at most once", async () => {
    const { kit, shown, dismissed } = fakeKit();
    const toasts = createToasts(kit, async () => undefined);
    const undone: number[] = [];
    const ids = [1, 2, 3, 4].map((n) => toasts.undo(`Deleted ${n}`, () => void undone.push(n)));
    expect(ids).toEqual(["undo-1", "undo-2", "undo-3", "undo-4"]);
    expect(dismissed).toEqual(["undo-1"]);
    expect(shown[3].options.duration).toBe(8000);

    expect(toasts.undoLast()).toBe(true);
    expect(toasts.undoLast()).toBe(true);
    await flush();
    expect(undone).toEqual([4, 3]);
    // "Undo" on a toast already undone by the shortcut does nothing.
    shown[3].options.action!.onClick();
    await flush();
    expect(undone).toEqual([4, 3]);
    toasts.dismissUndo("undo-2");
    expect(toasts.undoLast()).toBe(false);
    expect(dismissed).toEqual(["undo-1", "undo-4", "undo-3", "undo-2"]);
  });

  it("replace an entry shown again under its id, and drop it when the toast closes", async () => {
    const { kit, shown } = fakeKit();
    const toasts = createToasts(kit, async () => undefined);
    const undone: string[] = [];
    toasts.undo("a", () => void undone.push("a"), "row-7");
    toasts.undo("b", () => void undone.push("b"), "row-7");
    toasts.undo("c", () => void undone.push("c"));
    (shown[2].options as { onAutoClose: () => void }).onAutoClose();
    expect(toasts.undoLast()).toBe(true);
    expect(toasts.undoLast()).toBe(false);
    await flush();
    expect(undone).toEqual(["b"]);
  });
});

describe("saved-file toast", () => {
  it.each([
    ["unix path", "/home/shop/Exports/sales.csv", "sales.csv"],
    ["windows path", "C:\\Users\\shop\\sales.pdf", "sales.pdf"],
    ["trailing separator", "/home/shop/", "/home/shop/"],
    ["bare name", "sales.csv", "sales.csv"],
  ])("names the file of a %s", (_id, path, name) => expect(fileNameOf(path)).toBe(name));

  it("shows the folder on its action and ignores a failure of that", async () => {
    const { kit, shown } = fakeKit();
    const reveal = vi.fn(async () => {
      throw new Error("no file manager");
    });
    const open = vi.fn(async () => {
      throw new Error("no program for it");
    });
    const toasts = createToasts(kit, reveal, open);
    toasts.savedFile("/tmp/r.pdf");
    expect(shown[0].text).toBe("Saved to /tmp/r.pdf");
    expect(shown[0].options.action!.label).toBe("Show in folder");
    expect(shown[0].options.cancel).toBeUndefined();
    shown[0].options.action!.onClick();
    await flush();
    expect(reveal).toHaveBeenCalledWith("/tmp/r.pdf");

    // A report page also offers to open the file.
    toasts.savedFile("/tmp/sales.pdf", { canOpen: true });
    expect(shown[1].options.cancel!.label).toBe("Open");
    shown[1].options.cancel!.onClick();
    await flush();
    expect(open).toHaveBeenCalledWith("/tmp/sales.pdf");
  });
});
