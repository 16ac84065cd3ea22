// The rows of a form: a labelled row with its field and, under it, the field's refusal or
// else its hint; and a section with a title.
import type { ReactNode } from "react";

export function FormRow(p: { label: string; htmlFor?: string; hint?: string; error?: string | null; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[12rem_1fr] items-start gap-3 py-2">
      <label htmlFor={p.htmlFor} className="pt-1.5 text-sm font-medium">
        {p.label}
      </label>
      <div className="flex flex-col gap-1">
        {p.children}
        {p.error ? (
          <p role="alert" className="text-sm text-red-700">
            {p.error}
          </p>
        ) : (
          p.hint && <p className="text-sm text-muted">{p.hint}</p>
        )}
      </div>
    </div>
  );
}

export function FormSection(p: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section aria-label={p.title} className="border-b border-line py-3">
      <header className="mb-1 flex items-center justify-between">
        <h3 className="font-semibold">{p.title}</h3>
        {p.aside}
      </header>
      {p.children}
    </section>
  );
}
