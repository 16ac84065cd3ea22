// One choice among a few, drawn as joined buttons: a radio group in which the arrow keys
// move to the next or previous enabled option (wrapping round), Home and End to the first
// and last; moving selects and focuses the option, and only the chosen option is in the
// tab order.
import { useRef, type KeyboardEvent } from "react";

export interface SegmentOption {
  value: string;
  label: string;
  title?: string;
  disabled?: boolean;
}

const SIZE = {
  sm: "h-7 px-2 text-xs",
  md: "h-8 px-3 text-sm",
  lg: "h-11 px-4 text-base",
} as const;

/** The option a key moves to from `at`, or null when the key moves nothing. */
export function segmentTarget(options: SegmentOption[], at: number, key: string): number | null {
  const enabled = options.map((o, i) => (o.disabled ? -1 : i)).filter((i) => i >= 0);
  if (enabled.length === 0) return null;
  if (key === "Home") return enabled[0];
  if (key === "End") return enabled[enabled.length - 1];
  const step = key === "ArrowRight" || key === "ArrowDown" ? 1 : key === "ArrowLeft" || key === "ArrowUp" ? -1 : 0;
  if (step === 0) return null;
  const n = options.length;
  for (let k = 1; k <= n; k++) {
    const i = (((at + step * k) % n) + n) % n;
    if (!options[i].disabled) return i;
  }
  return null;
}

export function SegmentedChoice(p: {
  label: string;
  options: SegmentOption[];
  value: string | null;
  onChange: (value: string) => void;
  size?: keyof typeof SIZE;
  // A click does not take the focus from where it is (a field being typed in).
  keepFocus?: boolean;
  // Options as squares (single characters or icons).
  square?: boolean;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const chosen = p.options.findIndex((o) => o.value === p.value);
  // With nothing chosen the first enabled option takes the tab stop.
  const tabStop = chosen >= 0 ? chosen : p.options.findIndex((o) => !o.disabled);

  const onKeyDown = (e: KeyboardEvent, at: number) => {
    const to = segmentTarget(p.options, at, e.key);
    if (to === null) return;
    e.preventDefault();
    refs.current[to]?.focus();
    if (p.options[to].value !== p.value) p.onChange(p.options[to].value);
  };

  return (
    <div
      role="radiogroup"
      aria-label={p.label}
      className="inline-flex self-start overflow-hidden rounded-md border border-field-line bg-field"
    >
      {p.options.map((o, i) => {
        const on = i === chosen;
        return (
          <button
            key={o.value}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={on}
            title={o.title}
            disabled={o.disabled}
            tabIndex={i === tabStop ? 0 : -1}
            onMouseDown={(e) => p.keepFocus && e.preventDefault()}
            onClick={() => !on && p.onChange(o.value)}
            onKeyDown={(e) => onKeyDown(e, i)}
            className={
              `${SIZE[p.size ?? "md"]} ${p.square ? "aspect-square px-0" : ""} ` +
              "border-l border-field-line first:border-l-0 font-medium outline-none transition-colors " +
              "focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-accent/40 " +
              "disabled:cursor-not-allowed disabled:opacity-50 " +
              (on ? "bg-accent text-on-accent" : "hover:bg-field-off")
            }
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
