// The list of one document tab (invoices with their sales returns, estimates, purchase
// records with their returns, sale and purchase orders, delivery notes): status, sort and
// party filters, the overdue and due chips, month or party headings with their totals,
// paging, and each row's document actions.
import { useNavigate, useRouterState } from "@tanstack/react-router";
import { useMemo, useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { todayIso } from "../../data/dates";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { Dialog } from "../../shell/kit/Dialog";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip, StatusChip } from "../../shell/kit/listPieces";
import { SelectField } from "../../shell/kit/SelectField";
import { SearchField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { LIST_TABS, statusChip, type ListTab } from "./documentKinds";
import type { DocSummary } from "./documentActions";
import { listStart, type ListStart } from "./listStart";
import { useDocList, useDocListGroups, usePartyOptions, type DocRow, type OrderLine, type TabId } from "./queries";
import { useDocumentActions } from "./useDocumentActions";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const SORT_LABELS: Record<string, string> = { balance: "Balance", date: "Date", amount: "Amount", validUpto: "Valid Upto" };

// The same text for equal values whatever the order of their keys (the worker answers
// objects with their keys sorted).
const canonical = (value: unknown): string =>
  value !== null && typeof value === "object" && !Array.isArray(value)
    ? `{${Object.keys(value)
        .sort()
        .map((k) => `${JSON.stringify(k)}:${canonical((value as Record<string, unknown>)[k])}`)
        .join(",")}}`
    : JSON.stringify(value);

type TableRow =
  | { kind: "doc"; doc: DocRow }
  | { kind: "heading"; key: string; title: string; subtitle: string; total: number | null }
  | { kind: "line"; order: DocRow; line: OrderLine };

export const summaryOf = (r: DocRow): DocSummary => ({
  id: r.id,
  type: r.type,
  status: r.status,
  number: r.number,
  partyId: r.partyId,
  partyName: r.partyName,
  issueDate: r.issueDate,
  total: r.total,
  balance: r.balance,
  dueDate: r.dueDate,
  progress: r.progress,
  manualStatus: r.manualStatus,
});

const basePathOf = (type: string, tab: ListTab) =>
  type === "sales_return" ? "/sales-returns" : type === "purchase_return" ? "/purchase-returns" : tab.basePath;

// Headings before each row whose group key differs from the one before it; when more rows
// than keys are loaded, the last key serves the rest.
export function withHeadings(rows: DocRow[], sort: string, groups: { keys: (string | null)[]; totals: Record<string, number> } | null, expanded: boolean): TableRow[] {
  const out: TableRow[] = [];
  let last: string | null = null;
  rows.forEach((doc, i) => {
    if (groups && groups.keys.length > 0 && (sort === "date" || sort === "client")) {
      const key = groups.keys[Math.min(i, groups.keys.length - 1)];
      if (key !== null && key !== last) {
        const title = sort === "date" ? MONTHS[Number(key.slice(5, 7)) - 1] : (doc.partyName ?? "");
        out.push({ kind: "heading", key: `${key}@${i}`, title, subtitle: sort === "date" ? key.slice(0, 4) : "", total: groups.totals[key] ?? null });
      }
      last = key;
    }
    out.push({ kind: "doc", doc });
    if (expanded && doc.orderLines) for (const line of doc.orderLines) out.push({ kind: "line", order: doc, line });
  });
  return out;
}

function PartyPicker(p: { kind: "client" | "supplier"; onChoose: (id: string, name: string) => void; onClose: () => void }) {
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed);
  const options = usePartyOptions(p.kind, search.trim());
  const label = p.kind === "client" ? "Client" : "Supplier";
  const rows = options.data?.rows ?? [];
  return (
    <Dialog open title={label} onClose={p.onClose}>
      <SearchField label={label} placeholder={label} value={typed} onChange={setTyped} autoFocus />
      <ul className="mt-2 max-h-72 overflow-auto">
        {options.isSuccess && rows.length === 0 && <li className="text-muted">No matches</li>}
        {rows.map((r) => (
          <li key={r.id}>
            <button type="button" className="w-full px-2 py-1 text-left hover:bg-accent/10" onClick={() => p.onChoose(r.id, r.name)}>
              {r.name}
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

function ListRoute({ tab, search }: { tab: ListTab; search: string }) {
  const navigate = useNavigate();
  const start = useMemo(() => listStart(tab, search), [tab, search]);
  const [status, setStatus] = useState(start.status);
  const [filter, setFilter] = useState(start.filter);
  const [dueDays, setDueDays] = useState(start.dueDays);
  const [sort, setSort] = useState(start.sort);
  const [typed, setTyped] = useState("");
  const typedSearch = useDebouncedText(typed, { clearAtOnce: true });
  const [partyId, setPartyId] = useState(start.partyId);
  const [partyName, setPartyName] = useState<string | null>(null);
  const [productId, setProductId] = useState(start.productId);
  const [window, setWindow] = useState(start.window);
  const [expanded, setExpanded] = useState(false);
  const [picking, setPicking] = useState(false);

  const inputs: ListStart = { status, filter, dueDays, sort, search: typedSearch.trim(), partyId, productId, window };
  const list = useDocList(tab.id, inputs, expanded);
  const grouped = (sort === "date" || sort === "client") && list.rows.length > 0;
  const groups = useDocListGroups(
    tab.id,
    inputs,
    list.rows.map((r) => ({ partyId: r.partyId, issueDate: r.issueDate })),
    list.rows.at(-1) ?? null,
    grouped,
  );
  const actions = useDocumentActions();
  const shownName = partyName ?? list.rows.find((r) => r.partyId === partyId)?.partyName ?? null;

  // The answer counts only while it belongs to the inputs on screen.
  const groupsNow = groups.data && canonical(groups.data.inputs) === canonical(inputs) ? groups.data : null;
  const rows = withHeadings(list.rows, sort, grouped ? groupsNow : null, expanded);
  const today = todayIso();
  const partyWord = tab.partyKind === "client" ? "Client" : "Supplier";
  const clientWord = tab.partyKind === "client" ? "Clients" : "Supplier";

  const columns: Column<TableRow>[] = [
    { id: "number", header: "Number", width: 140, text: (r) => (r.kind === "doc" ? (r.doc.number ?? "Draft") : "") },
    { id: "date", header: "Date", width: 110, text: (r) => (r.kind === "doc" ? formatDateText(r.doc.issueDate) : "") },
    {
      id: "party",
      header: partyWord,
      width: 220,
      grow: true,
      text: (r) => (r.kind === "doc" ? (r.doc.partyName ?? "") : r.kind === "heading" ? `${r.title} ${r.subtitle}`.trim() : r.line.description),
      cell: (r) =>
        r.kind === "heading" ? (
          <span>
            <strong>{r.title}</strong> <span className="text-muted">{r.subtitle}</span>
          </span>
        ) : r.kind === "line" ? (
          <span className="pl-4 text-muted">{r.line.description.split("\n")[0]}</span>
        ) : (
          (r.doc.partyName ?? "")
        ),
    },
  ];
  if (tab.id === "invoices" || tab.id === "purchases" || tab.id === "estimates") {
    columns.push({
      id: "due",
      header: tab.id === "estimates" ? "Valid Upto" : "Due date",
      width: 110,
      text: (r) => (r.kind === "doc" && r.doc.dueDate ? formatDateText(r.doc.dueDate) : ""),
    });
  }
  columns.push({
    id: "status",
    header: "Status",
    width: 150,
    text: (r) => (r.kind === "doc" ? statusChip({ ...r.doc, today }, true).label : ""),
    cell: (r) => (r.kind === "doc" ? <StatusChip {...statusChip({ ...r.doc, today }, true)} /> : null),
  });
  const totalText = (r: TableRow) =>
    r.kind === "doc"
      ? `${r.doc.extra ? "(-) " : ""}${formatScreenMoney(r.doc.total)}`
      : r.kind === "heading"
        ? r.total === null ? "" : formatScreenMoney(r.total)
        : `Ordered ${formatQty(r.line.ordered)} / Pending ${formatQty(r.line.pending)}`;
  columns.push({
    id: "total",
    header: "Total",
    width: 140,
    align: "end",
    text: totalText,
    cell: (r) =>
      r.kind === "heading" ? <strong>{totalText(r)}</strong> : r.kind === "line" ? `${formatQty(r.line.ordered)} / ${formatQty(r.line.pending)}` : totalText(r),
  });
  if (tab.balanceColumn) {
    const shows = (r: TableRow) => r.kind === "doc" && r.doc.status === "issued" && !r.doc.extra;
    columns.push({
      id: "balance",
      header: "Balance",
      width: 140,
      align: "end",
      text: (r) => (r.kind === "doc" && shows(r) ? formatScreenMoney(r.doc.balance) : ""),
      cell: (r) =>
        r.kind === "doc" && shows(r) ? (
          <span className={r.doc.balance > 0 ? "text-danger" : ""}>{formatScreenMoney(r.doc.balance)}</span>
        ) : null,
    });
  }

  const narrowed =
    status !== "all" || inputs.search !== "" || partyId !== null || productId !== null || filter !== "all" || window !== null;
  const dueChoices = Array.from({ length: 8 }, (_, n) => ({
    value: String(n),
    label: n === 0 ? "Due today" : n === 1 ? "Due within 1 day" : `Due within ${n} days`,
  }));
  const toggle = (which: "overdue" | "due") => {
    setFilter(filter === which ? "all" : which);
    setDueDays(7);
    setPartyId(null);
    setPartyName(null);
  };

  return (
    <section aria-label={tab.title} className="flex h-full flex-col">
      <ListFrame
        title={tab.title}
        search={typed}
        onSearch={setTyped}
        searchPlaceholder={tab.searchPlaceholder}
        timeFilter={
          <>
            <div className="w-40">
              <DateField label="From" value={window?.from ?? null} clearable max={window?.to ?? null}
                onChange={(v) => setWindow(v ? { from: v, to: window?.to ?? v } : null)} />
            </div>
            <div className="w-40">
              <DateField label="To" value={window?.to ?? null} clearable min={window?.from ?? null}
                onChange={(v) => setWindow(v ? { from: window?.from ?? v, to: v } : null)} />
            </div>
          </>
        }
        filters={
          <>
            <div className="w-40">
              <SelectField label="Status" value={status} options={tab.statuses.map((s) => ({ value: s.id, label: s.label }))} onChange={setStatus} />
            </div>
            <div className="w-40">
              <SelectField
                label="Sort by"
                value={sort}
                options={tab.sorts.map((s) => ({ value: s, label: s === "client" ? clientWord : SORT_LABELS[s] }))}
                onChange={(s) => setSort(s as ListStart["sort"])}
              />
            </div>
            {tab.filters.includes("clients") &&
              (partyId ? (
                <FilterChip label={shownName ?? clientWord} active onToggle={() => { setPartyId(null); setPartyName(null); setFilter("all"); }} />
              ) : (
                <FilterChip label={clientWord} active={false} onToggle={() => setPicking(true)} />
              ))}
            {tab.filters.includes("overdue") && <FilterChip label="Overdue" active={filter === "overdue"} onToggle={() => toggle("overdue")} />}
            {tab.filters.includes("due") && <FilterChip label="Due this week" active={filter === "due"} onToggle={() => toggle("due")} />}
            {filter === "due" && (
              <div className="w-44">
                <SelectField label="Days ahead" value={String(dueDays)} options={dueChoices} onChange={(v) => setDueDays(Number(v))} />
              </div>
            )}
            {productId && <FilterChip label="One product" active onToggle={() => setProductId(null)} />}
          </>
        }
        toolbarEnd={
          tab.expandable ? (
            <button type="button" className="btn" onClick={() => setExpanded(!expanded)}>
              {expanded ? "Collapse All" : "Expand All"}
            </button>
          ) : undefined
        }
        onNew={() => void navigate({ to: `${tab.basePath}/new` })}
        newLabel={tab.newLabel}
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? narrowed
              ? { title: "No invoices match your search." }
              : { title: tab.empty[0], text: tab.empty.slice(1).join("\n") }
            : null
        }
      >
        <DataTable
          label={tab.title}
          rows={rows}
          columns={columns}
          rowKey={(r) => (r.kind === "doc" ? r.doc.id : r.kind === "heading" ? `h:${r.key}` : `l:${r.order.id}:${r.line.lineId}`)}
          onOpen={(r) => r.kind === "doc" && void navigate({ to: `${basePathOf(r.doc.type, tab)}/${r.doc.id}` })}
          rowMenu={(r) => (r.kind === "heading" ? [] : actions.items(summaryOf(r.kind === "doc" ? r.doc : r.order), "row"))}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore || (list.query.isFetching && !list.query.isFetchingNextPage)}
        />
      </ListFrame>
      {picking && (
        <PartyPicker
          kind={tab.partyKind}
          onClose={() => setPicking(false)}
          onChoose={(id, name) => {
            setPartyId(id);
            setPartyName(name);
            setFilter("clients");
            setPicking(false);
          }}
        />
      )}
      {actions.dialogs}
    </section>
  );
}

// One route component per tab; the page starts afresh whenever the address's query changes.
function documentListPage(tabId: TabId) {
  const tab = LIST_TABS.find((t) => t.id === tabId)!;
  return function DocumentListPage() {
    const search = useRouterState({ select: (s) => s.location.searchStr });
    return <ListRoute key={search} tab={tab} search={search} />;
  };
}

export const LIST_PAGES: Record<TabId, () => JSX.Element> = {
  invoices: documentListPage("invoices"),
  estimates: documentListPage("estimates"),
  purchases: documentListPage("purchases"),
  "sale-orders": documentListPage("sale-orders"),
  "purchase-orders": documentListPage("purchase-orders"),
  "delivery-notes": documentListPage("delivery-notes"),
  "sales-returns": documentListPage("sales-returns"),
  "purchase-returns": documentListPage("purchase-returns"),
};
