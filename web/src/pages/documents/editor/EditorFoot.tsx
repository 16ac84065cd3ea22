// The editor page's foot: why a save was refused, the counts and totals, the payments, and the
// buttons that save, issue and print.
import type { RefObject } from "react";
import { formatScreenMoney } from "../../../data/displayFormat";
import { formatQty } from "../../../data/qty";
import { PaymentsSection } from "./bill/PaymentsSection";
import { balanceLine, LOCKED_HINT, PRINT_LABELS, type PaymentState } from "./editorPageRules";
import type { SaveAfter } from "./editorSave";
import { EDITOR_FIELDS, focusField, type EditorConfig, type EditorFigures, type EditorLoad } from "./editorSession";

type Save = (issue: boolean, after: SaveAfter) => void;

export interface EditorFootProps {
  preview: boolean;
  config: EditorConfig;
  view: EditorLoad;
  figures: EditorFigures;
  pay: PaymentState;
  pendingPayments: number;
  isHosted: boolean;
  issued: boolean;
  readOnly: boolean;
  lineCount: number;
  qtySum: number;
  summary: string[];
  // The document was saved elsewhere: the summary offers to open it again.
  changedElsewhere: boolean;
  onReopen?: () => void;
  paymentsError: string | null;
  armPrint(): void;
  saving: boolean;
  save: Save;
  primaryRef: RefObject<HTMLButtonElement>;
  hint: string | null;
  setHint(hint: string | null): void;
}

export function EditorFoot(p: EditorFootProps) {
  const { config, isHosted, issued, readOnly, saving, save } = p;
  const rowActions = !isHosted && !issued && !readOnly;
  return (
    // Positioned, so its screen-reader-only labels stay inside the page's scroller: placed
    // against the window, below a long bill they let the wheel scroll the whole window away.
    <footer hidden={p.preview} aria-label="Totals and actions" className="relative mt-4 flex flex-col gap-3 border-t border-gray-300 pt-3 dark:border-gray-700">
      {p.summary.length > 0 && (
        <ul role="alert" aria-label="Why the document was not saved" className="rounded border border-red-600 px-3 py-2 text-red-700 dark:text-red-400">
          {p.summary.map((t) => (
            <li key={t}>{t}</li>
          ))}
          {p.changedElsewhere && p.onReopen && (
            <li>
              <button type="button" className="btn mt-2" onClick={p.onReopen}>
                Open the document again
              </button>
            </li>
          )}
        </ul>
      )}
      <FootTotals {...p} />
      {!isHosted && (
        <PaymentsSection
          error={p.paymentsError}
          onPayEnter={p.armPrint}
          actions={
            rowActions && config.payments ? (
              <SaveIssueButtons issueTitle="Save and issue without payment (credit)" saving={saving} save={save} />
            ) : undefined
          }
        />
      )}
      <div className="flex flex-wrap items-center justify-end gap-2">
        {rowActions && !config.payments && <SaveIssueButtons issueTitle="Save and issue" saving={saving} save={save} />}
        {!isHosted && !readOnly && (
          <PrimaryAction
            label={issued ? "Update" : PRINT_LABELS[config.type]}
            issued={issued}
            printLocked={p.pay.printLocked}
            saving={saving}
            save={save}
            primaryRef={p.primaryRef}
            hint={p.hint}
            setHint={p.setHint}
          />
        )}
      </div>
    </footer>
  );
}

// The counts of the lines, the total and what is left to pay.
function FootTotals(p: EditorFootProps) {
  const { config, figures } = p;
  const withPayments = config.payments && !p.isHosted;
  return (
    <div className="flex flex-wrap items-start justify-between gap-4">
      {!p.isHosted && (
        <div className="flex gap-2" aria-label="Counts">
          <span className="rounded-full bg-gray-100 px-3 py-1 text-sm dark:bg-gray-800">Items {p.lineCount}</span>
          <span className="rounded-full bg-gray-100 px-3 py-1 text-sm dark:bg-gray-800">Qty {formatQty(p.qtySum).replace(/\.?0+$/, "")}</span>
        </div>
      )}
      <div className="flex min-w-64 flex-col gap-1">
        {!config.goodsOnly && (
          <div className="flex items-baseline justify-between gap-4 text-lg">
            <span>Total</span>
            <output aria-label="Total" className="font-semibold tabular-nums">{formatScreenMoney(figures.total)}</output>
          </div>
        )}
        {withPayments && (
          <BalanceRow
            line={balanceLine(config.partyKind, p.pay, figures.balance, p.pendingPayments > 0 || p.view.recorded.credit > 0)}
          />
        )}
        {withPayments && p.view.recorded.writtenOff > 0 && (
          <div className="flex justify-between gap-4 text-sm">
            <span>Write-Off</span>
            <span className="tabular-nums">{formatScreenMoney(p.view.recorded.writtenOff)}</span>
          </div>
        )}
        {withPayments && figures.carried > 0 && (
          <div className="flex justify-between gap-4 text-sm">
            <span>Amount Carry Forward</span>
            <span className="tabular-nums">{formatScreenMoney(figures.carried)}</span>
          </div>
        )}
      </div>
    </div>
  );
}

const TONE_CLASS = { due: "text-red-600", change: "text-sky-600", settled: "text-green-600" } as const;

function BalanceRow({ line }: { line: ReturnType<typeof balanceLine> }) {
  return (
    <div className="flex items-baseline justify-between gap-4">
      {line.kind === "fullyPaid" ? (
        <span className="text-green-600">✓ Fully paid</span>
      ) : (
        <>
          <span>{line.label}</span>
          <output aria-label={line.label} className={`font-semibold tabular-nums ${TONE_CLASS[line.tone]}`}>
            {formatScreenMoney(line.amount)}
          </output>
        </>
      )}
    </div>
  );
}

// "Save" keeps a draft; "Issue" issues, taking an amount typed in the payment box too.
function SaveIssueButtons({ issueTitle, saving, save }: { issueTitle: string; saving: boolean; save: Save }) {
  return (
    <>
      <button type="button" className="btn" disabled={saving} onClick={() => save(false, null)}>
        Save
      </button>
      <button type="button" className="btn" title={issueTitle} disabled={saving} onClick={() => save(true, null)}>
        Issue
      </button>
    </>
  );
}

// The print button (Update on an issued document): locked until the bill is paid in full,
// with the hint of why, or of the Enter that prints once armed.
function PrimaryAction(p: {
  label: string;
  issued: boolean;
  printLocked: boolean;
  saving: boolean;
  save: Save;
  primaryRef: RefObject<HTMLButtonElement>;
  hint: string | null;
  setHint(hint: string | null): void;
}) {
  const { issued, printLocked, setHint } = p;
  const primary = () => {
    if (issued) return void p.save(false, null);
    if (printLocked) {
      setHint(LOCKED_HINT);
      return;
    }
    setHint(null);
    p.save(true, "print");
  };
  return (
    <div className="flex flex-col items-end">
      <button
        ref={p.primaryRef}
        type="button"
        className={`btn-primary ${printLocked ? "opacity-60" : ""}`}
        disabled={p.saving}
        aria-disabled={printLocked ? true : undefined}
        title={printLocked ? LOCKED_HINT : undefined}
        onClick={primary}
        onKeyDown={(e) => {
          if (e.key === "Enter" && e.repeat) e.preventDefault();
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            setHint(null);
            focusField(EDITOR_FIELDS.payments);
          }
        }}
      >
        {printLocked && <span aria-hidden="true">🔒 </span>}
        {p.label} <kbd className="ml-1 text-xs opacity-70">{issued ? "Ctrl+S" : "Enter"}</kbd>
      </button>
      {p.hint && <p className="mt-1 text-xs text-gray-600 dark:text-gray-400">{p.hint}</p>}
    </div>
  );
}
