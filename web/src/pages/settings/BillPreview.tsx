// A bill page shown as it prints: in a sandboxed frame that runs no script, at the paper's
// size, under a zoom of fixed steps. The zoom shown is the largest step not above the chosen
// one whose page still fits the width at hand, else the smallest; Ctrl+= and Ctrl+- step it
// while the preview is on screen.
import { Minus, Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { PAPERS, wrapPaper, type PaperName } from "../../services/pagePrint";
import { inlinePictures } from "../../shell/pictures";
import { useAppKey } from "../../shell/useShortcut";

export const ZOOM_STEPS = [50, 75, 100, 125, 150, 200] as const;
const PX_PER_PT = 96 / 72;

/** The zoom shown for a chosen one, a page width in pixels at 100 % and the width at hand. */
export function shownZoom(chosen: number, pageWidthPx: number, available: number): number {
  const fitting = ZOOM_STEPS.filter((z) => z <= chosen && (pageWidthPx * z) / 100 <= available);
  return fitting.length ? fitting[fitting.length - 1] : ZOOM_STEPS[0];
}

export function BillPreview(p: { html: string | null; paper: PaperName; title: string }) {
  const [chosen, setChosen] = useState(100);
  const [available, setAvailable] = useState(Number.POSITIVE_INFINITY);
  const box = useRef<HTMLDivElement>(null);
  const [page, setPage] = useState<string | null>(null);

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(([entry]) => setAvailable(entry.contentRect.width || Number.POSITIVE_INFINITY));
    watch.observe(el);
    return () => watch.disconnect();
  }, []);

  useEffect(() => {
    if (p.html === null) {
      setPage(null);
      return;
    }
    let current = true;
    inlinePictures(p.html).then(
      (html) => current && setPage(wrapPaper(html, p.paper)),
      () => current && setPage(wrapPaper(p.html!, p.paper)),
    );
    return () => {
      current = false;
    };
  }, [p.html, p.paper]);

  const step = (by: 1 | -1) =>
    setChosen((z) => ZOOM_STEPS[Math.min(ZOOM_STEPS.length - 1, Math.max(0, ZOOM_STEPS.indexOf(z as never) + by))]);
  useAppKey("Ctrl+=", () => step(1), { inFields: true });
  useAppKey("Ctrl+-", () => step(-1), { inFields: true });

  const size = PAPERS[p.paper];
  const width = Math.round(size.widthPt * PX_PER_PT);
  const height = Math.round(size.heightPt * PX_PER_PT);
  const zoom = shownZoom(chosen, width, available);
  return (
    <div className="flex min-w-0 flex-col gap-2">
      <div className="flex items-center justify-end gap-1">
        <button type="button" className="btn" aria-label="Zoom out" onClick={() => step(-1)} disabled={chosen === ZOOM_STEPS[0]}>
          <Minus aria-hidden className="size-4" />
        </button>
        <span className="w-12 text-center text-sm tabular-nums" aria-label="Zoom">
          {zoom}%
        </span>
        <button
          type="button"
          className="btn"
          aria-label="Zoom in"
          onClick={() => step(1)}
          disabled={chosen === ZOOM_STEPS[ZOOM_STEPS.length - 1]}
        >
          <Plus aria-hidden className="size-4" />
        </button>
      </div>
      <div ref={box} className="min-w-0 overflow-auto rounded border border-line bg-field-off p-2">
        {page !== null && (
          <div style={{ width: (width * zoom) / 100, height: (height * zoom) / 100 }} className="mx-auto">
            <iframe
              title={p.title}
              sandbox=""
              srcDoc={page}
              className="origin-top-left border-0 bg-white shadow"
              style={{ width, height, transform: `scale(${zoom / 100})` }}
            />
          </div>
        )}
      </div>
    </div>
  );
}
