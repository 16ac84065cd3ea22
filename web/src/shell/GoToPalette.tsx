// The go-to palette: Ctrl+K opens it anywhere; typing ranks the pages by name and Enter
// opens the highlighted one.
import * as Dialog from "@radix-ui/react-dialog";
import { useNavigate } from "@tanstack/react-router";
import { useMemo, useState } from "react";
import { SEARCH_MAX, TextField } from "./kit/TextField";
import { rankPalette, type PaletteEntry } from "./paletteEntries";
import { useAppKey } from "./useShortcut";

export function GoToPalette({ entries }: { entries: PaletteEntry[] }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [highlight, setHighlight] = useState(0);
  const navigate = useNavigate();
  const shown = useMemo(() => rankPalette(entries, text), [entries, text]);

  const close = () => {
    setOpen(false);
    setText("");
    setHighlight(0);
  };
  const choose = (entry: PaletteEntry | undefined) => {
    if (!entry) return;
    close();
    void navigate({ to: entry.route });
  };

  useAppKey("Ctrl+K", () => (open ? close() : setOpen(true)), { inFields: true });

  return (
    <Dialog.Root open={open} onOpenChange={(o) => (o ? setOpen(true) : close())}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="palette fixed left-1/2 z-50 top-[12vh] w-[32rem] max-w-[90vw] -translate-x-1/2 rounded-lg border border-line bg-panel p-3 shadow-xl">
          <Dialog.Title className="sr-only">Go to</Dialog.Title>
          <Dialog.Description className="sr-only">Type a page name, then press Enter.</Dialog.Description>
          <TextField
            id="goto-field"
            label="Go to"
            labelHidden
            maxLength={SEARCH_MAX}
            autoFocus
            listId="goto-list"
            placeholder="Go to a page"
            value={text}
            onChange={(next) => {
              setText(next);
              setHighlight(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") {
                e.preventDefault();
                setHighlight((h) => Math.min(h + 1, shown.length - 1));
              } else if (e.key === "ArrowUp") {
                e.preventDefault();
                setHighlight((h) => Math.max(h - 1, 0));
              } else if (e.key === "Enter") {
                e.preventDefault();
                choose(shown[highlight]);
              }
            }}
          />
          {shown.length === 0 ? (
            <p className="p-3 text-muted">No page has that name.</p>
          ) : (
            <ul id="goto-list" role="listbox" aria-label="Go to" className="mt-2 max-h-80 overflow-auto">
              {shown.map((entry, i) => (
                <li
                  key={entry.route}
                  role="option"
                  aria-selected={i === highlight}
                  className={`flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 ${i === highlight ? "bg-accent text-on-accent" : ""}`}
                  onMouseEnter={() => setHighlight(i)}
                  onClick={() => choose(entry)}
                >
                  <entry.icon aria-hidden className="size-4" />
                  {entry.label}
                </li>
              ))}
            </ul>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
