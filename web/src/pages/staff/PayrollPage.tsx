// /payroll: the Today tab (each worker's attendance of a day, marked by buttons or keys, with
// overtime), the Workers tab and the Pay tab (who is to be paid and who was paid, period by
// period).
import { useNavigate } from "@tanstack/react-router";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { todayIso } from "../../data/dates";
import { addDays } from "../../data/timeRange";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { EmptyBox, LoadError, StatusChip } from "../../shell/kit/listPieces";
import { useAddressChoice } from "../../shell/kit/listState";
import { errorText } from "../../strings/messages";
import { PayrollDaysDialog } from "./PayrollDaysDialog";
import { PayWorkerDialog } from "./PayWorkerDialog";
import {
  backLabel,
  dayTotals,
  isOffDay,
  payAmount,
  payStatus,
  payTotals,
  periodText,
  STATUS_BUTTONS,
  statusForKey,
  type DayStatus,
} from "./payrollRules";
import {
  usePayrollDay,
  usePayrollMark,
  usePayrollPay,
  usePayrollWorkers,
  type PayRow,
  type PayrollDayRow,
  type Worker,
} from "./queries";
import { WorkerFormDialog } from "./WorkerFormDialog";

type Tab = "today" | "workers" | "pay";
const TABS: { id: Tab; label: string }[] = [
  { id: "today", label: "Today" },
  { id: "workers", label: "Workers" },
  { id: "pay", label: "Pay" },
];

function DayRow(p: {
  row: PayrollDayRow;
  on: string;
  onFailure: (text: string | null) => void;
  onMove: (step: number) => void;
  rowRef: (el: HTMLDivElement | null) => void;
}) {
  const mark = usePayrollMark();
  const { row } = p;
  // The overtime as typed, and the last text known saved: the worker's, or the one this
  // field saved before the worker's answer came back. A refused save puts that back. A new
  // text from the worker replaces the field's only while nothing else is typed in it: the
  // day read again after a save may come back while the next hours are being typed.
  const [ot, setOt] = useState(row.otText);
  const [saved, setSaved] = useState(row.otText);
  const [shownOt, setShownOt] = useState(row.otText);
  if (shownOt !== row.otText) {
    setShownOt(row.otText);
    setSaved(row.otText);
    if (ot.trim() === saved || ot.trim() === shownOt) setOt(row.otText);
  }
  const send = async (status: DayStatus, otText?: string) => {
    p.onFailure(null);
    try {
      await mark.mutateAsync({ workerId: row.workerId, on: p.on, status, ...(otText === undefined ? {} : { otText }) });
      return true;
    } catch (e) {
      p.onFailure(errorText(e));
      return false;
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      p.onMove(e.key === "ArrowDown" ? 1 : -1);
      return;
    }
    const status = statusForKey(e, row);
    if (status) {
      e.preventDefault();
      void send(status);
    }
  };
  return (
    <div
      ref={p.rowRef}
      role="row"
      tabIndex={0}
      aria-label={row.name}
      onKeyDown={onKeyDown}
      className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2 focus:bg-accent/10 focus:outline-none"
    >
      <span role="cell" className="min-w-40 flex-1 truncate font-medium">
        {row.name}
      </span>
      <span role="cell" className="flex gap-1" aria-label={`Status of ${row.name}`}>
        {STATUS_BUTTONS.map((b) => (
          <button
            key={b.status}
            type="button"
            aria-pressed={row.status === b.status}
            aria-label={`${b.label}: ${row.name}`}
            title={b.label}
            className={`w-9 ${row.status === b.status ? "btn-primary" : "btn"}`}
            tabIndex={-1}
            onClick={() => void send(b.status)}
          >
            {b.key.toUpperCase()}
          </button>
        ))}
      </span>
      {row.otOn && (
        <label role="cell" className="flex items-center gap-1 text-sm">
          OT hrs
          <input
            className="input w-16 text-end"
            inputMode="decimal"
            aria-label={`OT hrs: ${row.name}`}
            value={ot}
            maxLength={5}
            onChange={(e) => setOt(e.target.value)}
            onBlur={() => {
              const typed = ot.trim();
              if (typed === saved) return;
              void send(row.status, typed).then((ok) => (ok ? setSaved(typed) : setOt(saved)));
            }}
          />
        </label>
      )}
    </div>
  );
}

function TodayTab({ onAddWorker, anyWorker }: { onAddWorker: () => void; anyWorker: boolean }) {
  const [on, setOn] = useState(todayIso());
  const [daysOpen, setDaysOpen] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const day = usePayrollDay(on);
  const rowRefs = useRef<(HTMLDivElement | null)[]>([]);
  if (day.isError) return <LoadError error={day.error} onRetry={() => void day.refetch()} />;
  const rows = day.data?.rows ?? [];
  const holiday = day.data ? isOffDay(on, day.data.offWeekdays, day.data.holidays) : false;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-wrap items-center gap-2 px-4 py-2">
        <button type="button" className="btn px-1.5" aria-label="Previous day" onClick={() => setOn(addDays(on, -1))}>
          <ChevronLeft aria-hidden className="size-4" />
        </button>
        <span className="min-w-28 text-center font-semibold" aria-live="polite">
          {formatDateText(on)}
        </span>
        <button type="button" className="btn px-1.5" aria-label="Next day" onClick={() => setOn(addDays(on, 1))}>
          <ChevronRight aria-hidden className="size-4" />
        </button>
        {on !== todayIso() && (
          <button type="button" className="btn" onClick={() => setOn(todayIso())}>
            Today
          </button>
        )}
        <button type="button" className="btn ml-auto" onClick={() => setDaysOpen(true)}>
          Off days and holidays
        </button>
      </div>
      {failure && (
        <p role="alert" className="mx-4 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      {!anyWorker ? (
        <div className="flex flex-col items-center gap-2 p-6">
          <EmptyBox title="You haven't added any workers till now." />
          <button type="button" className="btn-primary" onClick={onAddWorker}>
            Add Worker
          </button>
        </div>
      ) : !day.data ? null : holiday ? (
        <EmptyBox title="Holiday" text="An off day or a holiday: nobody is present or absent." />
      ) : rows.length === 0 ? (
        <EmptyBox title="None of your workers worked here on this day." />
      ) : (
        <>
          <p className="px-4 pb-2 text-sm">{dayTotals(rows)}</p>
          <div role="table" aria-label="Attendance" className="min-h-0 flex-1 overflow-auto">
            {rows.map((row, i) => (
              <DayRow
                key={`${on}:${row.workerId}`}
                row={row}
                on={on}
                onFailure={setFailure}
                rowRef={(el) => (rowRefs.current[i] = el)}
                onMove={(step) => rowRefs.current[i + step]?.focus()}
              />
            ))}
          </div>
        </>
      )}
      <PayrollDaysDialog
        open={daysOpen}
        offWeekdays={day.data?.offWeekdays ?? []}
        holidays={day.data?.holidays ?? []}
        onClose={() => setDaysOpen(false)}
      />
    </div>
  );
}

function WorkersTab({ workers, onAddWorker }: { workers: Worker[]; onAddWorker: () => void }) {
  const navigate = useNavigate();
  const columns: Column<Worker>[] = [
    { id: "name", header: "Name", grow: true, text: (w) => w.name },
    { id: "phone", header: "Phone", text: (w) => w.phone ?? "" },
    { id: "pay", header: "Pay", width: 300, text: (w) => w.payText },
    {
      id: "state",
      header: "",
      width: 100,
      text: (w) => (w.archivedAt === null ? "" : "Archived"),
      cell: (w) => (w.archivedAt === null ? null : <StatusChip tone="neutral" label="Archived" />),
    },
  ];
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex px-4 py-2">
        <button type="button" className="btn-primary ml-auto" onClick={onAddWorker}>
          Add Worker
        </button>
      </div>
      <DataTable
        label="Workers"
        rows={workers}
        columns={columns}
        rowKey={(w) => w.id}
        onOpen={(w) => void navigate({ to: `/payroll/${encodeURIComponent(w.id)}` })}
        empty={<EmptyBox title="You haven't added any workers till now." />}
      />
    </div>
  );
}

function PayTab() {
  const navigate = useNavigate();
  const [back, setBack] = useState(0);
  const [paying, setPaying] = useState<PayRow | null>(null);
  const pay = usePayrollPay(todayIso(), back);
  if (pay.isError) return <LoadError error={pay.error} onRetry={() => void pay.refetch()} />;
  const rows = pay.data ?? [];
  const totals = payTotals(rows);
  const columns: Column<PayRow>[] = [
    { id: "name", header: "Worker", grow: true, text: (r) => r.worker.name },
    { id: "period", header: "Period", width: 230, text: (r) => periodText(r.period, formatDateText) },
    { id: "amount", header: "Amount", align: "end", text: (r) => formatScreenMoney(payAmount(r)) },
    {
      id: "status",
      header: "Status",
      width: 140,
      text: (r) => ({ paid: "Paid", twice: "Paid twice", pay: "Pay" })[payStatus(r)],
      cell: (r) => {
        const status = payStatus(r);
        if (status === "paid") return <StatusChip tone="success" label="Paid" />;
        if (status === "twice")
          return (
            <span title={`${r.worker.name}, paid twice. Open a payslip and void one of the pays.`}>
              <StatusChip tone="danger" label="Paid twice" />
            </span>
          );
        return (
          <button
            type="button"
            className="btn-primary px-2 py-0.5"
            aria-label={`Pay ${r.worker.name}`}
            onClick={(e) => {
              e.stopPropagation();
              setPaying(r);
            }}
          >
            Pay
          </button>
        );
      },
    },
  ];
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-wrap items-center gap-2 px-4 py-2">
        <button type="button" className="btn px-1.5" aria-label="Earlier period" onClick={() => setBack(back + 1)}>
          <ChevronLeft aria-hidden className="size-4" />
        </button>
        <span className="min-w-28 text-center font-semibold">{backLabel(back)}</span>
        <button
          type="button"
          className="btn px-1.5"
          aria-label="Later period"
          disabled={back === 0}
          onClick={() => setBack(Math.max(0, back - 1))}
        >
          <ChevronRight aria-hidden className="size-4" />
        </button>
        <span className="ml-auto text-sm">{`To pay ${formatScreenMoney(totals.toPay)}, paid ${formatScreenMoney(totals.paid)}`}</span>
      </div>
      <DataTable
        label="Pay"
        rows={rows}
        columns={columns}
        rowKey={(r) => r.worker.id}
        onOpen={(r) =>
          void navigate({
            to: r.run
              ? `/payroll/payslip/${encodeURIComponent(r.run.id)}`
              : `/payroll/${encodeURIComponent(r.worker.id)}`,
          })
        }
        empty={<EmptyBox title="Nobody to pay for this period." />}
      />
      <PayWorkerDialog worker={paying?.worker ?? null} period={paying?.period ?? null} onClose={() => setPaying(null)} />
    </div>
  );
}

export default function PayrollPage() {
  const [tab, setTab] = useAddressChoice<Tab>("tab", ["today", "workers", "pay"], "today");
  const [adding, setAdding] = useState(false);
  const workers = usePayrollWorkers();
  if (workers.isError) return <LoadError error={workers.error} onRetry={() => void workers.refetch()} />;
  const list = workers.data ?? [];
  return (
    <section aria-label="Payroll" className="flex h-full min-h-0 flex-col">
      <div role="tablist" aria-label="Payroll" className="flex gap-1 border-b border-line px-2">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`px-3 py-1.5 ${tab === t.id ? "border-b-2 border-accent font-semibold" : ""}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TABS.find((t) => t.id === tab)!.label} className="flex min-h-0 flex-1 flex-col">
        {tab === "today" && workers.data && <TodayTab anyWorker={list.length > 0} onAddWorker={() => setAdding(true)} />}
        {tab === "workers" && <WorkersTab workers={list} onAddWorker={() => setAdding(true)} />}
        {tab === "pay" && <PayTab />}
      </div>
      <WorkerFormDialog open={adding} id={null} onClose={() => setAdding(false)} />
    </section>
  );
}
