// /expenses: the expenses newest first under month headers with each month's total, or by
// amount; searched, filtered by time, type, partner and way, with the count and total below
// whenever something narrows the list. A toggle (Ctrl+E) shows every expense's lines under
// it (with a type filter only that type's). Rows open the expense; edit and delete
// (confirmed) are on each row.
import { useNavigate } from "@tanstack/react-router";
import { ChevronsDownUp, ChevronsUpDown, Eye, Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SelectField } from "../../shell/kit/SelectField";
import { TimeFilterControl } from "../../shell/kit/TimeFilterControl";
import { useDebouncedText } from "../../shell/kit/listState";
import { useTimeFilter } from "../../shell/kit/timeFilter";
import { useAppKey } from "../../shell/useShortcut";
import { errorText } from "../../strings/messages";
import { ExpenseTabs } from "./ExpenseTabs";
import { choosePartner, chooseWay, listEntries, money, partnerText, typesText, type ListEntry, type PartnerFilter } from "./expenseRules";
import {
  useExpenseDelete,
  useExpenseFilterOptions,
  useExpenseList,
  useExpenseSummary,
  type ExpenseRow,
  type ExpenseSort,
  type WayFilter,
} from "./queries";

const SORTS = [
  { value: "date", label: "Date" },
  { value: "amount", label: "Amount" },
];
const WAYS = [
  { value: "", label: "Any way" },
  { value: "paid_by", label: "Paid by partner" },
  { value: "charged_to", label: "Charged to partner" },
  { value: "none", label: "Without partner" },
];

const keyOf = (e: ListEntry) => ("header" in e ? `m:${e.header.month}` : "row" in e ? e.row.id : `${e.of.id}:${e.index}`);

export default function ExpensesPage() {
  const navigate = useNavigate();
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const time = useTimeFilter();
  const [sort, setSort] = useState<ExpenseSort>("date");
  const [categoryId, setCategoryId] = useState("");
  const [partner, setPartner] = useState<PartnerFilter>({ partnerId: "", way: "" });
  const [expanded, setExpanded] = useState(false);
  const [asked, setAsked] = useState<ExpenseRow | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useAppKey("Ctrl+E", () => setExpanded((x) => !x), { inFields: true });

  const options = useExpenseFilterOptions();
  const filters = {
    search: search.trim(),
    from: time.range.from,
    to: time.range.to,
    sort,
    categoryId,
    partnerId: partner.partnerId,
    partnerWay: partner.way === "" ? null : partner.way,
  };
  const list = useExpenseList(filters);
  const last = list.rows.at(-1)?.expenseDate ?? null;
  const summary = useExpenseSummary(filters, sort === "date" ? last : null);
  const remove = useExpenseDelete();

  const view = (r: ExpenseRow) => void navigate({ to: `/expenses/${encodeURIComponent(r.id)}` });
  const edit = (r: ExpenseRow) => void navigate({ to: `/expenses/${encodeURIComponent(r.id)}/edit` });

  const cellOf = (e: ListEntry, row: (r: ExpenseRow) => string, line: (l: Extract<ListEntry, { line: unknown }>) => string, header = "") =>
    "header" in e ? header : "row" in e ? row(e.row) : line(e);
  const columns: Column<ListEntry>[] = [
    {
      id: "date",
      header: "Date",
      width: 150,
      text: (e) => cellOf(e, (r) => formatDateText(r.expenseDate), () => ""),
      cell: (e) => ("header" in e ? <strong>{e.header.label}</strong> : cellOf(e, (r) => formatDateText(r.expenseDate), () => "")),
    },
    { id: "number", header: "Number", width: 110, text: (e) => cellOf(e, (r) => r.number, () => "") },
    {
      id: "types",
      header: "Type",
      grow: true,
      text: (e) => cellOf(e, (r) => typesText(r.lines), (l) => l.line.categoryName),
      cell: (e) => ("line" in e ? <span className="pl-4 text-muted">{e.line.categoryName}</span> : cellOf(e, (r) => typesText(r.lines), () => "")),
    },
    { id: "note", header: "Note", grow: true, text: (e) => cellOf(e, (r) => r.note ?? "", () => "") },
    { id: "partner", header: "Partner", width: 170, text: (e) => cellOf(e, (r) => partnerText(r.partnerWay, r.partnerName), () => "") },
    {
      id: "amount",
      header: "Amount",
      align: "end",
      text: (e) => ("header" in e ? (e.header.total === null ? "" : money(e.header.total)) : "row" in e ? money(e.row.shownAmount) : money(e.line.amount)),
      cell: (e) =>
        "header" in e ? (
          <strong>{e.header.total === null ? "" : money(e.header.total)}</strong>
        ) : "line" in e ? (
          <span className="text-muted">{money(e.line.amount)}</span>
        ) : (
          money(e.row.shownAmount)
        ),
    },
    {
      id: "actions",
      header: "Actions",
      width: 150,
      text: () => "",
      cell: (e) =>
        "row" in e && (
          <span className="flex gap-1">
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`View ${e.row.number}`} title="View" onClick={() => view(e.row)}>
              <Eye aria-hidden className="size-4" />
            </button>
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`Edit ${e.row.number}`} title="Edit" onClick={() => edit(e.row)}>
              <Pencil aria-hidden className="size-4" />
            </button>
            <button type="button" className="btn px-1.5 py-0.5" aria-label={`Delete ${e.row.number}`} title="Delete" onClick={() => setAsked(e.row)}>
              <Trash2 aria-hidden className="size-4" />
            </button>
          </span>
        ),
    },
  ];

  const entries = listEntries(list.rows, { byDate: sort === "date", expanded, categoryId, months: summary.data?.months ?? {} });
  const narrowed = search.trim() !== "" || time.range.from !== null || time.range.to !== null || categoryId !== "" || partner.partnerId !== "" || partner.way !== "";
  const typeOptions = [{ value: "", label: "All types" }, ...(options.data?.types ?? []).map((t) => ({ value: t.id, label: t.name }))];
  const partnerOptions = [{ value: "", label: "All partners" }, ...(options.data?.partners ?? []).map((p) => ({ value: p.id, label: p.name }))];
  return (
    <section aria-label="Expenses" className="flex h-full flex-col">
      <ExpenseTabs current="list" />
      {failure && (
        <p role="alert" className="mx-2 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <ListFrame
        title="Expenses"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search expenses"
        timeFilter={<TimeFilterControl filter={time} />}
        filters={
          <>
            <div className="w-40">
              <SelectField label="Type" value={categoryId} options={typeOptions} onChange={setCategoryId} />
            </div>
            <div className="w-40">
              <SelectField label="Partner" value={partner.partnerId} options={partnerOptions} onChange={(id) => setPartner((f) => choosePartner(f, id))} />
            </div>
            <div className="w-44">
              <SelectField label="Way" value={partner.way} options={WAYS} onChange={(w) => setPartner((f) => chooseWay(f, w as WayFilter))} />
            </div>
            <div className="w-32">
              <SelectField label="Sort by" value={sort} options={SORTS} onChange={(s) => setSort(s as ExpenseSort)} />
            </div>
          </>
        }
        toolbarEnd={
          <>
            <button
              type="button"
              className="btn inline-flex items-center gap-1"
              aria-pressed={expanded}
              title="Show lines (Ctrl+E)"
              onClick={() => setExpanded((x) => !x)}
            >
              {expanded ? <ChevronsDownUp aria-hidden className="size-4" /> : <ChevronsUpDown aria-hidden className="size-4" />}
              {expanded ? "Hide lines" : "Show lines"}
            </button>
          </>
        }
        onNew={() => void navigate({ to: "/expenses/new" })}
        newLabel="New Expense"
        totals={
          narrowed && summary.data
            ? [
                ["Expenses", String(summary.data.sum.count)],
                ["Total", money(summary.data.sum.total)],
              ]
            : []
        }
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? narrowed
              ? { title: "No expenses match" }
              : { title: "No expenses yet", text: "Record what the shop spends with New Expense." }
            : null
        }
      >
        <DataTable
          label="Expenses"
          rows={entries}
          columns={columns}
          rowKey={keyOf}
          onOpen={(e) => "row" in e && view(e.row)}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
      <ConfirmDialog
        open={asked !== null}
        kind="delete"
        title={asked ? `Delete expense ${asked.number}?` : undefined}
        text="The expense and its lines are removed."
        busy={remove.isPending}
        onCancel={() => setAsked(null)}
        onConfirm={async () => {
          const r = asked!;
          setAsked(null);
          setFailure(null);
          try {
            await remove.mutateAsync({ id: r.id });
          } catch (e) {
            setFailure(errorText(e));
          }
        }}
      />
    </section>
  );
}
