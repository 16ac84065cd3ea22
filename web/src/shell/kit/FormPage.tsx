// The form page frame: saves with Ctrl+S, one save at a time; holds navigation and the
// update while there are unsaved changes and asks before leaving; shows a failed save's text above
// the content, or under its field when the key belongs to one.
import { useBlocker, useRouter } from "@tanstack/react-router";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { updateHolds } from "../../services/updater";
import { createInvalidRegister, InvalidRegisterContext } from "./invalidFields";
import { errorField, errorText } from "../../strings/messages";
import { isPopupOpen } from "../shortcuts";
import { InHeaderSlot } from "../headerSlot";
import { useAppKey } from "../useShortcut";
import { ConfirmDialog } from "./ConfirmDialog";

export interface FormPageProps {
  title: string;
  dirty: boolean;
  saving?: boolean;
  onSave: () => Promise<void>;
  onSaveAndIssue?: () => Promise<void>;
  saveLabel?: string;
  issueLabel?: string;
  issueTitle?: string;
  hideButtons?: boolean;
  // Extra labelled save actions, drawn outlined before the main buttons.
  moreSaves?: { label: string; run: () => Promise<void> }[];
  // Extra header content, first in the header.
  actions?: ReactNode;
  // The layout's header already names the page: the title is kept for assistive
  // technology only and the buttons move into the header slot.
  titleHidden?: boolean;
  onClose?: () => void;
  // Told which field a failure belongs to, so that the field can show it; false when the
  // page has no such field.
  onFieldError?: (field: string, text: string) => boolean | void;
  children: ReactNode;
}

/**
 * Enter in a text input moves the focus to the next enabled, editable field of the form;
 * answers whether it did.
 */
export function enterToNextField(e: { key: string; target: EventTarget | null; defaultPrevented: boolean; nativeEvent: { isComposing?: boolean } }, form: HTMLElement): boolean {
  if (e.key !== "Enter" || e.defaultPrevented || e.nativeEvent.isComposing) return false;
  const from = e.target;
  if (!(from instanceof HTMLInputElement) || from.getAttribute("role") === "combobox") return false;
  const fields = [...form.querySelectorAll<HTMLElement>("input, textarea, select")].filter(
    (el) =>
      !(el as HTMLInputElement).disabled &&
      !(el as HTMLInputElement).readOnly &&
      !(el instanceof HTMLInputElement && ["hidden", "button", "submit", "reset"].includes(el.type)),
  );
  const next = fields[fields.indexOf(from) + 1];
  if (!next) return false;
  next.focus();
  return true;
}

/** Wraps an action so that a call while the previous one runs is ignored. */
export function useRunOnce<A extends unknown[]>(action: (...args: A) => Promise<void>) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = async (...args: A) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action(...args);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return [run, busy] as const;
}

// Scrolls a field into view and gives it the focus.
function reveal(el: HTMLElement | null) {
  if (!el) return;
  el.scrollIntoView?.({ block: "center" });
  el.focus();
}

export function FormPage(p: FormPageProps) {
  const router = useRouter();
  const content = useRef<HTMLDivElement | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [escapeAsk, setEscapeAsk] = useState(false);
  const leaving = useRef(false);
  const [invalid] = useState(createInvalidRegister);
  const close = p.onClose ?? (() => router.history.back());
  // Unsaved changes hold the update until the form is saved or closed.
  useEffect(() => (p.dirty ? updateHolds.add() : undefined), [p.dirty]);

  const [save, busy] = useRunOnce(async (action: () => Promise<void>) => {
    if (p.saving) return;
    setFailure(null);
    // A field whose text does not parse holds the save; the focus goes to the first.
    if (invalid.any()) {
      // The first such field's own refusal says what is wrong; an amount's is the default.
      const first = invalid.first();
      const own = first ? document.getElementById(`${first}-message`)?.textContent : null;
      setFailure(own || errorText({ code: "money.invalid" }));
      if (first) reveal(document.getElementById(first));
      return;
    }
    try {
      await action();
    } catch (e) {
      const field = errorField(e);
      // A page that has no field of that name answers false: the failure shows above.
      if (!(field && p.onFieldError && p.onFieldError(field, errorText(e)) !== false)) {
        setFailure(errorText(e));
        return;
      }
      // The field marked may be off screen (below a long form): once drawn with its refusal,
      // it is scrolled into view and takes the focus.
      setTimeout(() => reveal(content.current?.querySelector<HTMLElement>('[aria-invalid="true"]') ?? null), 0);
    }
  });
  const saving = busy || !!p.saving;

  const blocker = useBlocker({
    shouldBlockFn: () => p.dirty && !saving && !leaving.current,
    withResolver: true,
  });

  useAppKey("Ctrl+S", () => void save(p.onSave), { inFields: true });
  useAppKey("Ctrl+Enter", () => p.onSaveAndIssue && void save(p.onSaveAndIssue), {
    inFields: true,
    enabled: !!p.onSaveAndIssue,
  });
  useAppKey(
    "Escape",
    () => {
      if (isPopupOpen()) return;
      if (p.dirty) setEscapeAsk(true);
      else close();
    },
    { enabled: !escapeAsk && blocker.status !== "blocked" },
  );

  const asking = blocker.status === "blocked" || escapeAsk;
  const buttons = (
    <>
      {p.actions}
      {!p.hideButtons && (
        <>
          {p.moreSaves?.map((more) => (
            <button key={more.label} type="button" className="btn" disabled={saving} onClick={() => void save(more.run)}>
              {more.label}
            </button>
          ))}
          {p.onSaveAndIssue && (
            <button
              type="button"
              className="btn"
              title={p.issueTitle}
              disabled={saving}
              onClick={() => void save(p.onSaveAndIssue!)}
            >
              {p.issueLabel ?? "Save and issue"}
            </button>
          )}
          <button type="button" className="btn-primary" disabled={saving} onClick={() => void save(p.onSave)}>
            {p.saveLabel ?? "Save"}
          </button>
        </>
      )}
    </>
  );
  return (
    <section aria-label={p.title} className="p-4">
      {p.titleHidden ? (
        <InHeaderSlot>
          <h2 className="sr-only">{p.title}</h2>
          {buttons}
        </InHeaderSlot>
      ) : (
        <header className="mb-3 flex items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">{p.title}</h2>
          {buttons}
        </header>
      )}
      {failure && (
        <p role="alert" className="mb-3 rounded border border-red-600 px-3 py-2 text-red-700">
          {failure}
        </p>
      )}
      <div
        ref={content}
        onKeyDown={(e) => {
          if (enterToNextField(e, e.currentTarget)) e.preventDefault();
        }}
      >
        <InvalidRegisterContext.Provider value={invalid}>{p.children}</InvalidRegisterContext.Provider>
      </div>
      <ConfirmDialog
        open={asking}
        title="Leave without saving?"
        text="Your changes on this page are not saved."
        cancelLabel="Stay"
        confirmLabel="Leave"
        destructive
        onCancel={() => {
          if (blocker.status === "blocked") blocker.reset();
          setEscapeAsk(false);
        }}
        onConfirm={() => {
          if (blocker.status === "blocked") blocker.proceed();
          else {
            setEscapeAsk(false);
            leaving.current = true;
            close();
          }
        }}
      />
    </section>
  );
}
