// /clients and /suppliers: the parties of a kind with their balances, searched, in one of
// five orders (the sort choice or a column header), with archived ones on request. A row
// opens the party's overview; its menu starts a bill or a payment, sends the account
// summary by chat and, with the right to manage clients, edits it. The list as shown can be
// saved as a spreadsheet.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { useAccess } from "../../shell/StaffSession";
import { DataTable, type Column, type RowMenuItem } from "../../shell/kit/DataTable";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SelectField } from "../../shell/kit/SelectField";
import { Switch } from "../../shell/kit/Switch";
import { useAddressChoice, useDebouncedText } from "../../shell/kit/listState";
import { toasts } from "../../shell/toasts";
import { openShareText } from "../../services/chatLink";
import { exportFailureText, reportSaved } from "../../services/reportExport";
import { errorText } from "../../strings/messages";
import { ArchivedBadge, balanceTone } from "./partyLook";
import { newDocumentPath, PARTY_KINDS, partyTabPath, paymentPath, type PartyKind } from "./partyKinds";
import { headerSort, offersArchived, PARTY_SORTS, sortOfHeader, sortOptions, type PartySort } from "./partyListChoices";
import { usePartyExport, usePartyHasArchived, usePartyList, usePartySettings, usePartyShare, type PartyRow } from "./queries";

function PartyListPage({ kind }: { kind: PartyKind }) {
  const k = PARTY_KINDS[kind];
  const navigate = useNavigate();
  const canManage = useAccess().can("clients.manage");
  const { payStart } = usePartySettings();
  const [sort, setSort] = useAddressChoice<PartySort>("sort", PARTY_SORTS, "orgName");
  const [archivedChoice, setArchived] = useAddressChoice("archived", ["0", "1"] as const, "0");
  const archived = archivedChoice === "1";
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim();
  const filter = { kind, search, archived, sort };
  const list = usePartyList(filter);
  const hasArchived = usePartyHasArchived(kind).data;
  const exportList = usePartyExport();
  const share = usePartyShare();

  const open = (r: PartyRow) => void navigate({ to: `${k.base}/${encodeURIComponent(r.id)}/hub` });
  const send = async (r: PartyRow) => {
    try {
      const text = await share(kind, r.id);
      if (text) await openShareText(text);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  const columns: Column<PartyRow>[] = [
    {
      id: "name",
      header: "Name",
      grow: true,
      sortable: true,
      text: (r) => r.name,
      cell: (r) =>
        r.archivedAt !== null ? (
          <span className="flex min-w-0 items-center gap-2 text-muted">
            <span className="truncate">{r.name}</span>
            <ArchivedBadge />
          </span>
        ) : (
          r.name
        ),
    },
    { id: "contact", header: "Contact Person", grow: true, sortable: true, text: (r) => r.contactName ?? "" },
    { id: "phone", header: "Contact No.", width: 140, text: (r) => r.phone ?? "" },
    { id: "unpaid", header: "Unpaid / Total", align: "end", sortable: true, text: (r) => `${r.unpaid} / ${r.documents}` },
    {
      id: "balance",
      header: "Balance",
      align: "end",
      sortable: true,
      text: (r) => formatScreenMoney(r.balance),
      cell: (r) => <span className={balanceTone(r.balance)}>{formatScreenMoney(r.balance)}</span>,
    },
  ];

  const rowMenu = (r: PartyRow): RowMenuItem[] => [
    ...(r.archivedAt !== null
      ? []
      : [
          { label: k.newDocumentLabel, run: () => void navigate({ href: newDocumentPath(kind, r.id) }) },
          { label: k.payListLabel, run: () => void navigate({ href: paymentPath(r.id, payStart) }) },
        ]),
    { label: "Send summary on WhatsApp", run: () => void send(r) },
    ...(canManage ? [{ label: k.editLabel, run: () => void navigate({ to: `${k.base}/${encodeURIComponent(r.id)}/edit` }) }] : []),
    { label: "Transaction History", run: () => void navigate({ href: partyTabPath(kind, r.id, "statement") }) },
    { label: k.insightLabel, run: () => void navigate({ href: partyTabPath(kind, r.id, "insight") }) },
  ];

  const title = "Client / Supplier";
  return (
    <ListFrame
      title={title}
      search={typed}
      onSearch={setTyped}
      searchPlaceholder={k.searchPlaceholder}
      filters={
        <>
          <div className="w-48">
            <SelectField
              label="Sort by"
              value={sort}
              options={sortOptions(kind)}
              onChange={(s) => setSort(s as PartySort)}
            />
          </div>
          {offersArchived(hasArchived, archived) && (
            <label className="flex items-center gap-2 text-sm">
              <Switch label="Show archived" checked={archived} onChange={(on) => setArchived(on ? "1" : "0")} />
              Show archived
            </label>
          )}
        </>
      }
      toolbarEnd={
        <ExportMenu
          kinds={[{ kind: "excel", label: "Export to Excel" }]}
          onExport={() => exportList(filter)}
          onSaved={reportSaved}
          failureText={exportFailureText}
        />
      }
      onNew={canManage ? () => void navigate({ to: `${k.base}/new` }) : undefined}
      newLabel={k.newLabel}
      error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
      empty={
        list.query.isSuccess && list.rows.length === 0 ? { title: search !== "" ? k.noMatchText : k.emptyText } : null
      }
    >
      <DataTable
        label={k.noun === "Client" ? "Clients" : "Suppliers"}
        rows={list.rows}
        columns={columns}
        rowKey={(r) => r.id}
        onOpen={open}
        rowMenu={rowMenu}
        sort={headerSort(sort)}
        onSortChange={(next) => setSort(sortOfHeader(next))}
        onEndReached={list.onEndReached}
        loadingMore={list.loadingMore}
      />
    </ListFrame>
  );
}

export const PARTY_LIST_PAGES: Record<PartyKind, () => JSX.Element> = {
  client: () => <PartyListPage kind="client" />,
  supplier: () => <PartyListPage kind="supplier" />,
};
