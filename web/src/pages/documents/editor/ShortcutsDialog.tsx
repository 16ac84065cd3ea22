// The editor's keyboard shortcuts, opened by F1, "?" or the Shortcuts button.
import { Dialog } from "../../../shell/kit/Dialog";
import { shortcutSections } from "./editorPageRules";
import type { EditorConfig } from "./editorSession";

export function ShortcutsDialog(p: { open: boolean; config: EditorConfig; hosted: boolean; issued: boolean; onClose: () => void }) {
  const sections = shortcutSections(p.config, p.hosted, p.issued);
  return (
    <Dialog open={p.open} title="Keyboard shortcuts" onClose={p.onClose}>
      {sections.map(([name, keys]) => (
        <section key={name} aria-label={name} className="mb-3">
          <h3 className="mb-1 font-semibold">{name}</h3>
          <dl className="grid grid-cols-[10rem_1fr] gap-x-3 gap-y-1 text-sm">
            {keys.map(([key, what]) => (
              <div key={key} className="contents">
                <dt>
                  <kbd>{key}</kbd>
                </dt>
                <dd>{what}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </Dialog>
  );
}
