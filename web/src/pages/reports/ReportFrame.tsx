// The frame every report screen is: a bar of controls (tabs, the shared time filter, the
// report's own controls, the filter dialog, record filters, help and the export menu) over
// the comparison card and the table of the report's document. Ctrl+E expands or collapses
// every group, Ctrl+P prints.
import { useNavigate, useSearch } from "@tanstack/react-router";
import { ChevronDown, ChevronRight, ChevronsDownUp, ChevronsUpDown, CircleHelp, SlidersHorizontal, X } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { Dialog } from "../../shell/kit/Dialog";
import { LoadError, EmptyBox } from "../../shell/kit/listPieces";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { Checkbox } from "../../shell/kit/Checkbox";
import { SelectField } from "../../shell/kit/SelectField";
import { TimeFilterControl } from "../../shell/kit/TimeFilterControl";
import { useSharedTimeFilter } from "../../shell/kit/timeFilter";
import { toasts } from "../../shell/toasts";
import { useAppKey } from "../../shell/useShortcut";
import { errorText } from "../../strings/messages";
import { exportFailureText, exportReport, reportExportMenu } from "../../services/reportExport";
import { formatMoneyText } from "../../data/displayFormat";
import {
  useReportFiles,
  useReportFilterOptions,
  useReportPrefSave,
  useReportPrefs,
  useReportQuery,
  useReportSpec,
  type ReportCompare,
  type ReportDoc,
  type ReportRow,
} from "./queries";
import { filterPartLabel, reportById, type FilterPart } from "./reportCatalogue";
import {
  addressRange,
  filterArgs,
  filterChips,
  groupSignature,
  isLoss,
  resolveValues,
  rowLink,
  visibleRows,
  type DialogValues,
  type RecordFilters,
  type Side,
} from "./reportFrameRules";

export interface ReportFrameProps {
  id: number;
  side?: Side;
  extra?: Record<string, string>;
  tabs?: ReactNode;
  controls?: ReactNode;
  // False for a report without a time filter.
  time?: boolean;
  // Whether the report has a filter dialog.
  dialog?: boolean;
  // Where a row leads instead of the default rule.
  linkRule?: (row: ReportRow) => { to: string; search?: Record<string, string> } | null;
  help?: string;
  // A `from` and `to` in the address become a custom range once, and leave the address.
  urlRange?: boolean;
  note?: string;
  emptyText?: string;
  losses?: boolean;
}

const OPTION_PARTS: FilterPart[] = ["partyCategory", "productCategory", "method", "staff", "expenseCategory"];

function OptionFilter({ part, value, onChange }: { part: FilterPart; value: string; onChange: (id: string, name: string) => void }) {
  const options = useReportFilterOptions(part, true);
  const list = options.data ?? [];
  return (
    <div className="w-44">
      <SelectField
        label={filterPartLabel(part)}
        value={value}
        options={[{ value: "", label: "Any" }, ...list.map((o) => ({ value: o.id, label: o.name }))]}
        onChange={(id) => onChange(id, list.find((o) => o.id === id)?.name ?? "")}
      />
    </div>
  );
}

function CompareCard({ compare }: { compare: ReportCompare }) {
  return (
    <section aria-label="Comparison" className="mx-2 mb-2 flex flex-wrap gap-4 rounded border border-line p-3">
      {compare.now.map((now, i) => {
        const before = compare.before[i]?.value ?? 0;
        return (
          <div key={now.id} className="flex flex-col">
            <span className="text-sm text-muted">{now.label}</span>
            <strong>{formatMoneyText(now.value)}</strong>
            <span className="text-xs text-muted">
              {compare.period}: {formatMoneyText(before)}
            </span>
          </div>
        );
      })}
    </section>
  );
}

function FilterDialog(p: {
  open: boolean;
  spec: NonNullable<ReturnType<typeof useReportSpec>["data"]>;
  values: DialogValues;
  busy: boolean;
  onClose: () => void;
  onApply: (values: DialogValues) => void;
}) {
  const [draft, setDraft] = useState(p.values);
  useEffect(() => setDraft(p.values), [p.values, p.open]);
  const { spec } = p.spec;
  const noMetric = draft.metrics !== undefined && draft.metrics.length === 0;
  return (
    <Dialog
      open={p.open}
      title="Filter"
      onClose={p.onClose}
      busy={p.busy}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={noMetric || p.busy} onClick={() => p.onApply(draft)}>
            Apply
          </button>
        </>
      }
    >
      {spec.groupBy && draft.groupBy !== undefined && (
        <RadioGroup label="Group By" value={draft.groupBy} options={spec.groupBy} onChange={(v) => setDraft({ ...draft, groupBy: v })} />
      )}
      {spec.shownBy && draft.shownBy !== undefined && (
        <RadioGroup label="Shown By" value={draft.shownBy} options={spec.shownBy} onChange={(v) => setDraft({ ...draft, shownBy: v })} />
      )}
      {spec.mergePos && draft.mergePos !== undefined && (
        <Checkbox label={spec.mergePos} checked={draft.mergePos} onChange={(v) => setDraft({ ...draft, mergePos: v })} />
      )}
      {spec.compare && <Checkbox label={spec.compare} checked={draft.compare} onChange={(v) => setDraft({ ...draft, compare: v })} />}
      {spec.metrics && draft.metrics !== undefined && (
        <fieldset className="flex flex-col gap-1.5">
          <legend className="mb-1 text-sm font-medium">Metrics to Show</legend>
          {spec.metrics.map((m) => (
            <Checkbox
              key={m.value}
              label={m.label}
              checked={draft.metrics!.includes(m.value)}
              onChange={(on) =>
                setDraft({
                  ...draft,
                  metrics: spec.metrics!.map((o) => o.value).filter((v) => (v === m.value ? on : draft.metrics!.includes(v))),
                })
              }
            />
          ))}
        </fieldset>
      )}
    </Dialog>
  );
}

function ReportTable({ doc, side, losses, linkRule }: { doc: ReportDoc; side: Side; losses: boolean; linkRule?: ReportFrameProps["linkRule"] }) {
  const navigate = useNavigate();
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const signature = groupSignature(doc);
  useEffect(() => setExpanded(new Set()), [signature]);
  const groups = doc.rows.flatMap((r, at) => (r.kind === "group" ? [at] : []));
  const allOpen = groups.length > 0 && groups.every((g) => expanded.has(g));
  const toggleAll = () => setExpanded(allOpen ? new Set() : new Set(groups));
  useAppKey("Ctrl+E", toggleAll, { inFields: true, enabled: groups.length > 0 });
  const total = doc.rows.find((r) => r.kind === "total");
  const summaries = doc.rows.filter((r) => r.kind === "summary" || r.kind === "manual");
  const cellClass = (i: number, cell: string) =>
    `${doc.columns[i]?.align === "right" ? "text-right" : doc.columns[i]?.align === "center" ? "text-center" : "text-left"} ${
      losses && isLoss(cell) ? "text-danger" : ""
    }`;
  const open = (row: ReportRow, at: number) => {
    if (row.kind === "group" && groups.includes(at)) {
      setExpanded((s) => {
        const next = new Set(s);
        if (next.has(at)) next.delete(at);
        else next.add(at);
        return next;
      });
      return;
    }
    const link = linkRule ? linkRule(row) : rowLink(row, side);
    if (link) void navigate({ to: link.to, search: link.search });
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {groups.length > 0 && (
        <div className="flex px-2 pb-1">
          <button type="button" className="btn inline-flex items-center gap-1" title="Ctrl+E" onClick={toggleAll}>
            {allOpen ? <ChevronsDownUp aria-hidden className="size-4" /> : <ChevronsUpDown aria-hidden className="size-4" />}
            {allOpen ? "Collapse All" : "Expand All"}
          </button>
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-auto px-2">
        <table aria-label={doc.title} className="w-full border-collapse text-sm">
          <thead className="sticky top-0 bg-panel">
            <tr>
              {doc.columns.map((c, i) => (
                <th
                  key={c.key}
                  scope="col"
                  style={{ minWidth: i === 0 ? 240 : 120 }}
                  className={`whitespace-pre-line border-b border-line px-2 py-1.5 font-semibold ${cellClass(i, "")}`}
                >
                  {c.label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {visibleRows(doc, expanded).map(({ row, at }) => {
              const clickable = row.kind === "group" || (linkRule ? linkRule(row) : rowLink(row, side)) !== null;
              return (
                <tr
                  key={at}
                  className={`border-b border-line ${row.kind === "group" ? "font-semibold" : ""} ${row.kind === "child" ? "text-muted" : ""} ${
                    clickable ? "cursor-pointer hover:bg-field-off" : ""
                  }`}
                  aria-expanded={row.kind === "group" ? expanded.has(at) : undefined}
                  tabIndex={clickable ? 0 : undefined}
                  onClick={() => open(row, at)}
                  onKeyDown={(e) => e.key === "Enter" && open(row, at)}
                >
                  {row.cells.map((cell, i) => (
                    <td key={i} className={`px-2 py-1.5 ${cellClass(i, cell)} ${i === 0 && row.kind === "child" ? "pl-8" : ""}`}>
                      {i === 0 && row.kind === "group" && (
                        <span aria-hidden className="mr-1 inline-block align-middle">
                          {expanded.has(at) ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
                        </span>
                      )}
                      {cell}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
          {total && (
            <tfoot className="sticky bottom-0 bg-panel font-semibold">
              <tr>
                {total.cells.map((cell, i) => (
                  <td key={i} className={`border-t border-line px-2 py-1.5 ${cellClass(i, cell)}`}>
                    {cell}
                  </td>
                ))}
              </tr>
            </tfoot>
          )}
        </table>
        {summaries.map((r, i) => (
          <p key={i} className="flex justify-between px-2 py-1 font-semibold">
            <span>{r.cells[0]}</span>
            <span>{r.cells[r.cells.length - 1]}</span>
          </p>
        ))}
        {doc.footer.map((line, i) => (
          <p key={i} className="px-2 py-1 text-sm text-muted">
            {line}
          </p>
        ))}
      </div>
    </div>
  );
}

export function ReportFrame(p: ReportFrameProps) {
  const entry = reportById(p.id);
  const side = p.side ?? "sales";
  const time = useSharedTimeFilter();
  const files = useReportFiles();
  const prefs = useReportPrefs(p.id);
  const spec = useReportSpec(p.id, p.dialog === true);
  const save = useReportPrefSave();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [filters, setFilters] = useState<RecordFilters>({});
  const [showFilters, setShowFilters] = useState(false);
  const navigate = useNavigate();
  const search = useSearch({ strict: false }) as Record<string, unknown>;
  const given = p.urlRange ? addressRange(search) : null;
  useEffect(() => {
    if (!given) return;
    time.setCustom(given.from, given.to);
    const { from: _from, to: _to, ...rest } = search;
    void navigate({ to: ".", search: rest, replace: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [given?.from, given?.to]);

  const values = useMemo(
    () => (spec.data ? resolveValues(spec.data, (prefs.data ?? {}) as Record<string, unknown>) : null),
    [spec.data, prefs.data],
  );
  const waiting = p.dialog === true && (values === null || prefs.data === undefined);
  const { compare, ...dialogValues } = values ?? { compare: false };
  const report = useReportQuery({
    id: p.id,
    range: p.time === false ? { from: null, to: null } : { from: time.range.from, to: time.range.to },
    filter: filterArgs(filters),
    value: dialogValues,
    compare,
    extra: p.extra ?? {},
    windowKind: time.selection.kind,
  }, !waiting);
  const doc = waiting ? undefined : report.data?.doc;
  const menu = reportExportMenu(files, () => doc!);
  useAppKey(
    "Ctrl+P",
    () => {
      if (!doc) return;
      exportReport(files, doc, "print").catch((e: unknown) => toasts.error(exportFailureText(e)));
    },
    { inFields: true },
  );

  const parts = (entry?.filters ?? []) as FilterPart[];
  const chips = filterChips(filters, parts, entry?.partyKind);
  const setPart = (part: FilterPart, id: string, name: string) =>
    setFilters((f) => {
      const next = { ...f };
      if (id === "") delete next[part];
      else next[part] = { id, name };
      return next;
    });

  let body: ReactNode;
  if (report.isError) body = <LoadError error={report.error} onRetry={() => void report.refetch()} />;
  else if (!doc) body = <p className="p-4 text-muted">Loading…</p>;
  else if (p.emptyText && !doc.rows.some((r) => r.kind !== "total" && r.kind !== "summary")) body = <EmptyBox title={p.emptyText} />;
  else body = <ReportTable doc={doc} side={side} losses={p.losses === true} linkRule={p.linkRule} />;

  return (
    <section aria-label={entry ? doc?.title ?? "Report" : "Report"} className="relative flex h-full min-h-0 flex-col">
      {report.isFetching && doc && <div role="progressbar" aria-label="Refreshing" className="absolute inset-x-0 top-0 h-0.5 animate-pulse bg-accent" />}
      {p.tabs}
      <div role="toolbar" aria-label="Report controls" className="flex flex-wrap items-center gap-2 p-2">
        {p.time !== false && <TimeFilterControl filter={time} />}
        {p.controls}
        {p.dialog && (
          <button type="button" className="btn inline-flex items-center gap-1" disabled={!spec.data} onClick={() => setDialogOpen(true)}>
            <SlidersHorizontal aria-hidden className="size-4" />
            Filter
          </button>
        )}
        {parts.length > 0 && (
          <button type="button" className="btn" aria-pressed={showFilters} onClick={() => setShowFilters((s) => !s)}>
            Filters{chips.length > 0 ? ` (${chips.length})` : ""}
          </button>
        )}
        {chips.map((c) => (
          <span key={c.part} className="inline-flex items-center gap-1 rounded-full border border-line px-2 py-0.5 text-sm">
            {c.text}
            <button type="button" aria-label={`Remove ${c.text}`} onClick={() => setPart(c.part, "", "")}>
              <X aria-hidden className="size-3.5" />
            </button>
          </span>
        ))}
        {chips.length > 0 && (
          <button type="button" className="btn" onClick={() => setFilters({})}>
            Reset
          </button>
        )}
        <span className="ml-auto flex items-center gap-2">
          {p.help && (
            <button type="button" className="btn px-1.5" aria-label="Help" title="Help" onClick={() => setHelpOpen(true)}>
              <CircleHelp aria-hidden className="size-4" />
            </button>
          )}
          <ExportMenu {...menu} disabled={!doc} />
        </span>
      </div>
      {showFilters && (
        <div className="flex flex-wrap items-end gap-2 px-2 pb-2">
          {parts
            .filter((part) => OPTION_PARTS.includes(part))
            .map((part) => (
              <OptionFilter key={part} part={part} value={filters[part]?.id ?? ""} onChange={(id, name) => setPart(part, id, name)} />
            ))}
        </div>
      )}
      {doc && (
        <header className="px-2">
          <h1 className="text-lg font-semibold">{doc.title}</h1>
          {doc.subtitle && <p className="text-sm text-muted">{doc.subtitle}</p>}
          {p.note && <p className="text-sm">{p.note}</p>}
        </header>
      )}
      {report.data?.compare && !waiting && <CompareCard compare={report.data.compare} />}
      {body}
      {spec.data && values && (
        <FilterDialog
          open={dialogOpen}
          spec={spec.data}
          values={values}
          busy={save.isPending}
          onClose={() => setDialogOpen(false)}
          onApply={async (v) => {
            try {
              await save.mutateAsync({ id: p.id, patch: { ...v } });
              setDialogOpen(false);
            } catch (e) {
              toasts.error(errorText(e));
            }
          }}
        />
      )}
      <Dialog open={helpOpen} title="Help" text={p.help} onClose={() => setHelpOpen(false)} />
    </section>
  );
}
