// A page for the benchmark only: the list kit's table over 100,000 rows, with sortable,
// end-aligned and growing columns as list screens have them.
import { createRoot } from "react-dom/client";
import "../../web/src/shell/styles.css";
import { DataTable, type Column } from "../../web/src/shell/kit/DataTable";
import { formatMoney } from "../../web/src/data/money";

interface Row {
  id: string;
  number: string;
  party: string;
  date: string;
  total: number;
}

const ROWS: Row[] = Array.from({ length: 100_000 }, (_, i) => ({
  id: String(i),
  number: `INV-${String(i + 1).padStart(6, "0")}`,
  party: `Client ${(i * 7919) % 5000}`,
  date: `2026-${String((i % 12) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`,
  total: (i * 104729) % 10_000_000,
}));

const COLUMNS: Column<Row>[] = [
  { id: "number", header: "Number", text: (r) => r.number, sortable: true, width: 120 },
  { id: "party", header: "Client", text: (r) => r.party, sortable: true, grow: true },
  { id: "date", header: "Date", text: (r) => r.date, sortable: true },
  { id: "total", header: "Total", text: (r) => formatMoney(r.total), sortValue: (r) => r.total, align: "end", sortable: true },
];

function Harness() {
  return (
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <DataTable label="Invoices" rows={ROWS} columns={COLUMNS} rowKey={(r) => r.id} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);
