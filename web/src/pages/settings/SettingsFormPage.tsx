// The frame of a settings form: the form page with its save, over a form of
// useSettingsForm, drawn once the settings are read.
import type { ReactNode } from "react";
import { FormPage } from "../../shell/kit/FormPage";
import type { useSettingsForm } from "./useSettingsForm";

export function SettingsFormPage(p: { title: string; form: ReturnType<typeof useSettingsForm>; children: ReactNode }) {
  if (!p.form.loaded) return null;
  return (
    <FormPage title={p.title} titleHidden dirty={p.form.dirty} onSave={p.form.save} onFieldError={p.form.onFieldError}>
      <div className="flex max-w-2xl flex-col gap-1">{p.children}</div>
    </FormPage>
  );
}

// A grey box that ends a page with what it should know.
export function NoteBox({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <aside className="mt-4 rounded-md bg-field-off p-3 text-sm text-muted">
      {title && <p className="mb-1 font-semibold">{title}</p>}
      {children}
    </aside>
  );
}
