// The label templates of this PC: a named design to take again, saved, renamed, deleted
// and made default at once (the default's design is the one the page opens with).
import { useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import type { LabelDesign, LabelSettings } from "./queries";

export const MAX_TEMPLATES = 20;
const NAME_MAX = 40;

type Template = LabelSettings["templates"][number];

function newId(taken: Template[]): string {
  for (;;) {
    const id = `t${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
    if (!taken.some((t) => t.id === id)) return id;
  }
}

export function LabelTemplates(p: {
  settings: LabelSettings;
  design: LabelDesign;
  onApply: (design: LabelDesign) => void;
  store: (next: LabelSettings) => Promise<unknown>;
}) {
  const { settings } = p;
  const [chosen, setChosen] = useState<string>(settings.defaultTemplate ?? "");
  const [naming, setNaming] = useState<{ mode: "new" | "rename"; name: string; error: string | null } | null>(null);
  const [deleting, setDeleting] = useState(false);
  const current = settings.templates.find((t) => t.id === chosen) ?? null;

  const keep = (next: LabelSettings) => p.store(next).catch((e) => toasts.error(errorText(e)));

  const saveName = async () => {
    if (!naming) return;
    const name = naming.name.trim();
    if (name === "") return setNaming({ ...naming, error: "Enter a name for the template." });
    if (naming.mode === "new") {
      const id = newId(settings.templates);
      await keep({ ...settings, design: p.design, templates: [...settings.templates, { id, name, design: p.design }] });
      setChosen(id);
    } else if (current) {
      await keep({ ...settings, design: p.design, templates: settings.templates.map((t) => (t.id === current.id ? { ...t, name } : t)) });
    }
    setNaming(null);
  };

  const isDefault = current !== null && settings.defaultTemplate === current.id;
  return (
    <div role="group" aria-label="Templates" className="flex flex-col gap-2">
      <SelectField
        label="Template"
        value={chosen}
        onChange={(id) => {
          setChosen(id);
          const t = settings.templates.find((x) => x.id === id);
          if (t) p.onApply(t.design);
        }}
        options={[
          { value: "", label: settings.templates.length ? "Choose a template" : "No templates yet" },
          ...settings.templates.map((t) => ({ value: t.id, label: t.id === settings.defaultTemplate ? `${t.name} (default)` : t.name })),
        ]}
      />
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className="btn btn-sm"
          onClick={() =>
            settings.templates.length >= MAX_TEMPLATES
              ? toasts.error(`At most ${MAX_TEMPLATES} templates can be kept. Delete one first.`)
              : setNaming({ mode: "new", name: "", error: null })
          }
        >
          Save as template
        </button>
        <button type="button" className="btn btn-sm" disabled={!current} onClick={() => current && setNaming({ mode: "rename", name: current.name, error: null })}>
          Rename
        </button>
        <button type="button" className="btn btn-sm" disabled={!current} onClick={() => setDeleting(true)}>
          Delete
        </button>
        <button
          type="button"
          className="btn btn-sm"
          disabled={!current}
          onClick={() => current && void keep({ ...settings, design: p.design, defaultTemplate: isDefault ? null : current.id })}
        >
          {isDefault ? "No default" : "Make default"}
        </button>
      </div>

      <Dialog
        open={naming !== null}
        title={naming?.mode === "rename" ? "Rename template" : "Save as template"}
        onClose={() => setNaming(null)}
        footer={
          <>
            <button type="button" className="btn" onClick={() => setNaming(null)}>
              Cancel
            </button>
            <button type="button" className="btn-primary" onClick={() => void saveName()}>
              Save
            </button>
          </>
        }
      >
        <TextField
          label="Template name"
          maxLength={NAME_MAX}
          autoFocus
          value={naming?.name ?? ""}
          error={naming?.error ?? null}
          onChange={(name) => naming && setNaming({ ...naming, name, error: null })}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void saveName();
            }
          }}
        />
      </Dialog>
      <ConfirmDialog
        open={deleting}
        kind="delete"
        title="Delete template"
        text={`Delete the template "${current?.name ?? ""}"? Labels already printed are not changed.`}
        confirmLabel="Delete"
        onCancel={() => setDeleting(false)}
        onConfirm={async () => {
          setDeleting(false);
          if (!current) return;
          await keep({
            ...settings,
            design: p.design,
            templates: settings.templates.filter((t) => t.id !== current.id),
            defaultTemplate: isDefault ? null : settings.defaultTemplate,
          });
          setChosen("");
        }}
      />
    </div>
  );
}
