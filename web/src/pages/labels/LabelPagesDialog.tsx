// The label pages as they print: the first page beside the design, and all of them, one at
// a time, in the pages dialog with the start position on a sheet and "Fill the page".
import { useEffect, useRef, useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import type { LabelPages } from "./queries";

const MM_PX = 96 / 25.4;

// One page of the page HTML, scaled to fit a box. The page's own inline styles need a
// document of their own: a shadow root keeps them off the app. The worker escapes every
// text it writes.
export function PagePreview(p: { pages: LabelPages; page?: number; box: { width: number; height: number }; label: string; className?: string }) {
  const el = useRef<HTMLDivElement>(null);
  const zoom = Math.min(1.5, p.box.width / (p.pages.pageMm.width * MM_PX), p.box.height / (p.pages.pageMm.height * MM_PX));
  const nth = (p.page ?? 0) + 1;
  useEffect(() => {
    const host = el.current;
    if (!host) return;
    const root = host.shadowRoot ?? host.attachShadow({ mode: "open" });
    const rules = `.pg{zoom:${zoom.toFixed(3)};background:#fff;outline:1px solid #cbd5e1}.pg:not(:nth-of-type(${nth})){display:none}`;
    root.innerHTML = p.pages.html.replace("</style>", `${rules}</style>`);
  }, [p.pages.html, zoom, nth]);
  return <div ref={el} role="img" aria-label={p.label} className={p.className} />;
}

export function LabelPagesDialog(p: {
  open: boolean;
  pages: LabelPages | null;
  sheet: boolean;
  start: number;
  onStart: (start: number) => void;
  onFill: () => void;
  onClose: () => void;
}) {
  const [at, setAt] = useState(0);
  const count = p.pages?.pages ?? 0;
  // A shorter job (a later start, fewer copies) keeps the page shown within the pages.
  useEffect(() => setAt((a) => Math.min(a, Math.max(0, count - 1))), [count]);
  return (
    <Dialog
      open={p.open}
      title="Label pages"
      text={p.pages ? `${p.pages.labels} labels on ${count} ${count === 1 ? "page" : "pages"}` : "Add products first."}
      onClose={p.onClose}
      footer={
        <button type="button" className="btn" onClick={p.onClose}>
          Close
        </button>
      }
    >
      {p.sheet && (
        <div className="flex items-center gap-2 text-sm">
          <label className="flex items-center gap-2">
            Start at label
            <input
              aria-label="Start position on the first sheet"
              className="w-16 rounded border bg-transparent px-1 text-right"
              type="number"
              min={1}
              value={p.start}
              onChange={(e) => p.onStart(Math.max(1, Math.floor(Number(e.target.value) || 1)))}
            />
          </label>
          <button type="button" className="btn btn-sm" disabled={!p.pages || p.pages.fill === 0} onClick={p.onFill}>
            Fill the page
          </button>
        </div>
      )}
      {p.pages && count > 0 && (
        <>
          <PagePreview pages={p.pages} page={at} box={{ width: 380, height: 440 }} label={`Page ${at + 1} of ${count}`} className="flex justify-center" />
          <div className="flex items-center justify-between text-sm">
            <button type="button" className="btn btn-sm" disabled={at === 0} onClick={() => setAt(at - 1)}>
              Previous page
            </button>
            <span aria-live="polite">
              Page {at + 1} of {count}
            </span>
            <button type="button" className="btn btn-sm" disabled={at >= count - 1} onClick={() => setAt(at + 1)}>
              Next page
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
