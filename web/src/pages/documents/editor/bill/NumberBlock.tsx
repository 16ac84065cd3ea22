// The number and dates of the bill: the number the document has or will get (with a
// one-off change of it for this document), its state, the issue date and the due date.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Link } from "@tanstack/react-router";
import { ChevronDown } from "lucide-react";
import { useState } from "react";
import { DateField } from "../../../../shell/kit/DateField";
import { Dialog } from "../../../../shell/kit/Dialog";
import { TextField } from "../../../../shell/kit/TextField";
import { useEditor } from "../editorSession";
import { BillRow } from "./billPieces";

export const NUMBER_MAX = 30;

/** The override a confirmed number text leaves: none for the next number or an empty text. */
export function overrideOf(typed: string, nextNumber: string): string {
  const text = typed.trim();
  return text === nextNumber ? "" : text;
}

export function NumberDialog(p: { open: boolean; start: string; nextNumber: string; onDone: (override: string | null) => void }) {
  const [text, setText] = useState(p.start);
  return (
    <Dialog
      open={p.open}
      title="Transaction No. Setting"
      onClose={() => p.onDone(null)}
      footer={
        <>
          <button type="button" className="btn" onClick={() => p.onDone(null)}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => p.onDone(overrideOf(text, p.nextNumber))}>
            Confirm
          </button>
        </>
      }
    >
      <TextField label="Document Number" value={text} onChange={setText} maxLength={NUMBER_MAX} autoFocus />
    </Dialog>
  );
}

function StateWord({ status }: { status: "draft" | "issued" | "void" | null }) {
  if (status === "issued") return <span className="text-sm font-semibold text-green-700 dark:text-green-400">Issued</span>;
  return <span className="text-sm font-semibold text-muted">{status === "draft" ? "Draft" : "New"}</span>;
}

export const dueLabel = (type: string) => (type === "estimate" ? "Valid Upto" : "Due");

// The due date (not for goods-only types); an emptied field sets none.
export function DueDateField() {
  const s = useEditor();
  if (s.config.goodsOnly) return null;
  return (
    <DateField
      label={dueLabel(s.config.type)}
      id="editor-due-date"
      value={s.model.state.dueDate}
      clearable
      disabled={s.readOnly}
      onChange={(iso) => s.change((m) => m.setDueDate(iso))}
    />
  );
}

// Compact (a touch terminal): the due date moves to the extras dialog.
export function NumberBlock({ dateError, compact = false }: { dateError?: string | null; compact?: boolean }) {
  const s = useEditor();
  const [dialog, setDialog] = useState(false);
  // The template form has no number or dates of its own; the return form shows them, its
  // number taken when it is issued.
  if (s.hosted && !s.followed) return null;
  const doc = s.view.doc;
  const state = s.model.state;
  return (
    <section aria-label="Document Number" className="flex flex-col gap-2 border-b border-line pb-3">
      <BillRow label="Document Number">
        {doc?.number || s.followed ? (
          <span className="font-semibold tabular-nums">{doc?.number || s.view.nextNumber}</span>
        ) : (
          <DropdownMenu.Root modal={false}>
            <DropdownMenu.Trigger asChild disabled={s.readOnly}>
              <button type="button" className="btn btn-sm inline-flex items-center gap-1 whitespace-nowrap tabular-nums" aria-label={`Document Number ${s.figures.number}`}>
                {s.figures.number}
                <ChevronDown aria-hidden className="size-4" />
              </button>
            </DropdownMenu.Trigger>
            <DropdownMenu.Portal>
              <DropdownMenu.Content align="end" sideOffset={4} className="nav-menu min-w-48">
                <DropdownMenu.Item className="nav-menu-item" onSelect={() => setDialog(true)}>
                  One-Off change only for this Document
                </DropdownMenu.Item>
                <DropdownMenu.Item className="nav-menu-item" asChild>
                  <Link to="/settings/numbers">Change/Reset the Sequence</Link>
                </DropdownMenu.Item>
              </DropdownMenu.Content>
            </DropdownMenu.Portal>
          </DropdownMenu.Root>
        )}
        <StateWord status={doc?.status ?? null} />
      </BillRow>
      <div className={`grid gap-3 ${compact ? "grid-cols-1" : "grid-cols-2"}`}>
        <DateField
          label="Date"
          id="editor-issue-date"
          value={state.issueDate}
          disabled={s.readOnly}
          error={dateError}
          onChange={(iso) => iso && s.change((m) => m.setIssueDate(iso))}
        />
        {!compact && <DueDateField />}
      </div>
      {s.view.repairJob && <p className="text-sm">Repair job {s.view.repairJob.number}</p>}
      {s.view.cctvProject && <p className="text-sm">CCTV Project {s.view.cctvProject.number}</p>}
      {dialog && (
        <NumberDialog
          open
          start={s.page.numberOverride || s.figures.number}
          nextNumber={s.view.nextNumber}
          onDone={(override) => {
            setDialog(false);
            if (override !== null) s.setPage({ numberOverride: override });
          }}
        />
      )}
    </section>
  );
}
