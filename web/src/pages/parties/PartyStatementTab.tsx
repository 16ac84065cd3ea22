// The statement tab: every document and payment of the party in date order with its running
// balance, for the period of the time filter (which starts from the period last used for this
// party, else for any party, while the program runs), printed on this PC's invoice paper
// (also Ctrl+P) or saved as PDF or Excel. The entries come a page at a time as the table is
// scrolled; the totals below it are the whole period's.
import { Printer } from "lucide-react";
import { useEffect } from "react";
import { invokeRaw } from "../../services/hostCommands";
import { inlinePrintPictures, printPage, savePdf } from "../../services/pagePrint";
import { exportFailureText, reportSaved } from "../../services/reportExport";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { LoadError } from "../../shell/kit/listPieces";
import { useTimeFilter, type TimeSelection } from "../../shell/kit/timeFilter";
import { TimeFilterControl } from "../../shell/kit/TimeFilterControl";
import { useAppKey } from "../../shell/useShortcut";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import type { PartyKind } from "./partyKinds";
import { useInvoicePaper, usePartyFiles, usePartyStatement, type PartyRecord } from "./queries";

const EXPORT_KINDS = [
  { kind: "pdf", label: "PDF" },
  { kind: "excel", label: "Excel" },
];

// The periods last used, kept in memory only: one per party and the last of any party.
const usedPeriods = new Map<string, TimeSelection>();
let lastUsedPeriod: TimeSelection | null = null;

/** The period a party's statement opens on. */
export function startingPeriod(partyId: string): TimeSelection | null {
  return usedPeriods.get(partyId) ?? lastUsedPeriod;
}

function keepPeriod(partyId: string, selection: TimeSelection): void {
  usedPeriods.set(partyId, selection);
  lastUsedPeriod = selection;
}

type Row = { key: string; cells: string[] };

export function PartyStatementTab({ kind, party }: { kind: PartyKind; party: PartyRecord }) {
  const filter = useTimeFilter({ from: startingPeriod(party.id) });
  useEffect(() => keepPeriod(party.id, filter.selection), [party.id, filter.selection]);
  const range = { from: filter.range.from, to: filter.range.to };
  const statement = usePartyStatement(kind, party.id, range);
  const files = usePartyFiles();
  const paper = useInvoicePaper();

  const print = async () => {
    try {
      const { html } = await files.statement(kind, party.id, range);
      await printPage(await inlinePrintPictures(html), { paper, copies: 1, silent: false, printer: null });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  useAppKey("Ctrl+P", () => void print(), { inFields: true, enabled: statement.head != null });
  const exportFile = async (how: string) => {
    const file = await files.statement(kind, party.id, range);
    if (how === "pdf") return savePdf(await inlinePrintPictures(file.html), paper, file.fileBase);
    return invokeRaw("file_save_as", new TextEncoder().encode(file.excel), {
      "x-name": `${file.fileBase}.xls`,
      "x-filter-name": "Excel",
      "x-filter-ext": "xls",
    });
  };

  const doc = statement.head?.doc;
  // The frame's opening row, then the entries loaded so far; its total and balance rows below.
  const body: Row[] = [];
  const foot: string[][] = [];
  for (const [i, r] of (doc?.rows ?? []).entries()) {
    if (r.kind === "total" || r.kind === "summary") foot.push(r.cells);
    else body.push({ key: `frame-${i}`, cells: r.cells });
  }
  for (const e of statement.rows) body.push({ key: `${e.cursor.source}-${e.cursor.id}`, cells: e.cells });
  const columns: Column<Row>[] = (doc?.columns ?? []).map((c, i) => ({
    id: c.key,
    header: c.label,
    text: (r) => r.cells[i] ?? "",
    ...(c.align === "right" ? { align: "end" as const } : {}),
    ...(i === 0 ? { grow: true } : { width: 170 }),
    footer: (
      <span className="flex flex-col">
        {foot.map((cells, n) => (
          <span key={n} className="tabular-nums">
            {cells[i] || " "}
          </span>
        ))}
      </span>
    ),
  }));

  return (
    <section aria-label="Transaction History" className="flex min-h-0 flex-1 flex-col">
      <div role="toolbar" aria-label="Transaction History" className="flex flex-wrap items-end gap-2 p-2">
        <TimeFilterControl filter={filter} />
        <span className="ml-auto flex items-center gap-2">
          <button type="button" className="btn inline-flex items-center gap-1" disabled={!doc} onClick={() => void print()}>
            <Printer aria-hidden className="size-4" />
            Print
          </button>
          <ExportMenu kinds={EXPORT_KINDS} onExport={exportFile} onSaved={reportSaved} failureText={exportFailureText} />
        </span>
      </div>
      {statement.query.isError ? (
        <LoadError error={statement.query.error} onRetry={() => void statement.query.refetch()} />
      ) : doc ? (
        <>
          <p className="px-3 pb-1 text-sm text-muted">{doc.subtitle}</p>
          <DataTable
            label={doc.title}
            rows={body}
            columns={columns}
            rowKey={(r) => r.key}
            onEndReached={statement.onEndReached}
            loadingMore={statement.loadingMore}
            showFooter
          />
        </>
      ) : null}
    </section>
  );
}
