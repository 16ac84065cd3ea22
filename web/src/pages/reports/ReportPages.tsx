// The report screens built so far, each the report frame with its own controls, by id.
import type { ComponentType } from "react";
import { useState } from "react";
import { SearchField } from "../../shell/kit/TextField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { useDebouncedText } from "../../shell/kit/listState";
import { useShopSettings } from "../../shell/queries";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { ReportFrame } from "./ReportFrame";
import { useReportPrefSave, useReportPrefs, type ReportRow } from "./queries";

function LedgerPage() {
  const access = useAccess();
  const [kind, setKind] = useState<"client" | "supplier">("client");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const base = kind === "supplier" ? "/suppliers" : "/clients";
  const linkRule = (row: ReportRow) => (row.ref ? { to: `${base}/${encodeURIComponent(row.ref)}` } : null);
  return (
    <ReportFrame
      id={5001}
      time={false}
      extra={{ kind, search: search.trim() }}
      linkRule={linkRule}
      controls={
        <>
          {access.can("purchases.manage") && (
            <SegmentedChoice
              label="Ledger of"
              value={kind}
              options={[
                { value: "client", label: "Clients" },
                { value: "supplier", label: "Suppliers" },
              ]}
              onChange={(v) => setKind(v as "client" | "supplier")}
            />
          )}
          <SearchField className="w-56" label="Search" placeholder="Search" value={typed} onChange={setTyped} />
        </>
      }
    />
  );
}

function TopFivePage({ id }: { id: number }) {
  const [all, setAll] = useState(false);
  return (
    <ReportFrame
      id={id}
      extra={all ? { all: "1" } : {}}
      controls={
        <button type="button" className="btn" aria-pressed={all} onClick={() => setAll((a) => !a)}>
          {all ? "Show Top 5" : "Show All"}
        </button>
      }
    />
  );
}

function SalesCategoryPage() {
  const settings = useShopSettings();
  if (settings.data && settings.data.clientCategories !== true) {
    return (
      <p className="p-4">
        Sales by Category needs client categories. Turn on Client Categorization in Settings to use this report.
      </p>
    );
  }
  return <TopFivePage id={5028} />;
}

function HistoryPage() {
  const [by, setBy] = useState<"month" | "week">("month");
  return (
    <ReportFrame
      id={5006}
      extra={{ by }}
      controls={
        <SegmentedChoice
          label="Periods"
          value={by}
          options={[
            { value: "month", label: "Monthly" },
            { value: "week", label: "Weekly" },
          ]}
          onChange={(v) => setBy(v as "month" | "week")}
        />
      }
    />
  );
}

const DAY_CHOICES = [30, 60, 90, 120, 180, 365];

function InactivePage() {
  const [tab, setTab] = useState<"inactive" | "winBack">("inactive");
  const prefs = useReportPrefs(5034);
  const save = useReportPrefSave();
  const saved = typeof prefs.data?.days === "number" ? (prefs.data.days as number) : 90;
  const choices = DAY_CHOICES.includes(saved) ? DAY_CHOICES : [...DAY_CHOICES, saved].sort((a, b) => a - b);
  return (
    <ReportFrame
      id={5034}
      time={false}
      extra={{ tab, days: String(saved) }}
      tabs={
        <div className="px-2 pt-2">
          <SegmentedChoice
            label="List"
            value={tab}
            options={[
              { value: "inactive", label: "Inactive Customers" },
              { value: "winBack", label: "Win Back List" },
            ]}
            onChange={(v) => setTab(v as "inactive" | "winBack")}
          />
        </div>
      }
      controls={
        <div className="w-36">
          <SelectField
            label="No purchase in"
            value={String(saved)}
            options={choices.map((d) => ({ value: String(d), label: `${d} days` }))}
            onChange={(v) =>
              void save.mutateAsync({ id: 5034, patch: { days: Number(v) } }).catch((e: unknown) => toasts.error(errorText(e)))
            }
          />
        </div>
      }
    />
  );
}

export const REPORT_PAGES: Record<string, ComponentType> = {
  "/reports/ledger": LedgerPage,
  "/reports/sales-payment": () => <ReportFrame id={5002} side="sales" dialog urlRange />,
  "/reports/purchase-payment": () => <ReportFrame id={5009} side="purchase" dialog urlRange />,
  "/reports/sales-clients": () => <TopFivePage id={5004} />,
  "/reports/sales-products": () => <TopFivePage id={5005} />,
  "/reports/sales-category": SalesCategoryPage,
  "/reports/history": HistoryPage,
  "/reports/detailed-sales": () => <ReportFrame id={5008} side="sales" />,
  "/reports/detailed-purchase": () => <ReportFrame id={5021} side="purchase" />,
  "/reports/aging": () => <ReportFrame id={5007} time={false} />,
  "/reports/collections": () => <ReportFrame id={5030} time={false} />,
  "/reports/inactive-customers": InactivePage,
};
