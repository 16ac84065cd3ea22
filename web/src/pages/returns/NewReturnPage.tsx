// The new-return page: the issued invoices (purchases) that still have something to return,
// searched, filtered by time, party and a scanned product, sorted by date or total; a
// scanned serial number opens its one source with the unit ticked. Choosing a source opens
// the choose dialog, whose "Next" starts the return and opens its form.
import { Link, useNavigate, useRouterState } from "@tanstack/react-router";
import { useMemo, useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { Dialog } from "../../shell/kit/Dialog";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip } from "../../shell/kit/listPieces";
import { useDebouncedText } from "../../shell/kit/listState";
import { SearchField } from "../../shell/kit/TextField";
import type { Sort } from "../../shell/kit/tableSort";
import { TimeFilterControl } from "../../shell/kit/TimeFilterControl";
import { useTimeFilter } from "../../shell/kit/timeFilter";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { errorText } from "../../strings/messages";
import { ChooseDialog } from "./ChooseDialog";
import { useReturnCalls, useReturnPartyOptions, useReturnSources, type ReturnSource } from "./queries";
import { KIND_WORDS, scanStep, sourceFromAddress, type ReturnKind } from "./returnRules";

function PartyPicker(p: { kind: "client" | "supplier"; onChoose: (id: string, name: string) => void; onClose: () => void }) {
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed);
  const options = useReturnPartyOptions(p.kind, search.trim(), true);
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

function NewReturn({ kind, start }: { kind: ReturnKind; start: string | null }) {
  const navigate = useNavigate();
  const words = KIND_WORDS[kind];
  const calls = useReturnCalls();
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const time = useTimeFilter();
  const [party, setParty] = useState<{ id: string; name: string } | null>(null);
  const [product, setProduct] = useState<{ id: string; name: string } | null>(null);
  const [picking, setPicking] = useState(false);
  const [sort, setSort] = useState<Sort | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [chosen, setChosen] = useState<{ id: string; unit: { lineId: string; serialId: string } | null } | null>(
    start ? { id: start, unit: null } : null,
  );

  const range = time.selection.kind === "all" ? null : time.range;
  const filter = useMemo(
    () => ({
      kind,
      search: search.trim(),
      partyId: party?.id ?? null,
      productId: product?.id ?? null,
      from: range?.from ?? null,
      to: range?.to ?? null,
      sort: sort?.id === "total" ? ("total" as const) : ("date" as const),
    }),
    [kind, search, party, product, range?.from, range?.to, sort?.id],
  );
  const list = useReturnSources(filter);
  const rows = list.rows;

  useScanHandler((code) => {
    setNotice(null);
    void calls
      .scan({ kind, code })
      .then((answer) => {
        const step = scanStep(answer);
        if (step.do === "product") {
          setProduct({ id: step.productId, name: step.name });
          setTyped("");
        } else if (step.do === "open") {
          setChosen({ id: step.sourceId, unit: { lineId: step.lineId, serialId: step.serialId } });
        } else if (step.do === "notice") {
          setNotice(step.text);
        } else {
          setTyped(step.code);
          setNotice(step.notice);
        }
      })
      .catch((e: unknown) => setNotice(errorText(e)));
  });

  const columns: Column<ReturnSource>[] = [
    { id: "date", header: "Date", width: 120, sortable: true, text: (r) => formatDateText(r.issueDate) },
    { id: "number", header: "Number", width: 150, text: (r) => r.number ?? "" },
    { id: "party", header: words.partyWord, width: 240, grow: true, text: (r) => r.partyName ?? "" },
    { id: "total", header: "Total", width: 140, align: "end", sortable: true, text: (r) => formatScreenMoney(r.total) },
  ];
  const narrowed = filter.search !== "" || party !== null || product !== null || range !== null;

  return (
    <section aria-label={words.newTitle} className="flex h-full flex-col">
      <ListFrame
        title={words.newTitle}
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search by number or name"
        timeFilter={<TimeFilterControl filter={time} />}
        filters={
          <>
            {party ? (
              <FilterChip label={party.name} active onToggle={() => setParty(null)} />
            ) : (
              <FilterChip label={words.partyWord} active={false} onToggle={() => setPicking(true)} />
            )}
            {product && <FilterChip label={product.name} active onToggle={() => setProduct(null)} />}
          </>
        }
        toolbarEnd={
          <Link to={words.listPath} className="btn">
            {words.title} list
          </Link>
        }
        error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
        empty={
          list.query.isSuccess && list.rows.length === 0
            ? narrowed
              ? { title: "No documents match your search." }
              : { title: kind === "sales" ? "No invoice has anything left to return." : "No purchase has anything left to return." }
            : null
        }
      >
        {notice && (
          <p role="status" className="mx-4 mb-2 rounded border border-line bg-panel px-3 py-2 text-sm">
            {notice}
          </p>
        )}
        <DataTable
          label={words.newTitle}
          rows={rows}
          columns={columns}
          rowKey={(r) => r.id}
          sort={sort}
          // The worker pages newest or largest first: a column sorts one way, and again clears it.
          onSortChange={(next) => setSort(next && next.id !== sort?.id ? { id: next.id, desc: true } : null)}
          onOpen={(r) => setChosen({ id: r.id, unit: null })}
          onEndReached={list.onEndReached}
          loadingMore={list.loadingMore}
        />
      </ListFrame>
      {picking && (
        <PartyPicker
          kind={kind === "sales" ? "client" : "supplier"}
          onClose={() => setPicking(false)}
          onChoose={(id, name) => {
            setParty({ id, name });
            setPicking(false);
          }}
        />
      )}
      {chosen && (
        <ChooseDialog
          key={`${chosen.id}:${chosen.unit?.serialId ?? ""}`}
          kind={kind}
          sourceId={chosen.id}
          unit={chosen.unit}
          onClose={() => setChosen(null)}
          onStarted={(id) => void navigate({ to: `${words.listPath}/${id}/edit` })}
        />
      )}
    </section>
  );
}

function newReturnPage(kind: ReturnKind) {
  return function NewReturnPage() {
    const searchStr = useRouterState({ select: (s) => s.location.searchStr });
    return <NewReturn key={searchStr} kind={kind} start={sourceFromAddress(kind, searchStr)} />;
  };
}

export const NewSalesReturnPage = newReturnPage("sales");
export const NewPurchaseReturnPage = newReturnPage("purchase");
