// /settings/display: this PC's display size. Each card previews a small invoice at the
// ratio of its size to the current one; choosing a card applies it at once.
import { DISPLAY_SIZES, setSize, sizeInfo, useDisplayPrefs, type DisplaySize } from "../../shell/displayPrefs";
import { toasts } from "../../shell/toasts";

function SampleInvoice({ ratio }: { ratio: number }) {
  // Sizes in em so that the whole sample follows the one font size set here.
  return (
    <div aria-hidden className="mt-2 rounded border border-line bg-field p-[0.8em]" style={{ fontSize: `${0.75 * ratio}rem` }}>
      <p className="text-[1.2em] font-semibold">Sample invoice</p>
      <table className="mt-[0.5em] w-full">
        <tbody>
          {[
            ["Notebook", "2", "4.00"],
            ["Pen", "5", "2.50"],
            ["Stapler", "1", "6.75"],
          ].map(([item, qty, amount]) => (
            <tr key={item} className="border-b border-line">
              <td className="py-[0.2em]">{item}</td>
              <td className="py-[0.2em] text-right tabular-nums">{qty}</td>
              <td className="py-[0.2em] text-right tabular-nums">{amount}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="mt-[0.5em]">Thank you for your business.</p>
      <span className="mt-[0.5em] inline-block rounded bg-accent px-[0.8em] py-[0.3em] text-on-accent">Pay</span>
    </div>
  );
}

export default function DisplayPage() {
  const { size } = useDisplayPrefs();
  const choose = (id: DisplaySize) => {
    if (id === size) return;
    setSize(id);
    toasts.saved();
  };
  const current = sizeInfo(size).percent;
  return (
    <section aria-label="Display Size" className="p-4">
      <div className="mb-4 flex items-start gap-4">
        <p className="max-w-2xl flex-1 text-sm text-muted">
          Make the text, tables, buttons and spacing of the whole app bigger or smaller. Ctrl+Plus and Ctrl+Minus
          change it anywhere, Ctrl+0 resets it. It is kept on this computer only.
        </p>
        <button type="button" className="btn" disabled={size === "default"} onClick={() => choose("default")}>
          Reset to default
        </button>
      </div>
      <div role="radiogroup" aria-label="Display size" className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-3">
        {DISPLAY_SIZES.map((s) => {
          const on = s.id === size;
          return (
            <button
              key={s.id}
              type="button"
              role="radio"
              aria-checked={on}
              aria-label={s.name}
              onClick={() => choose(s.id)}
              className={`flex flex-col rounded-lg border p-3 text-left outline-none focus-visible:ring-2 focus-visible:ring-accent/40 ${
                on ? "border-accent bg-accent/5" : "border-line hover:bg-field-off"
              }`}
            >
              <span className="flex items-center gap-2">
                <span className="font-medium">{s.name}</span>
                <span className="text-sm text-muted tabular-nums">{s.percent}%</span>
                {on && <span className="ml-auto rounded bg-accent px-1.5 text-xs text-on-accent">Current</span>}
              </span>
              <SampleInvoice ratio={s.percent / current} />
            </button>
          );
        })}
      </div>
    </section>
  );
}
