// The export menu of lists and reports, at the right end of their toolbar: a button "Export"
// with one item per kind that runs the page's export function for that kind. A saved file is
// told by its name (or by what the page gives instead); a failure by the page's failure text.
// One export runs at a time: while it runs the button and every item are disabled, and a
// second choice is ignored.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { ChevronDown, Download } from "lucide-react";
import { useRef, useState } from "react";
import { fileNameOf, toasts } from "../toasts";

export interface ExportKind {
  kind: string;
  label: string;
}

export const DEFAULT_EXPORT_KINDS: readonly ExportKind[] = [
  { kind: "pdf", label: "PDF" },
  { kind: "excel", label: "Excel" },
  { kind: "csv", label: "CSV" },
];

export const EXPORT_FAILED_TEXT = "The file could not be created.";

export interface ExportMenuProps {
  kinds?: readonly ExportKind[];
  // The saved file's path; null or nothing when no file was saved (printed, or cancelled).
  onExport: (kind: string) => Promise<string | null | undefined | void>;
  onSaved?: (path: string) => void;
  failureText?: (failure: unknown) => string;
  // Until the page has something to export.
  disabled?: boolean;
}

export function ExportMenu({
  kinds = DEFAULT_EXPORT_KINDS,
  onExport,
  onSaved = (path) => toasts.success(fileNameOf(path)),
  failureText = () => EXPORT_FAILED_TEXT,
  disabled = false,
}: ExportMenuProps) {
  const [running, setRunning] = useState(false);
  // The state reaches the items a render late; the ref turns a quick second choice away.
  const busy = useRef(false);

  async function run(kind: string) {
    if (busy.current) return;
    busy.current = true;
    setRunning(true);
    try {
      const path = await onExport(kind);
      if (typeof path === "string" && path !== "") onSaved(path);
    } catch (e) {
      toasts.error(failureText(e));
    } finally {
      busy.current = false;
      setRunning(false);
    }
  }

  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild disabled={disabled || running}>
        <button type="button" className="btn inline-flex items-center gap-1" aria-busy={running}>
          <Download aria-hidden className="size-4" />
          Export
          <ChevronDown aria-hidden className="size-4" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="end" sideOffset={4} className="nav-menu min-w-36" aria-label="Export">
          {kinds.map(({ kind, label }) => (
            <DropdownMenu.Item
              key={kind}
              className="nav-menu-item data-[disabled]:cursor-default data-[disabled]:opacity-50"
              disabled={running}
              onSelect={() => void run(kind)}
            >
              {label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
