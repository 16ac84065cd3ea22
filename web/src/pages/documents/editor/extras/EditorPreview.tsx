// The editor's Preview: the draft drawn by the worker's bill renderer as the page it would
// print, on this PC's invoice paper. The page is made of what the user typed, so it is shown
// only in a sandboxed frame that runs no script (the renderer escapes every text as well).
// Nothing shows until the page and its pictures are ready; a preview that fails shows
// nothing.
import { useEffect, useMemo, useState } from "react";
import { PAPERS, type PaperName } from "../../../../services/pagePrint";
import { inlinePictures } from "../../../../shell/pictures";
import { useEditor } from "../editorSession";
import { useDesktopPrinters, useEditorPreview, type PreviewArgs } from "../../queries";

const PX_PER_PT = 4 / 3;

export function EditorPreview() {
  const session = useEditor();
  const { config, view, model, page, figures, rev } = session;
  const args = useMemo<PreviewArgs>(
    () => ({
      type: view.type,
      ...(view.doc?.status === "issued" ? { docId: view.doc.id } : {}),
      number: figures.number,
      state: model.toInput(),
      totals: model.totals,
      paid: page.pending.map((p) => ({ paidOn: p.paidOn, amount: p.amount, tendered: p.tendered })),
    }),
    // The draft changes in place; `rev` moves with every change of it and of the page state.
    [rev, view.type, view.doc, figures.number],
  );
  const preview = useEditorPreview(args);
  const printers = useDesktopPrinters();
  const html = preview.isError ? null : (preview.data?.html ?? null);

  const [ready, setReady] = useState<string | null>(null);
  useEffect(() => {
    if (html === null) {
      setReady(null);
      return;
    }
    let current = true;
    inlinePictures(html).then(
      (page) => current && setReady(page),
      () => current && setReady(null),
    );
    return () => {
      current = false;
    };
  }, [html]);

  const paperName = printers.data?.invoicePaper as string | undefined;
  const paper = PAPERS[(paperName && paperName in PAPERS ? paperName : "A4") as PaperName];
  if (ready === null) return null;
  return (
    <section aria-label="Preview" className="flex flex-col items-center gap-2 overflow-auto p-4">
      <h2 className="self-start text-base font-semibold">Preview</h2>
      <iframe
        title="Preview"
        sandbox=""
        srcDoc={ready}
        className="shrink-0 border border-line bg-white shadow"
        style={{ width: Math.round(paper.widthPt * PX_PER_PT), height: Math.round(paper.heightPt * PX_PER_PT) }}
      />
    </section>
  );
}
