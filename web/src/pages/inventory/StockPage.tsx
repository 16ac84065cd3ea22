// /inventory: every inventory product's stock and value as of a date, each expandable to
// its movements (Ctrl+E for all), recalculated on request, exported, with the valuation
// method for those who manage settings and links to the products the list leaves out.
import { Link } from "@tanstack/react-router";
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { useAccess } from "../../shell/StaffSession";
import { DataTable } from "../../shell/kit/DataTable";
import { DateField } from "../../shell/kit/DateField";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { ListFrame } from "../../shell/kit/ListFrame";
import { useDebouncedText } from "../../shell/kit/listState";
import { useAppKey } from "../../shell/useShortcut";
import { useInventoryExport, useInventoryStatus } from "./queries";
import { stockColumns, stockListRows, stockRowKey, toggled } from "./stockRows";
import { ValuationMethodDialog } from "./ValuationMethodDialog";

export default function StockPage() {
  const access = useAccess();
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [asOf, setAsOf] = useState<string | null>(null);
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [valuation, setValuation] = useState(false);
  const status = useInventoryStatus({ search: search.trim(), asOf, open: [...open].sort() });
  const exportFiles = useInventoryExport();
  const data = status.data;

  useAppKey("Ctrl+E", () => {
    if (!data) return;
    setOpen(open.size > 0 ? new Set() : new Set(data.rows.map((r) => r.productId)));
  });

  const rows = data ? stockListRows(data.rows, open, data.history) : [];
  const counts = data?.counts;
  return (
    <section aria-label="Stock" className="flex h-full flex-col">
      <ListFrame
        title="Stock"
        search={typed}
        onSearch={setTyped}
        searchPlaceholder="Search products"
        timeFilter={
          <div className="w-44">
            <DateField label="As of" value={asOf} clearable onChange={setAsOf} />
          </div>
        }
        toolbarEnd={
          <>
            <button type="button" className="btn inline-flex items-center gap-1" onClick={() => void status.refetch()}>
              <RefreshCw aria-hidden className="size-4" />
              Recalculate
            </button>
            {access.can("settings.manage") && (
              <button type="button" className="btn" onClick={() => setValuation(true)}>
                Valuation method
              </button>
            )}
            <ExportMenu disabled={!data} onExport={(kind) => exportFiles({ doc: "status", search: search.trim(), asOf }, kind)} />
          </>
        }
        totals={data ? [["Stock value", formatScreenMoney(data.total)]] : []}
        error={status.isError ? { error: status.error, retry: () => void status.refetch() } : null}
        empty={
          status.isSuccess && data!.rows.length === 0
            ? search.trim() !== ""
              ? { title: "No products match" }
              : { title: "No products track stock yet" }
            : null
        }
      >
        <DataTable
          label="Stock"
          rows={rows}
          columns={stockColumns((id) => setOpen((o) => toggled(o, id)))}
          rowKey={stockRowKey}
          onOpen={(r) => r.type === "product" && setOpen((o) => toggled(o, r.row.productId))}
        />
      </ListFrame>
      {counts && (counts.disabled > 0 || counts.archived > 0) && (
        <p className="flex gap-4 border-t border-line px-3 py-2 text-muted">
          {counts.disabled > 0 && <Link to="/products">{counts.disabled} products do not track stock</Link>}
          {counts.archived > 0 && <Link to="/products">{counts.archived} archived products track stock</Link>}
        </p>
      )}
      <ValuationMethodDialog open={valuation} onClose={() => setValuation(false)} />
    </section>
  );
}
