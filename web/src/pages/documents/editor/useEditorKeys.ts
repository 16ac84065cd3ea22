// The editor page's keys: the Form view only, no held key, nothing while a dialog is open.
import { isDialogOpen } from "../../../shell/shortcuts";
import { useAppKey } from "../../../shell/useShortcut";
import { EDITOR_FIELDS, focusField, type EditorConfig, type EditorFigures, type EditorSession } from "./editorSession";

export function useEditorKeys(p: {
  config: EditorConfig;
  isHosted: boolean;
  figures: EditorFigures;
  session: EditorSession;
  preview: boolean;
  // Ctrl+P: print, unless a save runs or printing waits for the payment.
  print(): void;
  openShortcuts(): void;
}) {
  const { config, isHosted, figures, session, preview } = p;
  const pageKey = (action: () => void) => (e: KeyboardEvent) => {
    if (e.repeat || preview || isDialogOpen()) return;
    action();
  };
  const withPayments = config.payments && !isHosted;
  useAppKey(
    "F2",
    pageKey(() => {
      const row = document.activeElement?.closest?.("[data-line-row]");
      if (!row) focusField(EDITOR_FIELDS.item);
    }),
    { inFields: true },
  );
  useAppKey(
    "F3",
    pageKey(() => {
      session.setPage({ customer: true });
      setTimeout(() => focusField(EDITOR_FIELDS.party), 0);
    }),
    { inFields: true },
  );
  useAppKey("F4", pageKey(() => focusField(EDITOR_FIELDS.discount)), { inFields: true, enabled: !config.goodsOnly });
  useAppKey(
    "F6",
    pageKey(() => {
      const box = document.getElementById(EDITOR_FIELDS.payments) as HTMLInputElement | null;
      box?.focus();
      box?.select?.();
    }),
    { inFields: true, enabled: withPayments },
  );
  useAppKey(
    "F9",
    pageKey(() => session.setPage({ payDraft: (figures.balance / 100).toFixed(2), payBad: false })),
    { inFields: true, enabled: withPayments && figures.balance > 0 },
  );
  useAppKey("Ctrl+P", pageKey(p.print), { inFields: true, enabled: !isHosted });
  const openShortcuts = pageKey(p.openShortcuts);
  useAppKey("F1", openShortcuts, { inFields: true });
  // A question mark typed into a field is text, not a key of the page.
  useAppKey("Shift+?", openShortcuts);
  useAppKey("?", openShortcuts);
}
