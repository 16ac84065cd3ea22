// /serials: finds serial numbers across every product by a typed or scanned text, 30 rows
// at a time and 30 more each time the list is scrolled to its end. A row opens the serial's
// page for those who manage products.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../../data/displayFormat";
import { useAccess } from "../../../shell/StaffSession";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { ListFrame } from "../../../shell/kit/ListFrame";
import { StatusChip } from "../../../shell/kit/listPieces";
import { useDebouncedText } from "../../../shell/kit/listState";
import { useScanHandler } from "../../../shell/kit/useScanHandler";
import { serialChip } from "./lotRules";
import { useSerialLookup, type LookupRow } from "../queries";

export const LOOKUP_STEP = 30;
// The worker reads at most this many at once.
const LOOKUP_MOST = 500;

export function customerText(r: Pick<LookupRow, "partyName" | "documentNumber" | "soldOn">): string {
  return [r.partyName, r.documentNumber, r.soldOn ? formatDateText(r.soldOn) : null].filter(Boolean).join(" · ");
}

export default function SerialLookupPage() {
  const navigate = useNavigate();
  const canOpen = useAccess().can("products.manage");
  const [typed, setTyped] = useState("");
  const text = useDebouncedText(typed, { clearAtOnce: true }).trim();
  // How many rows of this text to read: 30 more each time its list reaches the end.
  const [grown, setGrown] = useState({ text: "", limit: LOOKUP_STEP });
  const limit = grown.text === text ? grown.limit : LOOKUP_STEP;
  const lookup = useSerialLookup(text, limit);
  useScanHandler((code) => setTyped(code));
  // While a new text loads, the rows of the text before are not shown; while more rows of
  // the same text load, those already read stay.
  const stale = lookup.isPlaceholderData && limit === LOOKUP_STEP;
  const rows = text === "" || stale ? [] : (lookup.data?.rows ?? []);
  const more = rows.length > 0 && !lookup.isPlaceholderData && lookup.data?.more === true;

  const columns: Column<LookupRow>[] = [
    { id: "serial", header: "Serial number", width: 220, text: (r) => r.serial },
    {
      id: "state",
      header: "State",
      width: 120,
      text: (r) => serialChip(r.status, r.siteNumber).label,
      cell: (r) => {
        const chip = serialChip(r.status, r.siteNumber);
        return <StatusChip tone={chip.tone} label={chip.label} />;
      },
    },
    { id: "product", header: "Product", grow: true, text: (r) => r.productName },
    { id: "customer", header: "Customer", width: 320, text: customerText },
  ];

  return (
    <ListFrame
      title="Serial Lookup"
      search={typed}
      onSearch={setTyped}
      searchPlaceholder="Search or scan a serial number"
      error={lookup.isError ? { error: lookup.error, retry: () => void lookup.refetch() } : null}
      empty={
        text === ""
          ? { title: "Find a serial number", text: "Type or scan a serial number, a product or a customer." }
          : lookup.isSuccess && rows.length === 0
            ? { title: "No serial number matches" }
            : null
      }
    >
      <DataTable
        label="Serial numbers"
        rows={rows}
        columns={columns}
        rowKey={(r) => r.id}
        onOpen={canOpen ? (r) => void navigate({ to: `/serials/${encodeURIComponent(r.id)}` }) : undefined}
        key={text}
        onEndReached={() => {
          if (more && limit < LOOKUP_MOST) setGrown({ text, limit: Math.min(limit + LOOKUP_STEP, LOOKUP_MOST) });
        }}
        loadingMore={lookup.isPlaceholderData && limit > LOOKUP_STEP}
      />
    </ListFrame>
  );
}
