// /settings/terminal: whether this PC is a keyboard-and-mouse counter or a touch-screen
// till. Choosing a card applies it at once (and may change the display size with it).
import { setTerminal, useDisplayPrefs, type TerminalType } from "../../shell/displayPrefs";
import { toasts } from "../../shell/toasts";

const TYPES: { id: TerminalType; title: string; hint: string }[] = [
  { id: "pc", title: "Normal PC shop", hint: "A keyboard and a mouse. Compact pages and the key strip on the till." },
  {
    id: "touch",
    title: "Touch screen POS",
    hint: "A touch screen, often with a second screen for the customer. Bigger buttons, a bigger display size and the Customer display.",
  },
];

export default function TerminalPage() {
  const { terminal } = useDisplayPrefs();
  return (
    <section aria-label="Terminal Type" className="max-w-3xl p-4">
      <p className="mb-4 text-sm text-muted">Choose how this computer is used. The choice is kept on this computer only.</p>
      <div role="radiogroup" aria-label="Terminal type" className="grid gap-3 sm:grid-cols-2">
        {TYPES.map((t) => {
          const on = t.id === terminal;
          return (
            <button
              key={t.id}
              type="button"
              role="radio"
              aria-checked={on}
              aria-label={t.title}
              aria-describedby={`terminal-${t.id}-hint`}
              onClick={() => {
                if (on) return;
                setTerminal(t.id);
                toasts.saved();
              }}
              className={`flex flex-col gap-1 rounded-lg border p-4 text-left outline-none focus-visible:ring-2 focus-visible:ring-accent/40 ${
                on ? "border-accent bg-accent/5" : "border-line hover:bg-field-off"
              }`}
            >
              <span className="flex items-center gap-2">
                <span className="font-medium">{t.title}</span>
                {on && <span className="ml-auto rounded bg-accent px-1.5 text-xs text-on-accent">Current</span>}
              </span>
              <span id={`terminal-${t.id}-hint`} className="text-sm text-muted">
                {t.hint}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
