// /invoices/recurring/:id/schedule: when a template makes its invoices. Weekly on a weekday
// or monthly on a date, from one of the coming dates, until an end date or for a number of
// invoices. Saving the first time activates the template; the due runs are queued.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { todayIso } from "../../data/dates";
import { DomainError } from "../../data/domainError";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { DigitsField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useRecurringSchedule, useSaveSchedule, type Schedule } from "./queries";
import {
  countProblem,
  DEFAULT_COUNT,
  dayOptions,
  describeSchedule,
  MOST_INVOICES,
  startChoices,
  withDay,
  withUnit,
  type Unit,
} from "./scheduleRules";

const TITLE = "Recurring Invoice Setting";

function ScheduleForm({ id, stored, status, partyName }: { id: string; stored: Schedule; status: string; partyName: string }) {
  const navigate = useNavigate();
  const save = useSaveSchedule();
  const today = todayIso();
  const [schedule, setSchedule] = useState<Schedule>(stored);
  const [endKind, setEndKind] = useState<"date" | "count">(stored.end.kind);
  const [endDate, setEndDate] = useState<string | null>(stored.end.kind === "date" ? stored.end.date : null);
  const [countText, setCountText] = useState(String(stored.end.kind === "count" ? stored.end.count : DEFAULT_COUNT));
  const [problem, setProblem] = useState<{ field: "end" | "day" | "start"; text: string } | null>(null);

  const count = countText === "" ? null : Number(countText);
  const countIssue = endKind === "count" ? countProblem(count) : null;
  const setCount = (n: number) => setCountText(String(Math.max(1, Math.min(n, MOST_INVOICES))));
  const end = endKind === "date" ? { kind: "date" as const, date: endDate ?? "" } : { kind: "count" as const, count: count ?? 0 };
  const current: Schedule = { ...schedule, end };
  const dirty = JSON.stringify(current) !== JSON.stringify(stored);

  async function onSave() {
    setProblem(null);
    if (endKind === "count" && countIssue) {
      setProblem({ field: "end", text: countIssue });
      return;
    }
    try {
      await save.mutateAsync({ id, schedule: current, activate: status === "stopped" });
      toasts.success("Schedule saved");
      void navigate({ to: "/invoices/recurring", replace: true });
    } catch (failure) {
      const code = failure instanceof DomainError ? failure.code : "";
      const field = code === "recurring.day_invalid" ? "day" : code.startsWith("date.") ? "start" : "end";
      setProblem({ field, text: errorText(failure) });
    }
  }

  return (
    <FormPage title={TITLE} dirty={dirty} saving={save.isPending} onSave={onSave}>
      <div className="flex max-w-xl flex-col gap-4">
        <p className="text-sm text-muted">
          {partyName} · {endKind === "count" && countIssue ? describeSchedule({ ...current, end: stored.end }) : describeSchedule(current)}
        </p>
        <SegmentedChoice
          label="Repeat"
          options={[
            { value: "week", label: "Weekly" },
            { value: "month", label: "Monthly" },
          ]}
          value={schedule.unit}
          onChange={(unit) => setSchedule(withUnit(schedule, unit as Unit, today))}
        />
        <SelectField
          label={schedule.unit === "week" ? "Day of the week" : "Date of the month"}
          value={String(schedule.day)}
          options={dayOptions(schedule.unit)}
          onChange={(day) => setSchedule(withDay(schedule, Number(day), today))}
          error={problem?.field === "day" ? problem.text : null}
        />
        <SelectField
          label={schedule.unit === "week" ? "Starting date" : "Starting month"}
          value={schedule.start}
          options={startChoices(schedule, today).map((d) => ({ value: d, label: formatDateText(d) }))}
          onChange={(start) => setSchedule({ ...schedule, start })}
          error={problem?.field === "start" ? problem.text : null}
        />
        <SegmentedChoice
          label="Ends"
          options={[
            { value: "date", label: "End Date" },
            { value: "count", label: "After" },
          ]}
          value={endKind}
          onChange={(kind) => setEndKind(kind as "date" | "count")}
        />
        {endKind === "date" ? (
          <DateField
            label="End Date"
            value={endDate}
            min={schedule.start}
            onChange={setEndDate}
            error={problem?.field === "end" ? problem.text : null}
          />
        ) : (
          <div className="flex items-end gap-2">
            <button type="button" className="btn" aria-label="Fewer invoices" onClick={() => setCount((count ?? 1) - 1)}>
              −
            </button>
            <DigitsField
              label="Number of invoices"
              value={countText}
              maxLength={4}
              onChange={setCountText}
              error={countIssue ?? (problem?.field === "end" ? problem.text : null)}
            />
            <button type="button" className="btn" aria-label="More invoices" onClick={() => setCount((count ?? 0) + 1)}>
              +
            </button>
            <span className="pb-2 text-sm text-muted">invoices</span>
          </div>
        )}
      </div>
    </FormPage>
  );
}

export default function SchedulePage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const query = useRecurringSchedule(id);
  if (query.isError) {
    return (
      <section aria-label={TITLE} className="p-4">
        <LoadError error={query.error} onRetry={() => void query.refetch()} />
      </section>
    );
  }
  if (!query.data) return null;
  return (
    <section aria-label={TITLE} className="h-full">
      <ScheduleForm key={id} id={id} stored={query.data.schedule} status={query.data.status} partyName={query.data.partyName} />
    </section>
  );
}
