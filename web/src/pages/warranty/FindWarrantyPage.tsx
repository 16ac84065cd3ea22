// /claims/find: covers searched by product, customer, serial number or invoice, under
// warranty or ended, each with its days left and any open claim; choosing one opens the new
// claim on it. A serial page sends its serial number as the first search (?serial=).
import { useNavigate, useRouterState } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { useDataClient } from "../../data/queryCacheHooks";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { FilterChip } from "../../shell/kit/listPieces";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { SelectField } from "../../shell/kit/SelectField";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { daysLeftText } from "./claimRules";
import { useClaimFind, useClaimInvoiceOptions, type CoverRow } from "./queries";

export default function FindWarrantyPage() {
  const navigate = useNavigate();
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const [search, setSearch] = useState(() => new URLSearchParams(searchStr).get("serial") ?? "");
  const [state, setState] = useState<"under" | "ended">("under");
  const [documentId, setDocumentId] = useState<string | null>(null);
  const client = useDataClient();
  const [customers] = useState(() => partyOptionsSource(client, "client"));
  const [customer, setCustomer] = useState<PartyOption | null>(null);
  const partyId = customer?.id ?? null;
  const invoices = useClaimInvoiceOptions("", partyId).data ?? [];
  const found = useClaimFind({ state, search, partyId, documentId });
  const rows = found.data?.rows ?? [];
  const choose = (r: CoverRow) =>
    r.openClaim
      ? void navigate({ to: `/claims/${encodeURIComponent(r.openClaim.id)}` })
      : void navigate({ to: "/claims/new", search: { cover: r.id } } as never);
  const columns: Column<CoverRow>[] = [
    {
      id: "item",
      header: "Item",
      grow: true,
      text: (r) => (r.kind === "build" ? `${r.buildNumber ?? ""} ${r.buildName ?? ""}`.trim() : (r.productName ?? "")),
    },
    { id: "serial", header: "Serial Number", width: 120, text: (r) => r.serial ?? "" },
    { id: "customer", header: "Customer", width: 150, text: (r) => r.partyName },
    { id: "invoice", header: "Invoice", width: 80, text: (r) => r.documentNumber ?? "" },
    { id: "ends", header: "Warranty Ends", width: 110, text: (r) => formatDateText(r.endOn) },
    { id: "left", header: "Days Left", width: 110, text: (r) => daysLeftText(r.daysLeft) },
    {
      id: "claims",
      header: "Claims",
      width: 110,
      text: (r) => (r.openClaim ? `Open: ${r.openClaim.issue}` : r.claimCount > 0 ? `${r.claimCount} earlier` : ""),
    },
  ];
  return (
    <section aria-label="Find Warranty" className="flex h-full flex-col">
      <ListFrame
        title="Find Warranty"
        search={search}
        onSearch={setSearch}
        searchPlaceholder="Search by product, customer, serial number or invoice"
        searchClassName="w-[28rem]"
        filters={
          <div className="flex flex-wrap items-end gap-2">
            <FilterChip label="Under warranty" active={state === "under"} onToggle={() => setState("under")} />
            <FilterChip label="Ended" active={state === "ended"} onToggle={() => setState("ended")} />
            <RemoteSearchBox label="Customer" placeholder="All customers" source={customers} value={customer} onChange={(o) => { setCustomer(o); setDocumentId(null); }} />
            {customer && (
              <button type="button" className="btn" onClick={() => { setCustomer(null); setDocumentId(null); }}>
                All customers
              </button>
            )}
            <SelectField
              label="Invoice"
              value={documentId ?? ""}
              onChange={(v) => setDocumentId(v === "" ? null : v)}
              options={[{ value: "", label: "All invoices" }, ...invoices.map((d) => ({ value: d.id, label: `${d.number} · ${d.partyName}` }))]}
            />
          </div>
        }
        error={found.isError ? { error: found.error, retry: () => void found.refetch() } : null}
        empty={found.isSuccess && rows.length === 0 ? { title: "No warranties found" } : null}
      >
        <DataTable label="Warranties" rows={rows} columns={columns} rowKey={(r) => r.id} onOpen={choose} />
      </ListFrame>
    </section>
  );
}
