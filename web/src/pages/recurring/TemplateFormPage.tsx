// /invoices/recurring/new and /:id/edit: the invoice editor hosted for a template. Saving
// keeps the invoice as the template; a new template goes on to its schedule.
import { useNavigate, useParams } from "@tanstack/react-router";
import { useRef } from "react";
import { errorText } from "../../strings/messages";
import { toasts } from "../../shell/toasts";
import { DocumentEditor, type HostedEditor } from "../documents/public";
import { describeSchedule } from "./scheduleRules";
import { useRecurringLoad, useRecurringSchedule, useSaveTemplate, type TemplateView } from "./queries";

const TITLE = "Recurring Invoice Form";

export default function TemplateFormPage() {
  const { id = null } = useParams({ strict: false }) as { id?: string | null };
  const navigate = useNavigate();
  const load = useRecurringLoad(id);
  const schedule = useRecurringSchedule(id);
  const save = useSaveTemplate();
  // The editor keeps the view it started from while the data refreshes around it.
  const started = useRef<{ id: string | null; view: TemplateView } | null>(null);

  if (load.isError) {
    return (
      <section aria-label={TITLE} className="p-4">
        <h2 className="mb-2 text-lg font-semibold">{TITLE}</h2>
        <p role="alert">{errorText(load.error)}</p>
      </section>
    );
  }
  if (started.current?.id !== id) {
    if (!load.data || load.isPlaceholderData || load.isFetching) return null;
    started.current = { id, view: load.data };
  }
  const view = started.current.view;

  const hosted: HostedEditor = {
    recurring: true,
    async onSave(state) {
      const { type: _type, ...input } = state.model.toInput();
      const saved = await save.mutateAsync({ id, input });
      toasts.success("Recurring invoice saved");
      if (saved.created) {
        void navigate({ to: `/invoices/recurring/${encodeURIComponent(saved.id)}/schedule`, replace: true });
      } else {
        void navigate({ to: "/invoices/recurring", replace: true });
      }
      return true;
    },
  };

  const described = id && schedule.data ? describeSchedule(schedule.data.schedule) : null;
  return (
    <section aria-label={TITLE} className="flex h-full flex-col">
      <header className="flex items-baseline gap-3 border-b border-line px-4 py-2">
        <h2 className="sr-only">{TITLE}</h2>
        <p className="text-sm text-muted">{described ?? "Choose the schedule after saving the invoice."}</p>
      </header>
      <div className="min-h-0 flex-1">
        <DocumentEditor key={id ?? "new"} view={view} hosted={hosted} />
      </div>
    </section>
  );
}
